// Byte-for-byte record of plain runs: the real executable, with no arguments and a settings.ini
// of the classic keys only, must keep writing exactly these files with exactly these bytes and
// end with the same status. Every later option, key or environment variable is opt-in, so any
// change to these hashes means a default run changed.
//
// The recorded hashes live in tests/app/golden/<case>.sha256 (the output of sha256sum,
// sorted by path). To record them again after an intended change, run this test with
// GLYPHGRID_RECORD_GOLDEN=1 and review the difference.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kFontFolder = "/usr/share/fonts/truetype/";

struct GoldenCase {
    const char* name;      // file name of the record under tests/app/golden/
    const char* settings;  // settings.ini
    int status;            // expected exit status
};

void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.name;
}

// Runs a shell command and returns what it printed on standard output.
std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

class GoldenRun : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, WritesTheRecordedFilesAndStatus) {
    const GoldenCase& c = GetParam();
    glyphgrid::testing::TempFolder folder;
    const fs::path dir = folder.Path();
    fs::copy_file(GLYPHGRID_EXE, dir / "glyphgrid");
    std::ofstream(dir / "settings.ini") << c.settings;
    fs::create_directories(dir / "fonts");
    fs::copy_file(kFontFolder + "dejavu/DejaVuSans.ttf", dir / "fonts" / "Sans.ttf");
    fs::copy_file(kFontFolder + "dejavu/DejaVuSansMono.ttf", dir / "fonts" / "Mono.ttf");
    fs::copy_file(kFontFolder + "liberation2/LiberationSerif-Regular.ttf",
                  dir / "fonts" / "Serif.TTF");
    std::ofstream(dir / "fonts" / "broken.ttf") << "not a font";
    std::ofstream(dir / "fonts" / "notes.txt") << "not a font either";

    const int raw =
        std::system(("cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u GLYPHGRID_BACKEND '" +
                     (dir / "glyphgrid").string() + "' >/dev/null 2>&1")
                        .c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status);

    // Every file below the run folder except the inputs, hashed and sorted by path.
    const std::string hashes =
        Capture("cd '" + dir.string() +
                "' && find . -type f ! -path './fonts/*' ! -name glyphgrid ! -name settings.ini"
                " -printf '%P\\n' | LC_ALL=C sort | tr '\\n' '\\0' | xargs -0 -r sha256sum");
    const std::string record =
        std::string(GLYPHGRID_SOURCE_DIR) + "/tests/app/golden/" + c.name + ".sha256";
    if (std::getenv("GLYPHGRID_RECORD_GOLDEN")) {
        std::ofstream(record, std::ios::binary) << hashes;
        GTEST_SKIP() << "recorded " << record;
    }
    const std::string expected = glyphgrid::testing::ReadFile(record);
    ASSERT_FALSE(expected.empty()) << "no record at " << record;
    EXPECT_EQ(hashes, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Plain, GoldenRun,
    ::testing::Values(
        // Defaults plus sizes from small to one that needs the tile-count suffix; the broken
        // font is drawn with the built-in font, which makes the status 1.
        GoldenCase{"sizes", "SIZE=12\nsize = 16\nSIZES=80\n", 1},
        // A window smaller than the sheet, the aliases of the window keys, and a repeated size.
        GoldenCase{"small_window", "Output Wide=800\nHIGH=300\nSIZE=24\nSIZE=9\nSIZE=24\n", 1},
        // No settings keys at all: the single size 16.
        GoldenCase{"defaults", "[section]\n; comment\n", 1}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
