// End-to-end tests of the command line and the run's diagnostics: the real executable, copied
// into temporary folders, started with arguments from other working folders, on Debian's fonts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "gfx/x_probe.h"
#include "support/font_files.h"
#include "support/reference_sheet.h"
#include "support/temp_folder.h"
#include "x_window_watch.h"

namespace glyphgrid::testing {
namespace {

// Every file under a folder with its bytes, by path relative to the folder.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Keys are paths relative to the folder and values are whole file contents; only regular files
    // are listed, so an empty folder leaves no trace, and comparing two snapshots compares names
    // and bytes together.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
        }
    }
    return files;
}

// The last line of a run's standard output: the summary, with its time made comparable.
std::string Summary(const std::string& out) {
    // Searching back from size - 2 skips the output's final newline and finds the one before the
    // last line: for "a\nb, 1.23 s\n" (12 bytes) it finds index 1 and keeps "b, 1.23 s\n". With no
    // earlier newline the whole output is kept.
    const size_t start = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    const std::string last = out.substr(start == std::string::npos ? 0 : start + 1);
    // Only a time with exactly two decimals at the very end is replaced, so ", 1.23 s\n" becomes
    // ", T s\n"; any other ending stays as it was and fails the comparison.
    return std::regex_replace(last, std::regex(", [0-9]+\\.[0-9][0-9] s\n$"), ", T s\n");
}

// A temporary root holding the tool folder (a copy of the executable) and a work folder, each
// of which can be given settings and fonts.
class CommandLineRun : public ::testing::Test {
  protected:
    // Each test starts with empty tool, work and log folders under a fresh temporary root, plus a
    // copy of the executable named by GLYPHGRID_EXE in the tool folder, so the executable's folder
    // a run sees is a temporary one.
    void SetUp() override {
        fs::create_directories(tool_);
        fs::create_directories(work_);
        fs::create_directories(logs_);
        fs::copy_file(GLYPHGRID_EXE, tool_ / "glyphgrid");
    }

    static void Settings(const fs::path& folder, const std::string& text) {
        WriteFile((folder / "settings.ini").string(), text);
    }
    static void AddFont(const fs::path& folder, const std::string& source,
                        const std::string& name) {
        fs::create_directories(folder / "fonts");
        fs::copy_file(source, folder / "fonts" / name);
    }

