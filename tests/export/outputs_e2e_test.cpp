// End-to-end tests of how the tool puts its files in place: runs ended by a signal, temporary
// files an earlier run left, the permissions of replaced files, and the page names of the
// descriptors, which must name the images beside them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/bmfont_records.h"
#include "support/python_script.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace glyphgrid::testing;

// A folder laid out as the tool expects beside it: the executable, settings.ini and fonts/.
class OutputsRun : public ::testing::Test {
  protected:
    void SetUp() override { fs::copy_file(GLYPHGRID_EXE, dir_ / "glyphgrid"); }

    void Settings(const std::string& text) { std::ofstream(dir_ / "settings.ini") << text; }
    void AddFont(const std::string& name) {
        fs::create_directories(dir_ / "fonts");
        fs::copy_file(kDejaVuSans, dir_ / "fonts" / name);
    }
    std::string Read(const fs::path& path) { return ReadFile(path.string()); }

    TempFolder folder_;
    fs::path dir_ = folder_.Path();
};

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

bool HoldsTemporaryFile(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename();
        if (name.starts_with('.') && name.ends_with(".tmp")) return true;
    }
    return false;
}

// ---- Signals ----

class InterruptedRun : public OutputsRun, public ::testing::WithParamInterface<int> {};

// The run is stopped at a moment it has temporary files, then gets the signal: the files are
// removed, and the signal ends the process as its default action does.
TEST_P(InterruptedRun, RemovesTheSheetsTemporaryFilesAndEndsByTheSignal) {
    const int sent = GetParam();
    std::string settings = "SHEET WIDTH=2048\nSHEET HEIGHT=2048\n";
    for (int i = 0; i < 40; ++i) settings += "SIZE=40\n";
    Settings(settings);
    AddFont("Sans.ttf");
    const fs::path out = dir_ / "output_40";
    const std::string tool = (dir_ / "glyphgrid").string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The signals as a shell gives a job in the foreground.
        for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(99);
        execl(tool.c_str(), tool.c_str(), static_cast<char*>(nullptr));
        _exit(98);
    }
    bool caught = false;
    int status = 0;
    while (!caught) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (HoldsTemporaryFile(out)) {
            kill(pid, SIGSTOP);
            waitpid(pid, &status, WUNTRACED);
            caught = HoldsTemporaryFile(out);
            if (!caught) kill(pid, SIGCONT);
        }
        if (!caught) usleep(1000);
    }
    ASSERT_TRUE(caught) << "the run ended before a temporary file was seen";
    kill(pid, sent);
    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sent);
    EXPECT_FALSE(HoldsTemporaryFile(out)) << ::testing::PrintToString(Names(out));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT    ? "Interrupt"
                                                : info.param == SIGTERM ? "Terminate"
                                                                        : "HangUp");
                         });

// ---- Temporary files an earlier run left ----

TEST_F(OutputsRun, TemporaryFilesOfEndedRunsAreRemovedAndNothingElse) {
    Settings("SIZE=16\n");
    AddFont("Sans.ttf");
    const fs::path out = dir_ / "output_16";
    fs::create_directories(out);
    // No process has the id 2147483646 (beyond any pid_max); this test's own process runs.
    const std::string live = std::to_string(getpid());
    const std::vector<std::string> stale = {".Sans_White.png.2147483646.AbC123.tmp",
                                            ".Other - Settings.txt.2147483646.zzzzzz.tmp",
                                            "." + std::string(200, 'x') + ".2147483646.q1W2e3.tmp"};
    const std::vector<std::string> kept = {
        ".Sans_Aliased.png." + live + ".AbC123.tmp",  // a running process's
        ".notes.txt.2147483646.AbC123.tmp",           // not a name of the tool's outputs
        ".Sans_White.png.AbC123.tmp",                 // no process id
        ".Sans_White.png.2147483646.AbC12.tmp",       // five characters, not six
        ".Sans.fnt.2147483646.AbC123.tmp.bak",
        ".hidden"};
    for (const std::string& name : stale) std::ofstream(out / name) << "partial";
    for (const std::string& name : kept) std::ofstream(out / name) << "someone's";
    fs::create_directories(out / ".Folder.png.2147483646.AbC123.tmp");  // not a regular file
    const RunResult run = RunToolIn(dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "glyphgrid: " + out.string() +
                           ": removed 3 temporary files left by an interrupted earlier run\n");
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({".Folder.png.2147483646.AbC123.tmp", "Sans_White.png", "Sans_Aliased.png",
                     "Sans - Settings.txt"});
    EXPECT_EQ(Names(out), expected);
}

// ---- Permissions ----

