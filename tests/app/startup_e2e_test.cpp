// End-to-end tests of what a run loads: HarfBuzz (and GLib, Graphite and PCRE with it) only
// when a descriptor is kerned, never a display, window or OpenGL library in a headless run,
// and a run whose HarfBuzz cannot be loaded writes its descriptors without kerning pairs and
// says so in one line. The real executable runs under the dynamic loader's own log
// (LD_DEBUG=files), which names every library it maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_line_run.h"
#include "support/bmfont_records.h"
#include "support/sheet_run.h"

namespace glyphgrid::testing {
namespace {

// The files of a kind under a folder, by path relative to it.
std::vector<fs::path> FilesEndingIn(const fs::path& folder, const std::string& ending) {
    std::vector<fs::path> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.ends_with(ending)) files.push_back(entry.path());
    }
    return files;
}

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class StartupRun : public CommandLineRun {
  protected:
    // Runs the tool in the work folder with the loader's log on; the file names (without
    // folder) of the libraries every process of the run mapped, and for each the number of
    // processes that mapped it.
    RunResult RunLogged(const std::vector<std::string>& args, std::set<std::string>& loaded,
                        std::map<std::string, int>* mappings = nullptr) {
        const fs::path log = root_ / "loader";
        fs::remove_all(log);
        fs::create_directories(log);
        environment_.emplace_back("LD_DEBUG", "files");
        // The log goes to files of its own (one per process: ld.<pid>), not into stderr.
        environment_.emplace_back("LD_DEBUG_OUTPUT", (log / "ld").string());
        RunResult result = Run(tool_ / "glyphgrid", args, work_);
        environment_.resize(environment_.size() - 2);
        // Each line starts with the pid of the process that wrote it; a forked worker
        // writes on in its parent's file.
        const std::regex mapped(R"((\d+):\s+file=(\S+) \[)");
        std::set<std::pair<std::string, std::string>> byProcess;
        for (const auto& entry : fs::directory_iterator(log)) {
            const std::string text = ReadFile(entry.path().string());
            for (auto it = std::sregex_iterator(text.begin(), text.end(), mapped);
                 it != std::sregex_iterator(); ++it) {
                const std::string library = fs::path((*it)[2].str()).filename().string();
                loaded.insert(library);
                if (byProcess.insert({(*it)[1].str(), library}).second && mappings) {
                    ++(*mappings)[library];
                }
            }
        }
        return result;
    }

    const std::string font_ = (work_ / "Face.ttf").string();
};

// A run and whether it kerns a descriptor (and so loads HarfBuzz, once: workers forked by
// the run find it loaded).
struct LoadCase {
    const char* name;
    std::vector<std::string> args;  // "FONT" stands for the font's path
    bool kerns;
};

const LoadCase kLoadCases[] = {
    {"Version", {"--version"}, false},
    {"Help", {"--help"}, false},
    {"GridSheetWithoutDescriptor", {"-f", "FONT", "-s", "16", "-o", "out"}, false},
    {"GridSheetWithTextDescriptor",
     {"-f", "FONT", "-s", "16", "-o", "out", "--set", "BMFONT=TEXT"},
     true},
    {"PackedSheetWithTextDescriptor",
     {"-f", "FONT", "-s", "16", "-o", "out", "--set", "LAYOUT=PACK", "--set", "RENDER=SMOOTH",
      "--set", "SHEET SIZE=AUTO", "--set", "BMFONT=TEXT", "--set", "CHARS=32-255"},
     true},
    {"EngineSheetsInTwoWorkers",
     {"-e", "-f", "FONT", "-s", "16", "-s", "24", "-j", "2", "-o", "out", "--format", "xml"},
     true},
};

void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

class LoadedLibraries : public StartupRun, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadedLibraries, HarfBuzzOnlyWhenKerningAndNoDisplayLibraryEver) {
    const LoadCase& c = GetParam();
    fs::copy_file(kDejaVuSans, font_);
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
        if (a == "FONT") a = font_;
    }
    std::set<std::string> loaded;
    std::map<std::string, int> mappings;
    const RunResult run = RunLogged(args, loaded, &mappings);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(mappings["libharfbuzz.so.0"], c.kerns ? 1 : 0);
    // The log was read: every run maps the C library and FreeType (for its version, at least).
    ASSERT_TRUE(loaded.contains("libc.so.6"));
    EXPECT_TRUE(loaded.contains("libfreetype.so.6"));
    EXPECT_EQ(loaded.contains("libharfbuzz.so.0"), c.kerns);
    EXPECT_EQ(loaded.contains("libglib-2.0.so.0"), c.kerns);
    for (const char* display : {"libSDL2-2.0.so.0", "libX11.so.6", "libEGL.so.1", "libGL.so.1",
                                "libwayland-client.so.0"}) {
        EXPECT_FALSE(loaded.contains(display)) << display;
    }

    const std::vector<fs::path> pages = FilesEndingIn(work_ / "out", ".png");
    const std::string first = c.args[0];
    if (first == "--version") {
        EXPECT_TRUE(run.out.starts_with("glyphgrid "));
    } else if (first != "--help") {
        ASSERT_FALSE(pages.empty());
        Image page;
        ASSERT_TRUE(ReadPng(pages.front(), page));
        EXPECT_GT(page.width, 0);
    }
    // A kerned descriptor has its pairs: DejaVu Sans kerns hundreds of pairs at these sizes.
    const std::vector<fs::path> descriptors = FilesEndingIn(work_ / "out", ".fnt");
    for (const fs::path& descriptor : descriptors) {
        const std::string bytes = ReadFile(descriptor.string());
        const std::vector<BmfontRecord> records =
            bytes.starts_with("<?xml") ? ParseBmfontXml(bytes) : ParseBmfontText(bytes);
        EXPECT_GT(Only(records, "kerning").size(), 100u) << descriptor;
    }
    EXPECT_EQ(!descriptors.empty(), c.kerns);
}

