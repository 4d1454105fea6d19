// End-to-end tests: the real executable runs in a temporary folder on Debian's fonts, and every
// pixel of the PNGs it writes, and every byte of its settings texts, is compared with a sheet
// computed here independently with FreeType called directly.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "font/default_font_bitmap.h"
#include "support/reference_sheet.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace glyphgrid::testing;

// The sheet of a font that cannot be loaded: the built-in font's 8 x 16 cells for the codes 32
// to 127 in the first row, and 128 empty cells of width 0 after them.
ExpectedSheet BuiltInFontSheet() {
    ExpectedSheet sheet;
    // The whole sheet starts unlit, so every pixel outside the 96 drawn cells stays 0.
    sheet.lit.assign(static_cast<size_t>(kSheetWidth) * kSheetHeight, 0);
    // 224 cells cover the codes 32 to 255.
    sheet.tileCount = 224;
    sheet.tileWidth = 8;
    sheet.tileHeight = 16;
    const auto& bitmap = glyphgrid::DefaultFontBitmap();
    for (int c = 32; c <= 255; ++c) {
        sheet.widths.push_back(c < 128 ? 8 : 0);
        if (c >= 128) continue;
        for (int r = 0; r < 16; ++r) {
            for (int k = 0; k < 8; ++k) {
                // The bitmap is stored row by row with 96 bytes per row, one per code from 32 to
                // 127, and bit k is column k of the cell. For code 65, row 3, the byte is at 3 *
                // 96 + 33 = 321.
                if (bitmap[r * 96 + (c - 32)] & (1 << k)) {
                    // The pixel column is the cell start plus the bit: code 33 with k = 2 lands at
                    // x = 1 * 8 + 2 = 10 of row r.
                    sheet.lit[static_cast<size_t>(r) * kSheetWidth + (c - 32) * 8 + k] = 1;
                }
            }
        }
    }
    // The settings text is built from the widths with the same helper the reference sheets use, so
    // it must come after the loop.
    sheet.text = SettingsText(sheet);
    return sheet;
}

std::string ReadFile(const fs::path& path) {
    return glyphgrid::testing::ReadFile(path.string());
}

// A temporary folder holding a copy of the executable, a settings file and a fonts folder.
class SheetRun : public ::testing::Test {
  protected:
    // Each test runs its own copy of the executable. The settings file, the fonts folder and the
    // expected output folders all sit next to this copy.
    void SetUp() override { fs::copy_file(GLYPHGRID_EXE, dir_ / "glyphgrid"); }

    // The temporary stream closes at the end of the statement, so the file is complete before Run
    // is called.
    void Settings(const std::string& text) { std::ofstream(dir_ / "settings.ini") << text; }
    // create_directories makes repeated calls work, but copy_file throws if a font of the same
    // name was already added.
    void AddFont(const std::string& source, const std::string& name) {
        fs::create_directories(dir_ / "fonts");
        fs::copy_file(source, dir_ / "fonts" / name);
    }

    // Runs the tool from another working folder, without a display.
    RunResult Run() { return glyphgrid::testing::RunToolIn(dir_); }

    void ExpectSheet(const fs::path& base, const ExpectedSheet& expected) {
        glyphgrid::testing::ExpectSheetFiles(base, expected);
    }

    // folder_ is declared before dir_, so it is constructed first and dir_ can read its path;
    // swapping them would read an unbuilt object.
    glyphgrid::testing::TempFolder folder_;
    const fs::path dir_ = folder_.Path();
};

// Output names come from the font file name without its extension, whether it is written ".ttf" or
// ".TTF". Each sheet must also appear as a progress line on stdout.
TEST_F(SheetRun, AllCharactersFitAtSmallSizes) {
    Settings("SIZE=16\nSIZE=12\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    AddFont(kLiberationSerif, "Serif.TTF");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto& [file, source] :
         {std::pair{"Sans", kDejaVuSans}, {"Serif", kLiberationSerif}}) {
        for (int size : {16, 12}) {
            const ExpectedSheet expected = ComputeSheet(source, size);
            // All 224 codes fit at these sizes; the plain, unsuffixed names below rely on this.
            ASSERT_EQ(expected.tileCount, 224);
            const fs::path base = dir_ / ("output_" + std::to_string(size)) / file;
            ExpectSheet(base, expected);
            const std::string progress = ProgressLine(base.string(), expected);
            EXPECT_NE(run.out.find(progress), std::string::npos) << progress << run.out;
        }
    }
}

TEST_F(SheetRun, LargeSizeGetsTheTileCountSuffix) {
    Settings("SIZE=80\n");
    AddFont(kDejaVuMono, "Mono.ttf");
    const ExpectedSheet expected = ComputeSheet(kDejaVuMono, 80);
    // The bounds make sure some glyphs fit and others do not, which is the case that adds the
    // "_[N]" suffix.
    ASSERT_LT(expected.tileCount, 127);
    ASSERT_GT(expected.tileCount, 0);
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectSheet(dir_ / "output_80" / ("Mono_[" + std::to_string(expected.tileCount) + "]"),
                expected);
    // A sheet with the suffix is written instead of the plain name, not beside it.
    EXPECT_FALSE(fs::exists(dir_ / "output_80" / "Mono_White.png"));
}