    // Starts exe with args in working folder cwd, without a display unless one is given.
    RunResult Run(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd,
                  const std::string& display = "") {
        // Every run overwrites the same two log files, so a result holds only the latest run's
        // output.
        const fs::path out = logs_ / "stdout.txt";
        const fs::path err = logs_ / "stderr.txt";
        const fs::path suppressions = logs_ / "lsan-suppressions.txt";
        // The suppressions file is written only for runs given a display, the only runs whose
        // environment points at it.
        if (!display.empty()) WriteFile(suppressions.string(), "leak:libdbus-1.so\n");
        // With stdoutTarget_ set (as /dev/full), this run does not write the stdout log, yet
        // result.out is still read from it below.
        const fs::path outTarget = stdoutTarget_.empty() ? out : stdoutTarget_;
        // The child only sets up its descriptors, folder and environment before execv; it reaches
        // the parent through its exit status and the log files alone.
        const pid_t pid = fork();
        if (pid == 0) {
            const int o = open(outTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Any failure in this setup ends the child with status 120, and a failed execv ends it
            // with 121, codes apart from the 0, 1 and 2 the tests expect of the tool. The folder
            // is removed only after chdir has entered it, so the run starts in a working folder
            // that no longer exists.
            if (o < 0 || e < 0 || dup2(o, STDOUT_FILENO) < 0 || dup2(e, STDERR_FILENO) < 0 ||
                chdir(cwd.c_str()) != 0 || (removeWorkingFolder_ && rmdir(cwd.c_str()) != 0)) {
                _exit(120);
            }
            // Both display variables are cleared before environment_ and the display argument are
            // applied, so a run sees a display only when a test asks for one, and a later setenv
            // wins over an earlier one.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
            if (!display.empty()) {
                setenv("DISPLAY", display.c_str(), 1);
                // In a sanitizer build, SDL's D-Bus connection keeps a buffer that libdbus
                // never frees; it is not the tool's leak.
                setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
            }
            // argv[0] is "glyphgrid" whatever exe is, even for /usr/bin/setpriv; argv points into
            // the strings of all, which must stay alive until execv.
            std::vector<std::string> all = {"glyphgrid"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(121);
        }
        // waitpid blocks until the run ends, with no time limit.
        int status = 0;
        waitpid(pid, &status, 0);
        RunResult result;
        // The status is set only on a normal exit; a run ended by a signal keeps RunResult's
        // default.
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        result.out = ReadFile(out.string());
        result.err = ReadFile(err.string());
        return result;
    }

    // How the next runs start: standard output to this file instead of the log, the working
    // folder removed once the run is in it, these variables set.
    fs::path stdoutTarget_;
    // Tests set these before a Run, and they hold for every later Run of the same test.
    bool removeWorkingFolder_ = false;
    std::vector<std::pair<std::string, std::string>> environment_;

    TempFolder folder_;
    // fs::canonical needs the folder to exist, which declaration order gives because folder_ is
    // made before root_; every path below, including those in the expected messages, is built from
    // this resolved root.
    const fs::path root_ = fs::canonical(folder_.Path());
    const fs::path tool_ = root_ / "tool";
    const fs::path work_ = root_ / "work";
    const fs::path logs_ = root_ / "logs";
};

TEST_F(CommandLineRun, FolderArgumentWorksFromAnotherWorkingFolderLikeANoArgumentRun) {
    Settings(work_, "SIZE=12\nSIZE=48\n");
    AddFont(work_, kDejaVuSans, "Sans.ttf");
    // The folder is named relative to root_, the working folder, while the executable sits in
    // tool_.
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The only file in tool_ is the copied executable.
    EXPECT_EQ(Snapshot(tool_).size(), 1u) << "nothing is written beside the executable";

    std::string progress;
    for (int size : {12, 48}) {
        const ExpectedSheet expected = ComputeSheet(kDejaVuSans, size);
        const fs::path base = work_ / ("output_" + std::to_string(size)) / "Sans";
        ExpectSheetFiles(base, expected);
        progress += ProgressLine(base.string(), expected);
    }
    // The time at the end of the summary is copied from the output itself, after its last ", ", so
    // everything else must match: one progress line per size in SIZE order, then the summary.
    EXPECT_EQ(run.out, progress + "glyphgrid: 2 sheets written for 1 font, 0 problems, " +
                           run.out.substr(run.out.rfind(", ") + 2));
    EXPECT_EQ(Summary(run.out), "glyphgrid: 2 sheets written for 1 font, 0 problems, T s\n");

    // The same folder laid out beside the executable and run without arguments gives the
    // same files, byte for byte.
    const fs::path beside = root_ / "beside";
    fs::create_directories(beside);
    fs::copy_file(GLYPHGRID_EXE, beside / "glyphgrid");
    Settings(beside, "SIZE=12\nSIZE=48\n");
    AddFont(beside, kDejaVuSans, "Sans.ttf");
    // Started from "/" without arguments, it works in its own folder.
    const RunResult plain = Run(beside / "glyphgrid", {}, "/");
    EXPECT_EQ(plain.status, 0) << plain.err;
    std::map<std::string, std::string> expected = Snapshot(work_);
    // beside holds everything work_ does plus its own executable, so the expectation adds that one
    // file.
    expected["glyphgrid"] = ReadFile(GLYPHGRID_EXE);
    EXPECT_TRUE(Snapshot(beside) == expected);
}

TEST_F(CommandLineRun, SymlinkToTheExecutableWorksLikeTheExecutable) {
    Settings(tool_, "SIZE=14\n");
    AddFont(tool_, kDejaVuSans, "Sans.ttf");
    Settings(work_, "SIZE=15\n");
    AddFont(work_, kDejaVuSans, "Sans.ttf");
    const fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    fs::create_symlink(tool_ / "glyphgrid", bin / "glyphgrid");

    // Started through the link from root_, the run works in the folder of the link's target,
    // tool_, where output_14 is made from tool_'s SIZE=14.
    const RunResult plain = Run(bin / "glyphgrid", {}, root_);
    EXPECT_EQ(plain.status, 0) << plain.err;
    ExpectSheetFiles(tool_ / "output_14" / "Sans", ComputeSheet(kDejaVuSans, 14));
    EXPECT_EQ(ListingOrder(bin.string()).size(), 3u)
        << "only the link: nothing is written beside it";

    // The folder argument is resolved against the working folder bin, so ../work names work_ and
    // its SIZE=15 applies.
    const RunResult withFolder = Run(bin / "glyphgrid", {"../work"}, bin);
    EXPECT_EQ(withFolder.status, 0) << withFolder.err;
    ExpectSheetFiles(work_ / "output_15" / "Sans", ComputeSheet(kDejaVuSans, 15));
    EXPECT_FALSE(fs::exists(tool_ / "output_15"));
}

// A library instance is made only to ask for its version and is then freed; the result reads
// major.minor.patch.
std::string FreeTypeVersion() {
    FT_Library library = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    FT_Done_FreeType(library);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// One command line and what it must give: exit status, standard output and standard error.
struct ArgumentCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // the whole standard output, or its start when it ends in "..."
    std::string err;  // "{root}" stands for the working folder
    // Where the run starts: with standard output on a full device, or in a folder that is
    // removed once the run is in it.
    enum class Start { Plain, OutputToFullDevice, InRemovedFolder } start = Start::Plain;
};

// GoogleTest prints a parameter through PrintTo in failure messages; only the case's name is
// printed.
void PrintTo(const ArgumentCase& c, std::ostream* out) {
    *out << c.name;
}

class ArgumentTest : public CommandLineRun, public ::testing::WithParamInterface<ArgumentCase> {};

// Each command line runs in a folder ready for a run; none but a plain run writes anything.
TEST_P(ArgumentTest, AnswersAndWritesNothing) {
    // The tool folder is ready for a plain run, with settings and a font, and a file named a-file
    // sits beside it to be misused as a folder.
    const ArgumentCase& c = GetParam();
    Settings(tool_, "SIZE=12\n");
    AddFont(tool_, kDejaVuSans, "Sans.ttf");
    WriteFile((root_ / "a-file").string(), "not a folder");
    // The snapshot is taken after all setup, so any file the run adds or changes shows up as a
    // difference.
    const auto before = Snapshot(root_);
    fs::path cwd = root_;
    // Writes to /dev/full fail with ENOSPC, the reason quoted in kFullDevice.
    if (c.start == ArgumentCase::Start::OutputToFullDevice) stdoutTarget_ = "/dev/full";
    if (c.start == ArgumentCase::Start::InRemovedFolder) {
        cwd = root_ / "removed";
        fs::create_directory(cwd);
        removeWorkingFolder_ = true;
    }
    const RunResult run = Run(tool_ / "glyphgrid", c.args, cwd);
    EXPECT_EQ(run.status, c.status);
    // A case whose out ends in "..." is checked as a prefix, with the three dots dropped.
    if (c.out.ends_with("...")) {
        EXPECT_TRUE(run.out.starts_with(c.out.substr(0, c.out.size() - 3))) << run.out;
    } else {
        EXPECT_EQ(run.out, c.out);
    }
    // The braces are escaped because they are special in the pattern; {root} becomes root_, the
    // working folder of every case but InRemovedFolder, whose message does not use it.
    EXPECT_EQ(run.err, std::regex_replace(c.err, std::regex("\\{root\\}"), root_.string()));
    auto after = Snapshot(root_);
    // The run's own logs are rewritten each time and are left out of the comparison.
    after.erase("logs/stdout.txt");
    after.erase("logs/stderr.txt");
    EXPECT_TRUE(after == before) << "nothing is written";
}

// The expected version text is built from the libraries this test links: FreeType's through
// FT_Library_Version, libpng's and zlib's through their version calls.
const std::string kVersion = "glyphgrid 1.0.0\nFreeType " + FreeTypeVersion() + "\nlibpng " +
                             png_get_libpng_ver(nullptr) + "\nzlib " + zlibVersion() + "\n";
// Help is checked only by its first line, through the "..." prefix match.
const std::string kUsageStart = "Usage: glyphgrid [OPTION]... [FOLDER]\n...";
const std::string kSeeHelp = " (glyphgrid --help shows the usage)\n";
const std::string kFullDevice =
    "glyphgrid: standard output cannot be written: No space left on device\n";

// Each case is named by its name field, so a failure reads as
// CommandLines/ArgumentTest.AnswersAndWritesNothing/LongHelp. The cases show that help wins over a
// missing folder, that an option group is read letter by letter (-h- fails on its "-" with status
// 2 although h came first, and -\xffV on the byte before V), that bytes and control characters in
// messages are shown escaped, and that usage errors exit 2 while output that cannot be written
// exits 1.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgumentTest,
    ::testing::Values(
        ArgumentCase{"LongHelp", {"--help"}, 0, kUsageStart, ""},
        ArgumentCase{"ShortHelp", {"-h"}, 0, kUsageStart, ""},
        ArgumentCase{"HelpWinsOverAFolder", {"missing", "--help"}, 0, kUsageStart, ""},
        ArgumentCase{"LongVersion", {"--version"}, 0, kVersion, ""},
        ArgumentCase{"ShortVersion", {"-V"}, 0, kVersion, ""},
        ArgumentCase{"HelpToAFullDevice",
                     {"--help"},
                     1,
                     "",
                     kFullDevice,
                     ArgumentCase::Start::OutputToFullDevice},
        ArgumentCase{"VersionToAFullDevice",
                     {"-V"},
                     1,
                     "",
                     kFullDevice,
                     ArgumentCase::Start::OutputToFullDevice},
        ArgumentCase{"DotInARemovedWorkingFolder",
                     {"."},
                     2,
                     "",
                     "glyphgrid: .: cannot be used as the FOLDER: the working folder cannot be "
                     "found: No such file or directory\n",
                     ArgumentCase::Start::InRemovedFolder},
        ArgumentCase{"UnknownLongOption",
                     {"--bogus"},
                     2,
                     "",
                     "glyphgrid: unknown option --bogus" + kSeeHelp},
        ArgumentCase{
            "UnknownShortOption", {"-x"}, 2, "", "glyphgrid: unknown option -x" + kSeeHelp},
        ArgumentCase{"ValueForAFlag",
                     {"--no-window=yes"},
                     2,
                     "",
                     "glyphgrid: unknown option --no-window=yes" + kSeeHelp},
        ArgumentCase{"TwoFolders",
                     {"tool", "work"},
                     2,
                     "",
                     "glyphgrid: more than one FOLDER given (work)" + kSeeHelp},
        ArgumentCase{
            "EmptyFolder", {""}, 2, "", "glyphgrid: the FOLDER is an empty name" + kSeeHelp},
        ArgumentCase{"MissingFolder",
                     {"missing"},
                     2,
                     "",
                     "glyphgrid: {root}/missing: cannot be used as the FOLDER: No such file or "
                     "directory\n"},
        ArgumentCase{
            "FileAsFolder", {"a-file"}, 2, "", "glyphgrid: {root}/a-file: is not a folder\n"},
        ArgumentCase{"SizeThatIsNotANumber",
                     {"-s", "12px"},
                     2,
                     "",
                     "glyphgrid: --size '12px' is not a number of pixels" + kSeeHelp},
        ArgumentCase{"FontThatIsMissing",
                     {"--font=missing.otf", "-s", "12"},
                     2,
                     "",
                     "glyphgrid: {root}/missing.otf: cannot be used as a --font: No such file or "
                     "directory\n"},
        ArgumentCase{"FontThatIsNoFont",
                     {"-f", "tool/glyphgrid", "-f", "a-file"},
                     2,
                     "",
                     "glyphgrid: {root}/tool/glyphgrid: cannot be used as a --font: not a font "
                     "file\n"},
        ArgumentCase{"OutputThatCannotBeMade",
                     {"-o", "a-file/out"},
                     2,
                     "",
                     "glyphgrid: {root}/a-file/out: cannot be made as the --output folder: Not a "
                     "directory\n"},
        ArgumentCase{"SetWithoutAValue",
                     {"--set", "RENDER"},
                     2,
                     "",
                     "glyphgrid: --set 'RENDER' is not KEY=VALUE" + kSeeHelp},
        ArgumentCase{
            "DashInAGroupOfOptions", {"-h-"}, 2, "", "glyphgrid: unknown option -" + kSeeHelp},
        ArgumentCase{"ByteInAGroupOfOptions",
                     {"-\xffV"},
                     2,
                     "",
                     "glyphgrid: unknown option -\\xff" + kSeeHelp},
        ArgumentCase{"ControlCharacterInFolder",
                     {"new\nline"},
                     2,
                     "",
                     "glyphgrid: {root}/new\\nline: cannot be used as the FOLDER: No such file or "
                     "directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineRun, InstalledToolWithoutFolderWorksInTheCurrentFolder) {
    const fs::path prefix = root_ / "prefix";
    // The paths are single-quoted for the shell and the install's output is discarded; an install
    // that fails stops the test.
    const std::string install = std::string("'") + GLYPHGRID_CMAKE + "' --install '" +
                                GLYPHGRID_BINARY_DIR + "' --prefix '" + prefix.string() +
                                "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    const fs::path bin = prefix / "bin";
    ASSERT_TRUE(fs::is_regular_file(bin / "glyphgrid"));
    Settings(work_, "SIZE=12\n");
    AddFont(work_, kDejaVuSans, "Sans.ttf");

    // Run in work_ with a bin that holds neither fonts nor settings.ini, the tool works in the
    // current folder and says so on standard error, yet exits 0.
    const RunResult run = Run(bin / "glyphgrid", {}, work_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "glyphgrid: " + work_.string() +
                           ": working in the current folder (the executable's folder " +
                           bin.string() + " holds neither fonts nor settings.ini)\n");
    const ExpectedSheet expected = ComputeSheet(kDejaVuSans, 12);
    ExpectSheetFiles(work_ / "output_12" / "Sans", expected);
    EXPECT_TRUE(run.out.starts_with(ProgressLine(work_.string() + "/output_12/Sans", expected)))
        << run.out;
    EXPECT_EQ(ListingOrder(bin.string()).size(), 3u) << "nothing is written beside it";

    // Started in its own folder, it works there, which has no fonts.
    const RunResult inBin = Run(bin / "glyphgrid", {}, bin);
    EXPECT_EQ(inBin.status, 0);
    EXPECT_EQ(inBin.err, "glyphgrid: " + bin.string() +
                             "/settings.ini: cannot be opened: No such file or directory; using "
                             "the default settings\nglyphgrid: " +
                             bin.string() +
                             "/fonts: cannot be listed: No such file or directory; no sheets are "
                             "made (the executable's folder is used; \"glyphgrid FOLDER\" works "
                             "in another one)\n");

    // From a folder that was removed there is no current folder to work in.
    const fs::path removed = root_ / "removed";
    fs::create_directory(removed);
    // The child removes removed after entering it, leaving no current folder; with nothing in bin
    // either, the run is a usage error, status 2.
    removeWorkingFolder_ = true;
    const RunResult gone = Run(bin / "glyphgrid", {}, removed);
    EXPECT_EQ(gone.status, 2);
    EXPECT_EQ(gone.err,
              "glyphgrid: the working folder cannot be found: No such file or "
              "directory, and the executable's folder " +
                  bin.string() + " holds neither fonts nor settings.ini\n");
    EXPECT_EQ(ListingOrder(bin.string()).size(), 3u);
}

// "\" is an ordinary character of a folder's name: the run works in the folder named, never in
// the one the name would give with "\" read as "/".
TEST_F(CommandLineRun, BackslashInTheFolderNameIsPartOfTheName) {
    // Here "\\" is an ordinary byte of a name, so named is one folder, proj\sub, inside w, while
    // other is w/proj/sub; each gets a font and settings, so a run in the wrong one would still
    // make sheets, and its Other.ttf would show under another name.
    const fs::path named = root_ / "w" / "proj\\sub";
    const fs::path other = root_ / "w" / "proj" / "sub";
    AddFont(named, kDejaVuSans, "Sans.ttf");
    Settings(named, "SIZE=12\n");
    AddFont(other, kDejaVuSans, "Other.ttf");
    Settings(other, "SIZE=12\n");

    const RunResult run = Run(tool_ / "glyphgrid", {"w/proj\\sub"}, root_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const ExpectedSheet expected = ComputeSheet(kDejaVuSans, 12);
    ExpectSheetFiles(named / "output_12" / "Sans", expected);
    EXPECT_TRUE(run.out.starts_with(ProgressLine(named.string() + "/output_12/Sans", expected)))
        << run.out;

    // The executable itself in such a folder, run without arguments.
    fs::copy_file(GLYPHGRID_EXE, named / "glyphgrid");
    Settings(named, "SIZE=13\n");
    const RunResult plain = Run(named / "glyphgrid", {}, "/");
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    ExpectSheetFiles(named / "output_13" / "Sans", ComputeSheet(kDejaVuSans, 13));
    // other keeps only its own two files, settings.ini and fonts/Other.ttf.
    EXPECT_EQ(Snapshot(other).size(), 2u) << "nothing is written in w/proj/sub";
}

TEST_F(CommandLineRun, BackEndNameWithControlCharactersIsShownEscaped) {
    Settings(tool_, "SIZE=12\n");
    AddFont(tool_, kDejaVuSans, "Sans.ttf");
    // A newline and an escape sequence in the variable would break the message's line and colour
    // the terminal if shown raw.
    environment_ = {{"GLYPHGRID_BACKEND", "gl\n\x1b[31m"}};
    const RunResult run = Run(tool_ / "glyphgrid", {}, root_);
    // An unknown back end is only a warning; the run goes on with the back end named on the next
    // line.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "glyphgrid: GLYPHGRID_BACKEND: unknown back end \"gl\\n\\x1b[31m\" ignored; the "
              "known back ends are d3d9, d3d7 and gl\n"
              "glyphgrid: drawing with Direct3D 9\n");
}

TEST_F(CommandLineRun, NoWindowOpensNoWindowUnderADisplay) {
    // A display of 1280 x 1024 is started for the test; without one the test is skipped, not
    // failed.
    testing_gfx::XServer server(1280, 1024);
    if (server.Display().empty()) GTEST_SKIP() << "no X server could be started";
    // Xvfb resets when its last client leaves, refusing connections for a moment; a client
    // held open for the whole test keeps it from resetting between the two runs.
    const testing_gfx::XProbe keeper(server.Display());
    ASSERT_TRUE(keeper.Connected());
    Settings(tool_, "SIZE=12\n");
    AddFont(tool_, kDejaVuSans, "Sans.ttf");
    RunResult run;
    // WindowsCreatedDuring counts the windows made on the display while the lambda runs, here a
    // run given that display.
    const int withOption = WindowsCreatedDuring(server.Display(), [&] {
        run = Run(tool_ / "glyphgrid", {"--no-window"}, root_, server.Display());
    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(withOption, 0);
    // The headless files are kept to compare with the second run's, which writes the same paths.
    const auto headless = Snapshot(tool_ / "output_12");

    const int without = WindowsCreatedDuring(
        server.Display(), [&] { run = Run(tool_ / "glyphgrid", {}, root_, server.Display()); });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GE(without, 1) << "without the option the run shows its window on the display";
    EXPECT_TRUE(Snapshot(tool_ / "output_12") == headless) << "the files are the same either way";
}

TEST_F(CommandLineRun, MissingFontsFolderIsNoticedWithAHintInTheExecutablesFolder) {
    Settings(tool_, "SIZE=12\n");
    Settings(work_, "SIZE=12\n");
    const RunResult plain = Run(tool_ / "glyphgrid", {}, root_);
    // A missing fonts folder is not a failure: status 0, with the hint given only when the
    // executable's folder is used.
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "glyphgrid: " + tool_.string() +
                             "/fonts: cannot be listed: No such file or directory; no sheets are "
                             "made (the executable's folder is used; \"glyphgrid FOLDER\" works "
                             "in another one)\n");
    EXPECT_EQ(Summary(plain.out), "glyphgrid: 0 sheets written for 0 fonts, 0 problems, T s\n");
    const RunResult withFolder = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(withFolder.status, 0);
    EXPECT_EQ(withFolder.err, "glyphgrid: " + work_.string() +
                                  "/fonts: cannot be listed: No such file or directory; no "
                                  "sheets are made\n");
    // Only settings.ini: no file is made in work_ when there are no fonts.
    EXPECT_EQ(Snapshot(root_ / "work").size(), 1u);
}

TEST_F(CommandLineRun, FontsFolderWithoutTtfAndUnusedFontFilesAreNoticed) {
    Settings(work_, "SIZE=12\n");
    AddFont(work_, kDejaVuSans, "Sans.otf");
    AddFont(work_, kDejaVuSans, "Sans.WOFF");
    AddFont(work_, kDejaVuSans, "notes.txt");
    // notes.txt is not counted among the unused files; only the .otf and .WOFF files are, the
    // upper-case extension included.
    const std::string unused = "Sans.otf, Sans.WOFF";  // in name order
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "glyphgrid: " + work_.string() +
                  "/fonts: holds no \".ttf\" file; no sheets are made\n"
                  "glyphgrid: " +
                  work_.string() +
                  "/fonts: 2 files are not used (only \".ttf\" files are read): " + unused + "\n");
}

TEST_F(CommandLineRun, SettingsWarningsNameTheirLines) {
    Settings(work_,
             "; sizes\r\nSIZ=16\r\n[more]\r\nSIZES=12,16,24\r\n\r\nSIZE=2\r\nWIDTH=16px\r\n"
             "# done\r\nBMFONT=TEXT\r\n");
    AddFont(work_, kDejaVuSans, "Sans.ttf");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0);
    const std::string file = "glyphgrid: " + work_.string() + "/settings.ini";
    EXPECT_EQ(run.err, file + ":2: unknown key \"SIZ\"; the line is ignored\n" + file +
                           ":4: the value \"12,16,24\" is read as 12; \",16,24\" after it is "
                           "ignored\n" +
                           file + ":6: size 2 is ignored; sizes must be 3 or more\n" + file +
                           ":7: the value \"16px\" is read as 16; \"px\" after it is ignored\n" +
                           file + ":7: width 16 is raised to 32\n");
    // With a descriptor the drawing surface holds the whole sheet whatever the window's size,
    // so the narrow window is no reason for a warning.
    EXPECT_TRUE(fs::exists(work_ / "output_12" / "Sans_White.png"));
    // With SIZ=16 ignored and ",16,24" cut off after 12, only size 12 is made.
    EXPECT_FALSE(fs::exists(work_ / "output_16"));
}

TEST_F(CommandLineRun, FailedWritesGiveTheSystemsReason) {
    Settings(work_, "SIZE=16\n");
    AddFont(work_, kDejaVuSans, "Sans.ttf");
    // A file named output_16 stands where the size's output folder would go, so every file under
    // it fails with ENOTDIR.
    WriteFile((work_ / "output_16").string(), "in the way");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 1);
    const std::string out = "glyphgrid: " + work_.string() + "/output_16/Sans";
    // Each of the three files is reported on its own line and counts as a problem, giving status 1
    // and 3 problems.
    EXPECT_EQ(run.err, out + "_White.png: cannot be written: Not a directory\n" + out +
                           "_Aliased.png: cannot be written: Not a directory\n" + out +
                           " - Settings.txt: cannot be written: Not a directory\n");
    EXPECT_EQ(Summary(run.out), "glyphgrid: 0 sheets written for 1 font, 3 problems, T s\n");
}

TEST_F(CommandLineRun, ControlCharactersInNamesAreEscaped) {
    Settings(work_, "SIZE=12\n");
    // The file name holds a real newline; the sheet files keep it on disk, while the progress line
    // shows it as \n.
    AddFont(work_, kDejaVuSans, "new\nline.ttf");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0) << run.err;
    const ExpectedSheet expected = ComputeSheet(kDejaVuSans, 12);
    ExpectSheetFiles(work_ / "output_12" / "new\nline", expected);
    EXPECT_TRUE(
        run.out.starts_with(ProgressLine(work_.string() + "/output_12/new\\nline", expected)))
        << run.out;
    // Two newlines in all show the escaped name did not split the progress line.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2)
        << "one progress line, one summary";
}