TEST_F(OutputsRun, ReplacedFilesKeepOrdinaryPermissionsWhateverALinkPointsAt) {
    Settings("SIZE=16\n");
    AddFont("Sans.ttf");
    const fs::path out = dir_ / "output_16";
    fs::create_directories(out);
    // An earlier white image that is a link to a set-id file, an earlier aliased image that
    // is a set-user-id file of its own, no earlier text.
    std::ofstream(dir_ / "elsewhere") << "not ours";
    chmod((dir_ / "elsewhere").c_str(), 06777);
    fs::create_symlink(dir_ / "elsewhere", out / "Sans_White.png");
    std::ofstream(out / "Sans_Aliased.png") << "earlier";
    chmod((out / "Sans_Aliased.png").c_str(), 04750);
    const mode_t mask = umask(027);
    const RunResult run = RunToolIn(dir_);
    umask(mask);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto mode = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
        return info.st_mode;
    };
    EXPECT_TRUE(S_ISREG(mode(out / "Sans_White.png"))) << "the link is replaced";
    EXPECT_EQ(mode(out / "Sans_White.png") & 07777, 0640u) << "0666 less the umask";
    EXPECT_EQ(mode(out / "Sans_Aliased.png") & 07777, 0750u) << "without the set-user-id bit";
    EXPECT_EQ(mode(out / "Sans - Settings.txt") & 07777, 0640u);
    EXPECT_EQ(mode(dir_ / "elsewhere") & 07777, 06777u);
    EXPECT_EQ(Read(dir_ / "elsewhere"), "not ours");
}

// ---- Page names ----

// The page name a descriptor gives, read by a reader of its own form; nothing when the file
// cannot be read in that form.
std::optional<std::string> PageNameOf(const std::string& form, const std::string& descriptor) {
    if (form == "TEXT") {
        static const std::set<std::string> tags = {"info", "common",   "page",   "chars",
                                                   "char", "kernings", "kerning"};
        std::optional<std::string> page;
        for (const BmfontRecord& record : ParseBmfontText(descriptor)) {
            if (!tags.count(record.tag)) return std::nullopt;
            if (record.tag == "page") page = record.fields.at("file");
        }
        return page;
    }
    if (form == "BIN") {
        // "BMF", version, then blocks: a type byte, a 32-bit little-endian length, the content.
        size_t at = 4;
        while (at + 5 <= descriptor.size()) {
            uint32_t length = 0;
            for (int i = 0; i < 4; ++i) {
                length |= uint32_t{static_cast<unsigned char>(descriptor[at + 1 + i])} << (8 * i);
            }
            if (descriptor[at] == 3) return std::string(descriptor.c_str() + at + 5);
            at += 5 + length;
        }
        return std::nullopt;
    }
    // Python's strict readers: expat for XML, json on text decoded as UTF-8; the name comes
    // back as the hexadecimal of its UTF-8 bytes.
    const std::string script =
        form == "XML" ? "import sys, xml.etree.ElementTree as ET\n"
                        "page = ET.parse(sys.argv[1]).getroot().find('pages').find('page')\n"
                        "print(page.get('file').encode('utf-8').hex())\n"
                      : "import sys, json\n"
                        "with open(sys.argv[1], encoding='utf-8') as f:\n"
                        "    print(json.load(f)['pages'][0].encode('utf-8').hex())\n";
    const std::optional<std::string> hex = RunPythonOn(script, {descriptor});
    if (!hex) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i + 1 < hex->size() && (*hex)[i] != '\n'; i += 2) {
        bytes += static_cast<char>(std::stoi(hex->substr(i, 2), nullptr, 16));
    }
    return bytes;
}

