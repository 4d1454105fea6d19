// End-to-end: the real executable draws the same fonts and settings with each back end that
// GLYPHGRID_BACKEND can name, and every file it writes is compared byte for byte with the
// Direct3D 9 run's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;
    std::string err;
    std::map<std::string, std::string> files;  ///< every output file by relative path
};

struct Fixture {
    const char* name;
    const char* settings;
};

void PrintTo(const Fixture& c, std::ostream* out) {
    *out << c.name;
}

// Several fonts and sizes, a size at which fewer than 127 characters fit (the "_[N]" names), a
// bitmap-only font, a broken font; once in the default window and once in a smaller one.
const Fixture kFixtures[] = {
    {"DefaultWindow", "SIZE=11\r\nSIZE=20\r\nSIZE=80\r\n"},
    {"SmallWindow", "WIDTH=800\r\nHEIGHT=300\r\nSIZE=14\r\nSIZE=64\r\n"},
};

// Runs the tool in a folder of its own with the fonts and settings, headless, with
// GLYPHGRID_BACKEND set to `backend` (unset when null, set to nothing when empty) and
// `extraEnv` in front.
RunResult RunTool(const glyphgrid::testing::TempFolder& folder, const std::string& sub,
                  const std::string& settings, const char* backend,
                  const std::string& extraEnv = "") {
    const fs::path dir = folder.Path() / sub;
    fs::create_directories(dir / "fonts");
    fs::copy_file(GLYPHGRID_EXE, dir / "glyphgrid");
    std::ofstream(dir / "settings.ini") << settings;
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "fonts" / "Sans.ttf");
    fs::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
                  dir / "fonts" / "Serif.ttf");
    fs::copy_file("/usr/share/fonts/X11/misc/10x20-ISO8859-1.pcf.gz", dir / "fonts" / "Bitmap.ttf");
    std::ofstream(dir / "fonts" / "Broken.ttf") << "not a font";

    const std::string variable = backend ? std::string("GLYPHGRID_BACKEND='") + backend + "'"
                                         : std::string("-u GLYPHGRID_BACKEND");
    const std::string command = "cd / && env -u DISPLAY -u WAYLAND_DISPLAY " + variable + " " +
                                extraEnv + " '" + (dir / "glyphgrid").string() +
                                "' >/dev/null 2>'" + (folder.Path() / (sub + ".err")).string() +
                                "'";
    RunResult result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.err = glyphgrid::testing::ReadFile((folder.Path() / (sub + ".err")).string());
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string relative = fs::relative(entry.path(), dir).string();
        if (!entry.is_regular_file() || relative.rfind("output_", 0) != 0) continue;
        result.files[relative] = glyphgrid::testing::ReadFile(entry.path().string());
    }
    return result;
}

class BackEndRun : public ::testing::TestWithParam<Fixture> {};

TEST_P(BackEndRun, EveryBackEndWritesTheSameBytes) {
    glyphgrid::testing::TempFolder folder;
    const std::string settings = GetParam().settings;
    const RunResult reference = RunTool(folder, "d3d9", settings, "d3d9");
    EXPECT_EQ(reference.status, 1) << "the broken font makes the status 1\n" << reference.err;
    EXPECT_NE(reference.err.find("glyphgrid: drawing with Direct3D 9\n"), std::string::npos)
        << reference.err;
    // Outputs of every font and size, among them a tile-count name.
    ASSERT_GE(reference.files.size(), 4u * 3u * 2u);
    bool suffixed = false;
    for (const auto& [name, bytes] : reference.files) {
        suffixed = suffixed || name.find("_[") != std::string::npos;
    }
    EXPECT_TRUE(suffixed);

    // Unset and empty alike mean Direct3D 9, unannounced.
    const struct {
        const char* sub;
        const char* backend;
        const char* announced;
    } others[] = {
        {"unset", nullptr, nullptr},
        {"empty", "", nullptr},
        {"d3d7", "d3d7", "glyphgrid: drawing with Direct3D 7\n"},
        {"gl", "gl", "glyphgrid: drawing with OpenGL ("},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(std::string("GLYPHGRID_BACKEND ") + other.sub);
        const RunResult run =
            RunTool(folder, std::string("run-") + other.sub, settings, other.backend);
        EXPECT_EQ(run.status, reference.status) << run.err;
        if (other.announced) {
            EXPECT_NE(run.err.find(other.announced), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err.find("drawing with"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("GLYPHGRID_BACKEND"), std::string::npos) << run.err;
        }
        ASSERT_EQ(run.files.size(), reference.files.size());
        for (const auto& [name, bytes] : reference.files) {
            auto found = run.files.find(name);
            ASSERT_NE(found, run.files.end()) << name;
            EXPECT_TRUE(found->second == bytes) << name << " differs";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, BackEndRun, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BackEndChoice, UnknownBackEndIsWarnedAboutAndDirect3D9Draws) {
    glyphgrid::testing::TempFolder folder;
    const RunResult run = RunTool(folder, "x", "SIZE=12\r\n", "metal");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("glyphgrid: GLYPHGRID_BACKEND: unknown back end \"metal\" ignored; "
                           "the known back ends are d3d9, d3d7 and gl\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("glyphgrid: drawing with Direct3D 9\n"), std::string::npos) << run.err;
}

TEST(BackEndChoice, OpenGLWithoutAWorkingDriverFailsToOpenLikeAnyBackEnd) {
    glyphgrid::testing::TempFolder folder;
    // No EGL vendor library: EGL finds no display to draw on.
    const RunResult run =
        RunTool(folder, "x", "SIZE=12\r\n", "gl", "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("glyphgrid: OpenGL: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cannot be opened"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("drawing with"), std::string::npos) << run.err;
}

}  // namespace