TEST_F(CommandLineRun, SheetsReportCharactersThatDidNotFitAndGlyphsOutsideTheirTiles) {
    Settings(work_, "SIZE=48\nSIZE=12\n");
    AddFont(work_, kLiberationSerif, "Serif.ttf");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0) << run.err;
    const ExpectedSheet large = ComputeSheet(kLiberationSerif, 48);
    const ExpectedSheet small = ComputeSheet(kLiberationSerif, 12);
    // 224 is the count of codes 32 to 255; these ASSERTs check the font meets the test's needs: at
    // 48 pixels some characters must be left out, and at 12 some glyphs must overhang.
    ASSERT_LT(large.tileCount, 224) << "the test needs characters that do not fit";
    ASSERT_FALSE(small.overhanging.empty()) << "the test needs glyphs outside their tiles";
    const std::string progress = ProgressLine(work_.string() + "/output_48/Serif", large) +
                                 ProgressLine(work_.string() + "/output_12/Serif", small);
    EXPECT_TRUE(run.out.starts_with(progress)) << progress << run.out;
    EXPECT_NE(progress.find(" characters did not fit"), std::string::npos);
    EXPECT_NE(progress.find(" reach outside their tiles: "), std::string::npos);
}

TEST_F(CommandLineRun, SurfaceThatCannotBeOpenedLeavesEarlierOutputsUntouched) {
    Settings(tool_, "SIZE=12\n");
    AddFont(tool_, kDejaVuSans, "Sans.ttf");
    // A first good run leaves output_12 in place, to check against after the failing runs.
    ASSERT_EQ(Run(tool_ / "glyphgrid", {}, root_).status, 0);
    const auto earlier = Snapshot(tool_);
    ASSERT_EQ(earlier.count("output_12/Sans_White.png"), 1u);

    // Each setting asks for one side past 16384, the other side keeping its default, 512 high or
    // 1024 wide, as the messages show.
    for (const char* settings : {"WIDTH=100000\nSIZE=12\n", "SIZE=12\nHEIGHT=16385\n"}) {
        SCOPED_TRACE(settings);
        Settings(tool_, settings);
        auto expected = earlier;
        // The settings file is the only file the failing run's snapshot may differ in, and the
        // test wrote it.
        expected["settings.ini"] = settings;
        const RunResult run = Run(tool_ / "glyphgrid", {}, root_);
        EXPECT_EQ(run.status, 1);
        const bool wide = std::string(settings).starts_with("WIDTH");
        EXPECT_EQ(run.err, "glyphgrid: " + tool_.string() + "/settings.ini: a drawing surface of " +
                               (wide ? "100000 x 512" : "1024 x 16385") +
                               " cannot be opened (the largest is 16384 x 16384); no sheets are "
                               "made\n");
        EXPECT_EQ(Summary(run.out), "glyphgrid: 0 sheets written for 0 fonts, 1 problem, T s\n");
        EXPECT_TRUE(Snapshot(tool_) == expected) << "earlier outputs stay byte for byte";
    }
}