struct NameCase {
    std::string name;
    std::string form;
    std::set<std::string> refused;  // the font base names the form cannot name exactly
    std::string settings = "";      // further settings.ini lines
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class PageNames : public OutputsRun, public ::testing::WithParamInterface<NameCase> {};

const std::vector<std::string> kOddNames = {"My \"Bold\"", "new\nline", "ctl\x01",
                                            "odd\xEF\xBF\xBF", "Caf\xE9"};

TEST_P(PageNames, NameTheImageBesideThemOrAreNotWritten) {
    const NameCase& c = GetParam();
    Settings("SIZE=12\nBMFONT=" + c.form + "\n" + c.settings);
    for (const std::string& name : kOddNames) AddFont(name + ".ttf");
    const RunResult run = RunToolIn(dir_);
    EXPECT_EQ(run.status, c.refused.empty() ? 0 : 1) << run.err;
    const std::string form = c.form == "TEXT" ? "text" : c.form;
    size_t refusals = 0;
    for (size_t at = run.err.find("cannot be written in the " + form + " form: the page name");
         at != std::string::npos;
         at = run.err.find("cannot be written in the " + form + " form", at + 1)) {
        ++refusals;
    }
    EXPECT_EQ(refusals, c.refused.size()) << run.err;
    // A sheet whose descriptor is refused is not counted as written.
    const size_t sheets = kOddNames.size() - c.refused.size();
    EXPECT_NE(
        run.out.find("glyphgrid: " + std::to_string(sheets) + (sheets == 1 ? " sheet" : " sheets") +
                     " written for " + std::to_string(kOddNames.size()) + " fonts, "),
        std::string::npos)
        << run.out;
    const fs::path out = dir_ / "output_12";
    for (const std::string& name : kOddNames) {
        const fs::path descriptor = out / (name + (c.form == "JSON" ? ".json" : ".fnt"));
        EXPECT_TRUE(fs::exists(out / (name + "_White.png"))) << name;
        if (c.refused.count(name)) {
            EXPECT_FALSE(fs::exists(descriptor)) << name;
            continue;
        }
        ASSERT_TRUE(fs::exists(descriptor)) << name << run.err;
        const std::optional<std::string> page = PageNameOf(c.form, Read(descriptor));
        ASSERT_TRUE(page.has_value()) << name;
        EXPECT_EQ(*page, name + "_White.png");
        EXPECT_TRUE(fs::exists(out / *page)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PageNames,
    ::testing::Values(NameCase{"TEXT", "TEXT", {"My \"Bold\"", "new\nline"}},
                      NameCase{"XML", "XML", {"ctl\x01", "odd\xEF\xBF\xBF", "Caf\xE9"}},
                      NameCase{"JSON", "JSON", {"Caf\xE9"}}, NameCase{"BIN", "BIN", {}},
                      NameCase{"TextPack", "TEXT", {"My \"Bold\"", "new\nline"}, "LAYOUT=PACK\n"},
                      NameCase{"JsonFit", "JSON", {"Caf\xE9"}, "LAYOUT=FIT\n"}),
    [](const auto& info) { return info.param.name; });

// ---- Face names ----

// A BDF font of one character whose FAMILY_NAME property (the face name FreeType reports)
// holds the family as given; a BDF value can hold any character but a line break.
std::string OneCharacterBdf(const std::string& family) {
    return "STARTFONT 2.1\nFONT -misc-odd-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
           "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 4\nFAMILY_NAME \"" +
           family +
           "\"\nFONT_ASCENT 8\nFONT_DESCENT 0\nCHARSET_REGISTRY \"ISO10646\"\nENDPROPERTIES\n"
           "CHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
           "FF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\nENDFONT\n";
}

struct FaceCase {
    std::string name;
    std::string family;
    std::string written;  // the face field of the text form
};

void PrintTo(const FaceCase& c, std::ostream* out) {
    *out << c.name;
}

class FaceNames : public OutputsRun, public ::testing::WithParamInterface<FaceCase> {};

// The text form keeps a control character of the face name out of the descriptor: the records
// and fields are those of a plain name, the face field has a space for it, and no line of the
// file holds a control character.
TEST_P(FaceNames, HoldNoControlCharacterInTheTextForm) {
    const FaceCase& c = GetParam();
    WriteFile((dir_ / "odd.bdf").string(), OneCharacterBdf(c.family));
    WriteFile((dir_ / "plain.bdf").string(), OneCharacterBdf("Plain"));
    const std::string common = " -e -s 8 --chars 65 -o '" + (dir_ / "out").string() + "'";
    const RunResult run = RunToolIn(dir_, "", "-f '" + (dir_ / "odd.bdf").string() + "'" + common);
    ASSERT_EQ(run.status, 0) << run.err;
    const RunResult plain =
        RunToolIn(dir_, "", "-f '" + (dir_ / "plain.bdf").string() + "'" + common);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string fnt = Read(dir_ / "out" / "odd_8.fnt");
    for (const char byte : fnt) {
        const auto b = static_cast<unsigned char>(byte);
        EXPECT_TRUE((b >= 0x20 && b != 0x7F) || b == '\n') << "byte " << int{b};
    }
    const std::vector<BmfontRecord> records = ParseBmfontText(fnt);
    const std::vector<BmfontRecord> expected = ParseBmfontText(Read(dir_ / "out" / "plain_8.fnt"));
    ASSERT_EQ(records.size(), expected.size()) << fnt;
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].tag, expected[i].tag) << i;
        EXPECT_EQ(records[i].fields.size(), expected[i].fields.size()) << records[i].tag;
    }
    EXPECT_EQ(records[0].fields.at("face"), c.written);
    EXPECT_EQ(expected[0].fields.at("face"), "Plain");
}

INSTANTIATE_TEST_SUITE_P(Controls, FaceNames,
                         ::testing::Values(FaceCase{"Tab", "Two\tWords", "Two Words"},
                                           FaceCase{"Escape", "Esc\033Name", "Esc Name"},
                                           FaceCase{"StartOfHeading", "A\001B", "A B"},
                                           FaceCase{"Delete", "Del\177Name", "Del Name"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