INSTANTIATE_TEST_SUITE_P(Runs, LoadedLibraries, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A HarfBuzz that cannot be used, found first through LD_LIBRARY_PATH.
struct MissingCase {
    const char* name;
    bool unreadable;  // a file that is no library; else a library lacking HarfBuzz's functions
    bool strict;
};

const MissingCase kMissingCases[] = {
    {"UnreadableLibrary", true, false},
    {"LibraryLackingFunctions", false, false},
    {"UnreadableLibraryInStrictRun", true, true},
};

void PrintTo(const MissingCase& c, std::ostream* out) {
    *out << c.name;
}

class MissingHarfBuzz : public StartupRun, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingHarfBuzz, DescriptorWithoutKerningAndOneLineSayingSo) {
    const MissingCase& c = GetParam();
    fs::copy_file(kDejaVuSans, font_);
    std::vector<std::string> args = {"-e", "-f", font_, "-s", "16", "--set", "BMFONT=TEXT"};
    if (c.strict) args.push_back("--strict");
    args.insert(args.end(), {"-o", "kerned"});
    const RunResult kerned = Run(tool_ / "glyphgrid", args, work_);
    ASSERT_EQ(kerned.status, 0) << kerned.err;

    fs::path libraryFolder = GLYPHGRID_PARTIAL_HARFBUZZ_DIR;
    std::string reason = "libharfbuzz.so.0 lacks hb_blob_destroy";
    if (c.unreadable) {
        libraryFolder = root_ / "libraries";
        fs::create_directories(libraryFolder);
        WriteFile((libraryFolder / "libharfbuzz.so.0").string(), "not a library\n");
        reason =
            "libharfbuzz.so.0 cannot be loaded: " + (libraryFolder / "libharfbuzz.so.0").string();
    }
    environment_.emplace_back("LD_LIBRARY_PATH", libraryFolder.string());
    args.back() = "plain";
    const RunResult plain = Run(tool_ / "glyphgrid", args, work_);
    EXPECT_EQ(plain.status, c.strict ? 1 : 0) << plain.err;

    // One line more than the kerned run's messages, naming the font and the library.
    std::vector<std::string> extra;
    const std::vector<std::string> before = Lines(kerned.err);
    for (const std::string& line : Lines(plain.err)) {
        if (std::find(before.begin(), before.end(), line) == before.end()) extra.push_back(line);
    }
    ASSERT_EQ(extra.size(), 1u) << plain.err;
    EXPECT_TRUE(extra[0].starts_with("glyphgrid: " + font_ +
                                     ": the descriptor at size 16 is written without kerning "
                                     "pairs: " +
                                     reason))
        << extra[0];
    EXPECT_EQ(Lines(plain.err).size(), before.size() + 1);

    // The same pages, byte for byte, and the same descriptor but for its kerning.
    const auto kernedFiles = Snapshot(work_ / "kerned");
    const auto plainFiles = Snapshot(work_ / "plain");
    ASSERT_EQ(kernedFiles.size(), plainFiles.size());
    size_t descriptors = 0;
    for (const auto& [name, bytes] : kernedFiles) {
        ASSERT_TRUE(plainFiles.contains(name)) << name;
        if (!name.ends_with(".fnt")) {
            EXPECT_EQ(plainFiles.at(name), bytes) << name;
            continue;
        }
        ++descriptors;
        std::vector<BmfontRecord> withPairs = ParseBmfontText(bytes);
        std::vector<BmfontRecord> without = ParseBmfontText(plainFiles.at(name));
        EXPECT_GT(Only(withPairs, "kerning").size(), 100u);
        EXPECT_TRUE(Only(without, "kerning").empty());
        const std::vector<BmfontRecord> counts = Only(without, "kernings");
        ASSERT_EQ(counts.size(), 1u);
        EXPECT_EQ(counts[0].Int("count"), 0);
        const auto keep = [](const std::vector<BmfontRecord>& records) {
            std::vector<std::pair<std::string, std::map<std::string, std::string>>> kept;
            for (const BmfontRecord& r : records) {
                if (r.tag != "kerning" && r.tag != "kernings") kept.emplace_back(r.tag, r.fields);
            }
            return kept;
        };
        EXPECT_EQ(keep(without), keep(withPairs));
    }
    EXPECT_EQ(descriptors, 1u);
}

INSTANTIATE_TEST_SUITE_P(Libraries, MissingHarfBuzz, ::testing::ValuesIn(kMissingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glyphgrid::testing