// The fonts, sizes, output folder and settings of the command line stand in for the folder's:
// each face of a collection and a CFF font, in the order given, at the sizes given, under the
// output folder, with a --set key. The folder's own fonts and sizes are not used.
TEST_F(CommandLineRun, FontSizeOutputAndSetOptionsMakeTheNamedSheets) {
    Settings(tool_, "SIZE=12\n");
    AddFont(tool_, kDejaVuSans, "Unused.ttf");
    const fs::path src = root_ / "src";
    fs::create_directories(src);
    // ASSERT_TRUE stops the test if the collection or the CFF font cannot be built from the
    // sources.
    ASSERT_TRUE(MakeFontCollection((src / "Pair.ttc").string(), {kDejaVuSans, kLiberationSerif}));
    ASSERT_TRUE(MakeCffFont((src / "Cff.otf").string(), kDejaVuSans));
    // Fonts and sizes are each given once in short and once in long form, and both values of each
    // are used, so repeated options add up rather than replace one another.
    const RunResult run = Run(tool_ / "glyphgrid",
                              {"-f", "src/Pair.ttc", "--font=src/Cff.otf", "-s", "14", "--size=20",
                               "-o", "build/out", "--set", "BMFONT=TEXT"},
                              root_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // A collection gives one sheet name per face, its base name with _0 and _1; fonts come in
    // command-line order, each at both sizes.
    const std::vector<std::pair<std::string, std::string>> fonts = {
        {"Pair_0", kDejaVuSans}, {"Pair_1", kLiberationSerif}, {"Cff", (src / "Cff.otf").string()}};
    std::string progress;
    for (const auto& [base, path] : fonts) {
        for (const int size : {14, 20}) {
            const ExpectedSheet expected = ComputeSheet(path, size);
            const fs::path out = root_ / "build/out" / ("output_" + std::to_string(size)) / base;
            ExpectSheetFiles(out, expected);
            EXPECT_NE(ReadFile(out.string() + ".fnt").find("file=\"" + base + "_White.png\""),
                      std::string::npos)
                << "the --set key applies";
            progress += ProgressLine(out.string(), expected);
        }
    }
    EXPECT_EQ(run.out.substr(0, progress.size()), progress);
    // 3 fonts at 2 sizes give 6 sheets.
    EXPECT_EQ(Summary(run.out), "glyphgrid: 6 sheets written for 3 fonts, 0 problems, T s\n");
    // tool_ still holds only the executable, settings.ini and fonts/Unused.ttf.
    EXPECT_EQ(Snapshot(tool_).size(), 3u) << "nothing is written beside the executable";

    // Without --output, a run of named fonts works in the current folder: its settings.ini is
    // read and the output folders are made there, as with any command.
    Settings(root_, "BMFONT=XML\n");
    const RunResult here = Run(tool_ / "glyphgrid", {"-f", "src/Cff.otf", "-s", "14"}, root_);
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(here.err, "");
    const fs::path cff = root_ / "output_14" / "Cff";
    ExpectSheetFiles(cff, ComputeSheet((src / "Cff.otf").string(), 14));
    EXPECT_TRUE(ReadFile(cff.string() + ".fnt").starts_with("<?xml")) << "its settings.ini applies";
    EXPECT_EQ(Snapshot(tool_).size(), 3u) << "nothing is written beside the executable";
}

// FONT FILES reads .otf and .ttc files of the fonts folder too; the fonts are taken in name
// order, without regard to case first, whatever order the folder lists them in.
TEST_F(CommandLineRun, FontFilesReadsOtfAndTtcInNameOrder) {
    // The ttc and otf files are read only because FONT FILES lists them next to ttf.
    Settings(work_, "SIZE=12\nFONT FILES=ttf,otf,ttc\n");
    fs::create_directories(work_ / "fonts");
    ASSERT_TRUE(MakeFontCollection((work_ / "fonts/c.TTC").string(), {kDejaVuMono, kDejaVuSans}));
    ASSERT_TRUE(MakeCffFont((work_ / "fonts/B.otf").string(), kLiberationSerif));
    AddFont(work_, kLiberationSerif, "a.ttf");
    AddFont(work_, kDejaVuSans, "b.ttf");
    AddFont(work_, kDejaVuMono, "A.TTF");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The order compares names without case first and breaks ties by bytes: A.TTF before a.ttf
    // (0x41 before 0x61), B.otf before b.ttf, and c.TTC's two faces last; an upper-case extension
    // is read too.
    const std::vector<std::pair<std::string, std::string>> fonts = {
        {"A", kDejaVuMono}, {"a", kLiberationSerif}, {"B", (work_ / "fonts/B.otf").string()},
        {"b", kDejaVuSans}, {"c_0", kDejaVuMono},    {"c_1", kDejaVuSans}};
    std::string progress;
    for (const auto& [base, path] : fonts) {
        const ExpectedSheet expected = ComputeSheet(path, 12);
        ExpectSheetFiles(work_ / "output_12" / base, expected);
        progress += ProgressLine((work_ / "output_12" / base).string(), expected);
    }
    EXPECT_EQ(run.out.substr(0, progress.size()), progress);
    EXPECT_EQ(Summary(run.out), "glyphgrid: 6 sheets written for 6 fonts, 0 problems, T s\n");
}

// Font.ttf and Font.TTF, or a face of Pair.ttc and Pair_1.ttf, would write the same files: the
// first in name order keeps them, each later one is a problem and is not drawn.
TEST_F(CommandLineRun, TwoFontsWithOneBaseNameAreReportedAndTheFirstKept) {
    // FONT FILES must list ttc for the collection to be read.
    Settings(work_, "SIZE=12\nFONT FILES=ttf,ttc\n");
    AddFont(work_, kLiberationSerif, "Font.ttf");
    AddFont(work_, kDejaVuSans, "Font.TTF");
    ASSERT_TRUE(
        MakeFontCollection((work_ / "fonts/Pair.ttc").string(), {kDejaVuMono, kLiberationSerif}));
    AddFont(work_, kDejaVuSans, "Pair_1.ttf");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 1);
    const std::string fonts = "glyphgrid: " + (work_ / "fonts/").string();
    // Font.TTF comes first (T, 0x54, before t, 0x74) and keeps the name Font, and Pair.ttc comes
    // before Pair_1.ttf ("." before "_"), so its face 1 keeps Pair_1; each later file is reported
    // with the one whose sheets it would replace.
    EXPECT_EQ(run.err, fonts + "Font.ttf: would give its sheets the name \"Font\" of " +
                           (work_ / "fonts/Font.TTF").string() +
                           ", whose sheets it would replace; it is not used\n" + fonts +
                           "Pair_1.ttf: would give its sheets the name \"Pair_1\" of " +
                           (work_ / "fonts/Pair.ttc").string() +
                           " face 1, whose sheets it would replace; it is not used\n");
    ExpectSheetFiles(work_ / "output_12/Font", ComputeSheet(kDejaVuSans, 12));
    ExpectSheetFiles(work_ / "output_12/Pair_0", ComputeSheet(kDejaVuMono, 12));
    ExpectSheetFiles(work_ / "output_12/Pair_1", ComputeSheet(kLiberationSerif, 12));
    // Three sheets are written (Font, Pair_0, Pair_1), and the two refused files are the two
    // problems, giving status 1.
    EXPECT_EQ(Summary(run.out), "glyphgrid: 3 sheets written for 3 fonts, 2 problems, T s\n");
}

