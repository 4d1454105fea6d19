// End-to-end tests of the sheet options' defaults: explicit defaults change no byte, the built-in
// font gets a descriptor too, unusable values warn and keep the defaults, and a descriptor that
// cannot be written is reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/bmfont_records.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using glyphgrid::testing::Image;
using glyphgrid::testing::ReadFile;
using glyphgrid::testing::ReadPng;
using glyphgrid::testing::RunResult;
using glyphgrid::testing::RunToolIn;

using glyphgrid::testing::kDejaVuSans;

using glyphgrid::testing::BmfontRecord;
using glyphgrid::testing::Only;
using glyphgrid::testing::ParseBmfontText;

// Lays out a folder as the tool expects beside it: the executable, settings.ini and a fonts
// folder holding DejaVu Sans as Sans.ttf.
void LayOutTool(const fs::path& dir, const std::string& settings) {
    fs::copy_file(GLYPHGRID_EXE, dir / "glyphgrid");
    fs::create_directories(dir / "fonts");
    fs::copy_file(kDejaVuSans, dir / "fonts" / "Sans.ttf");
    std::ofstream(dir / "settings.ini") << settings;
}

// A settings file without the keys, and one that gives each key its default value, make the
// same bytes: the keys are opt-in.
TEST(SheetOptionsDefaults, ExplicitDefaultsChangeNoByte) {
    std::map<std::string, std::string> outputs[2];
    const char* settings[2] = {
        "SIZE=16\nSIZE=40\n",
        "SIZE=16\nSIZE=40\nBMFONT=0\nCODEPAGE=ISO-8859-1\nRENDER=THRESHOLD\nSHEET WIDTH=1024\n"
        "SHEET HEIGHT=512\n"};
    for (int i = 0; i < 2; ++i) {
        glyphgrid::testing::TempFolder folder;
        LayOutTool(folder.Path(), settings[i]);
        const RunResult run = RunToolIn(folder.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) {
            const std::string rel = fs::relative(entry.path(), folder.Path()).string();
            if (rel.rfind("output_", 0) == 0 && entry.is_regular_file()) {
                outputs[i][rel] = ReadFile(entry.path().string());
            }
        }
    }
    EXPECT_EQ(outputs[0].size(), 6u);
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

// The built-in font stands in for a font that cannot be loaded; its descriptor has no face
// name and no kerning, and its 96 characters' boxes lie in their 8 x 16 cells.
TEST(SheetOptionsDefaults, BuiltInFontGetsADescriptorToo) {
    glyphgrid::testing::TempFolder folder;
    LayOutTool(folder.Path(), "SIZE=16\nBMFONT=TEXT\n");
    fs::remove(folder.Path() / "fonts" / "Sans.ttf");
    std::ofstream(folder.Path() / "fonts" / "broken.ttf") << "not a font";
    const RunResult run = RunToolIn(folder.Path());
    EXPECT_EQ(run.status, 1);
    const std::vector<BmfontRecord> records =
        ParseBmfontText(ReadFile((folder.Path() / "output_16" / "broken.fnt").string()));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].fields.at("face"), "");
    EXPECT_EQ(records[1].Int("lineHeight"), 16);
    const std::vector<BmfontRecord> chars = Only(records, "char");
    ASSERT_EQ(chars.size(), 96u);
    for (size_t i = 0; i < chars.size(); ++i) {
        const BmfontRecord& r = chars[i];
        EXPECT_EQ(r.Int("id"), static_cast<int>(32 + i));
        EXPECT_EQ(r.Int("xadvance"), 8);
        EXPECT_GE(r.Int("xoffset"), 0);
        EXPECT_LE(r.Int("xoffset") + r.Int("width"), 8);
        EXPECT_LE(r.Int("yoffset") + r.Int("height"), 16);
        EXPECT_EQ(r.Int("x"), static_cast<int>(8 * i) + r.Int("xoffset"));
    }
    EXPECT_TRUE(Only(records, "kerning").empty());
}

// Unusable values are warned about with their line, and the run makes the default sheet
// with exit status 0.
TEST(SheetOptionsDefaults, UnusableValuesWarnAndKeepTheDefaults) {
    glyphgrid::testing::TempFolder folder;
    LayOutTool(folder.Path(), "SIZE=16\nCODEPAGE=KLINGON\nRENDER=LCD\nSHEET WIDTH=9\n");
    const RunResult run = RunToolIn(folder.Path());
    EXPECT_EQ(run.status, 0);
    const std::string settings = (fs::canonical(folder.Path()) / "settings.ini").string();
    EXPECT_EQ(run.err,
              "glyphgrid: " + settings +
                  ":2: unknown code page \"KLINGON\"; using ISO-8859-1\n"
                  "glyphgrid: " +
                  settings +
                  ":3: RENDER=LCD is not THRESHOLD, MONO, SMOOTH, SDF, MSDF or MTSDF; using "
                  "THRESHOLD\n"
                  "glyphgrid: " +
                  settings + ":4: SHEET WIDTH=9 is outside 32 to 8192; using 32\n");
    std::vector<fs::path> images;
    for (const auto& entry : fs::directory_iterator(folder.Path() / "output_16")) {
        if (entry.path().string().ends_with("_White.png")) images.push_back(entry.path());
    }
    ASSERT_EQ(images.size(), 1u);
    Image white;
    ASSERT_TRUE(ReadPng(images[0], white));
    EXPECT_EQ(white.width, 32) << "the clamped width";
    EXPECT_EQ(white.height, 512);
}

// A descriptor that cannot be written is reported by name, and the run ends with status 1;
// the sheet's images are not put in place without it.
TEST(SheetOptionsDefaults, UnwritableDescriptorIsReported) {
    glyphgrid::testing::TempFolder folder;
    LayOutTool(folder.Path(), "SIZE=16\nBMFONT=TEXT\n");
    fs::create_directories(folder.Path() / "output_16" / "Sans.fnt" / "in the way");
    const RunResult run = RunToolIn(folder.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "glyphgrid: " + (folder.Path() / "output_16" / "Sans.fnt").string() +
                           ": cannot be written: Is a directory\n");
    EXPECT_TRUE(fs::is_directory(folder.Path() / "output_16" / "Sans.fnt" / "in the way"));
    EXPECT_FALSE(fs::exists(folder.Path() / "output_16" / "Sans_White.png"));
    EXPECT_FALSE(fs::exists(folder.Path() / "output_16" / "Sans_Aliased.png"));
}

}  // namespace