TEST_F(SheetRun, NothingFitsWhenTheLineIsTallerThanTheSheet) {
    // At 600 one line of glyphs is taller than the sheet, so no tile fits and the suffix reads
    // "[0]".
    Settings("SIZE=600\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    const ExpectedSheet expected = ComputeSheet(kDejaVuSans, 600);
    ASSERT_EQ(expected.tileCount, 0);
    ExpectSheet(dir_ / "output_600" / "Sans_[0]", expected);
    const std::string text = ReadFile(dir_ / "output_600" / "Sans_[0] - Settings.txt");
    // With no tiles the widths list is empty, and the text still ends in CRLF.
    EXPECT_TRUE(text.ends_with("Font Kerning Widths : \r\n")) << text;
}

TEST_F(SheetRun, BrokenFontIsDrawnWithTheBuiltInFont) {
    Settings("SIZE=16\n");
    fs::create_directories(dir_ / "fonts");
    // Two unloadable inputs are set up: a text file and a folder, both ending in ".ttf".
    std::ofstream(dir_ / "fonts" / "broken.ttf") << "not a font";
    fs::create_directories(dir_ / "fonts" / "folder.ttf");
    const RunResult run = Run();
    // Exit status 1 reports the load errors, yet each input still gets a sheet drawn with the
    // built-in font.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("fonts/broken.ttf"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("fonts/folder.ttf"), std::string::npos) << run.err;
    const ExpectedSheet expected = BuiltInFontSheet();
    ExpectSheet(dir_ / "output_16" / "broken", expected);
    ExpectSheet(dir_ / "output_16" / "folder", expected);
}

TEST_F(SheetRun, DuplicateSizesRewriteTheSameFiles) {
    // SIZE=12 is given twice, so the second pass writes over the files of the first.
    Settings("SIZE=12\nSIZE=20\nSIZE=12\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectSheet(dir_ / "output_12" / "Sans", ComputeSheet(kDejaVuSans, 12));
    ExpectSheet(dir_ / "output_20" / "Sans", ComputeSheet(kDejaVuSans, 20));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_ / "output_12")) ++files;
    // Any leftover from the repeated pass would raise this count of three.
    EXPECT_EQ(files, 3u) << "no temporary or extra files are left behind";
}

TEST_F(SheetRun, SmallWindowLeavesTheRestOfTheSheetBlack) {
    Settings("WIDTH=800\nHEIGHT=300\nSIZE=24\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    // The reference uses the same 800 x 300 window; the sheet area outside it is expected black.
    const ExpectedSheet expected = ComputeSheet(kDejaVuSans, 24, 800, 300);
    ExpectSheet(dir_ / "output_24" / "Sans", expected);
}

// Without a fonts folder the run succeeds and creates no output folder at all.
TEST_F(SheetRun, NoFontsFolderMakesNothing) {
    Settings("SIZE=16\n");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "output_16"));
}

TEST_F(SheetRun, BlockedOutputFolderIsReportedAndTheRunGoesOn) {
    Settings("SIZE=16\nSIZE=12\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    // A plain file takes the name of the output folder, so both files for size 16 fail to write.
    std::ofstream(dir_ / "output_16") << "in the way";
    const RunResult run = Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("output_16/Sans_White.png"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("output_16/Sans - Settings.txt"), std::string::npos) << run.err;
    // The blocking file is left untouched, and size 12 is still produced after the failure.
    EXPECT_EQ(ReadFile(dir_ / "output_16"), "in the way");
    ExpectSheet(dir_ / "output_12" / "Sans", ComputeSheet(kDejaVuSans, 12));
}

TEST_F(SheetRun, FullDiskEndsTheRunWithTheWriteErrorAndLeavesNoPartialFile) {
    Settings("SIZE=16\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    const fs::path out = dir_ / "output_16";
    fs::create_directories(out);
    // The 8 KiB tmpfs mounted over the output folder fills up during the write; mounting needs
    // root, so the test is skipped otherwise.
    if (std::system(
            ("mount -t tmpfs -o size=8k tmpfs '" + out.string() + "' 2>/dev/null").c_str())) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    }
    // This file exists before the run, so the check can tell whether a failed write replaced or
    // truncated it.
    std::ofstream(out / "Sans_White.png") << "earlier";
    const RunResult run = Run();
    std::vector<std::string> left;
    // The listing and the read happen before unmounting, because afterwards the folder shows the
    // empty directory beneath the mount.
    for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename());
    const std::string earlier = ReadFile(out / "Sans_White.png");
    std::system(("umount '" + out.string() + "'").c_str());
    // A failed write ends the whole run with status 255; the only file left is the earlier one,
    // unchanged.
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.err.find("Error writing to stream"), std::string::npos) << run.err;
    EXPECT_EQ(left, std::vector<std::string>{"Sans_White.png"});
    EXPECT_EQ(earlier, "earlier");
}

TEST_F(SheetRun, OutputNamesKeepTheFontNamesBytes) {
    Settings("SIZE=12\n");
    // The folder and file names must keep the font name byte for byte, both for valid UTF-8 and
    // for bytes that are not UTF-8.
    const std::string unicodeName = "S\xC3\xA4ns \xE2\x9C\x93";  // "Säns ✓"
    const std::string rawName = "raw\xFF\xFE";                   // not UTF-8
    AddFont(kDejaVuSans, unicodeName + ".ttf");
    AddFont(kDejaVuMono, rawName + ".ttf");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectSheet(dir_ / "output_12" / unicodeName, ComputeSheet(kDejaVuSans, 12));
    ExpectSheet(dir_ / "output_12" / rawName, ComputeSheet(kDejaVuMono, 12));
}

}  // namespace