// A size with a minus sign is still made, now with a notice; a multi-byte CODEPAGE is refused,
// and the sheet is the ISO-8859-1 one.
TEST_F(CommandLineRun, MinusSignAndMultiByteCodePageAreNoticed) {
    Settings(work_, "SIZE=-14\nCODEPAGE=UTF-8\n");
    AddFont(work_, kDejaVuSans, "Sans.ttf");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string file = "glyphgrid: " + (work_ / "settings.ini").string();
    // Both notices name their settings line and leave the status at 0; the sheet is still made at
    // 14 pixels.
    EXPECT_EQ(run.err, file + ":1: size -14 is read as 14; the minus sign is dropped\n" + file +
                           ":2: code page \"UTF-8\" is a multi-byte or stateful encoding, but each "
                           "tile stands for one byte (CHARS asks for any characters); using "
                           "ISO-8859-1\n");
    ExpectSheetFiles(work_ / "output_14/Sans", ComputeSheet(kDejaVuSans, 14));
}

// A fonts folder that is there but cannot be listed, and output folders that cannot be made,
// fail the run (status 1) with the system's reason, once each; an --output folder that cannot
// be made is a usage error. Run as an unprivileged user (root reads and writes anything).
TEST_F(CommandLineRun, FoldersThatCannotBeReadOrMadeFailTheRun) {
    // Root ignores the permissions this test relies on, so as root each run drops to user and
    // group 65534 through setpriv, and without setpriv the test is skipped.
    const bool root = getuid() == 0;
    if (root && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to drop root with";
    Settings(work_, "SIZE=12\nSIZE=16\n");
    AddFont(work_, kDejaVuSans, "a.ttf");
    AddFont(work_, kDejaVuSans, "b.ttf");
    using fs::perms;
    // These folders let others read and enter, so the dropped user can reach the executable, the
    // settings and the fonts.
    for (const fs::path& folder : {root_, tool_, work_ / "fonts"}) {
        fs::permissions(folder, perms::owner_all | perms::group_read | perms::group_exec |
                                    perms::others_read | perms::others_exec);
    }
    // work_ loses write for everyone, so no output folder can be made in it, while its settings
    // and fonts stay readable.
    fs::permissions(work_, perms::owner_read | perms::owner_exec | perms::group_read |
                               perms::group_exec | perms::others_read | perms::others_exec);
    const auto runUnprivileged = [&](std::vector<std::string> args) {
        if (!root) return Run(tool_ / "glyphgrid", args, root_);
        // setpriv is the executable here, with the tool's path and arguments after its own
        // options.
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                   (tool_ / "glyphgrid").string()});
        return Run("/usr/bin/setpriv", args, root_);
    };

    const RunResult outputs = runUnprivileged({"work"});
    EXPECT_EQ(outputs.status, 1) << outputs.err;
    const std::string w = "glyphgrid: " + work_.string();
    // Each size's output folder fails once, and the run still counts both fonts.
    EXPECT_EQ(outputs.err, w +
                               "/output_12: cannot be made: Permission denied; no sheets of size "
                               "12 are written\n" +
                               w +
                               "/output_16: cannot be made: Permission denied; no sheets of "
                               "size 16 are written\n");
    EXPECT_EQ(Summary(outputs.out), "glyphgrid: 0 sheets written for 2 fonts, 2 problems, T s\n");

    const RunResult output = runUnprivileged({"-o", "work/out", "work"});
    // An --output folder that cannot be made is a usage error, status 2, with nothing on standard
    // output.
    EXPECT_EQ(output.status, 2);
    EXPECT_EQ(output.err, w + "/out: cannot be made as the --output folder: Permission denied\n");
    EXPECT_EQ(output.out, "");

    // With no permissions on fonts, listing it fails; the permission is given back right after
    // this run.
    fs::permissions(work_ / "fonts", perms::none);
    const RunResult listing = runUnprivileged({"work"});
    fs::permissions(work_ / "fonts", perms::owner_all);
    EXPECT_EQ(listing.status, 1);
    EXPECT_EQ(listing.err, w + "/fonts: cannot be listed: Permission denied; no sheets are made\n");
    EXPECT_EQ(Summary(listing.out), "glyphgrid: 0 sheets written for 0 fonts, 1 problem, T s\n");
    // work_ gets its write permission back at the end.
    fs::permissions(work_, perms::owner_all);
}

}  // namespace
}  // namespace glyphgrid::testing
