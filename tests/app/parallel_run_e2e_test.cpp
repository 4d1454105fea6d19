// Runs of the real executable with one job and with two: every file, byte for byte, the
// progress lines, the messages and the exit status are the same (the summary's time aside).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace glyphgrid::testing {
namespace {

namespace fs = std::filesystem;

const std::string kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

struct JobsRunCase {
    const char* name;
    const char* settings;
    const char* parallel;  // the arguments of the run with two jobs
    int status;
};

void PrintTo(const JobsRunCase& c, std::ostream* out) {
    *out << c.name;
}

// Lays out a tool folder with four fonts (one of them broken in the classic case) and an
// output_20 that is a file, so that one size's folder cannot be made.
void LayOut(const fs::path& dir, const std::string& settings) {
    fs::copy_file(GLYPHGRID_EXE, dir / "glyphgrid");
    fs::create_directories(dir / "fonts");
    fs::copy_file(kDejaVuSans, dir / "fonts" / "Sans.ttf");
    fs::copy_file(kDejaVuMono, dir / "fonts" / "Mono.ttf");
    fs::copy_file(kLiberationSerif, dir / "fonts" / "Serif.TTF");
    fs::copy_file(kLiberationSans, dir / "fonts" / "Liberation.ttf");
    WriteFile((dir / "fonts" / "broken.ttf").string(), "not a font");
    WriteFile((dir / "output_20").string(), "a file where a folder would go");
    WriteFile((dir / "settings.ini").string(), settings);
}

// Every file the run wrote, by its path below the folder.
std::map<std::string, std::string> Outputs(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = fs::relative(entry.path(), dir).string();
        if (path.starts_with("fonts/") || path == "glyphgrid" || path == "settings.ini" ||
            path.ends_with(".log")) {
            continue;
        }
        files[path] = ReadFile(entry.path().string());
    }
    return files;
}

// A run's text with its folder's path put as "DIR" and the summary's time left out.
std::string Comparable(std::string text, const fs::path& dir) {
    const std::string path = dir.string();
    for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at)) {
        text.replace(at, path.size(), "DIR");
    }
    const size_t comma = text.rfind(", ");
    if (comma != std::string::npos && text.ends_with(" s\n")) text.erase(comma);
    return text;
}

class JobsRun : public ::testing::TestWithParam<JobsRunCase> {};

TEST_P(JobsRun, TwoJobsWriteWhatOneJobWrites) {
    const JobsRunCase& c = GetParam();
    TempFolder one;
    TempFolder two;
    LayOut(one.Path(), c.settings);
    LayOut(two.Path(), c.settings);
    const RunResult serial = RunToolIn(one.Path(), "", "-j 1");
    const RunResult parallel = RunToolIn(two.Path(), "", c.parallel);
    EXPECT_EQ(serial.status, c.status) << serial.err;
    EXPECT_EQ(parallel.status, serial.status) << parallel.err;
    EXPECT_EQ(Comparable(parallel.err, two.Path()), Comparable(serial.err, one.Path()));
    EXPECT_EQ(Comparable(parallel.out, two.Path()), Comparable(serial.out, one.Path()));

    const std::map<std::string, std::string> serialFiles = Outputs(one.Path());
    const std::map<std::string, std::string> parallelFiles = Outputs(two.Path());
    ASSERT_GE(serialFiles.size(), 10u) << "the run wrote its sheets";
    EXPECT_EQ(parallelFiles.size(), serialFiles.size());
    for (const auto& [path, bytes] : serialFiles) {
        const auto found = parallelFiles.find(path);
        ASSERT_NE(found, parallelFiles.end()) << path << " is missing with two jobs";
        EXPECT_TRUE(found->second == bytes) << path << " differs with two jobs";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, JobsRun,
    ::testing::Values(
        // The golden run's classic settings: the broken font is drawn with the built-in font
        // (a problem in a worker), and output_20 cannot be made (a problem between sheets).
        JobsRunCase{"ClassicSizes", "SIZE=12\nsize = 16\nSIZE=20\nSIZES=80\n", "-j 2", 1},
        // Four fonts at six sizes in the engine layouts, with descriptors, kerning, a preview
        // and STRICT shortfalls counted in the workers; JOBS asks for the two jobs.
        JobsRunCase{"EngineLayouts",
                    "LAYOUT=PACK\nBMFONT=TEXT\nCHARS=32-126,0xC0-0xFF\nPREVIEW=1\nSTRICT=1\n"
                    "SHEET WIDTH=256\nSHEET HEIGHT=256\nPAGES=1\nSIZE=10\nSIZE=14\nSIZE=20\n"
                    "SIZE=24\nSIZE=32\nSIZE=48\n",
                    "--set JOBS=2", 1},
        // Fitted cells of a distance field, each sheet's glyphs rendered on threads.
        JobsRunCase{"DistanceFields",
                    "LAYOUT=FIT\nRENDER=SDF\nBMFONT=XML\nCHARS=32-126\nSIZE=16\nSIZE=20\n"
                    "SIZE=32\n",
                    "-j2", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glyphgrid::testing
