// End-to-end tests: the real executable runs in a temporary folder on Debian's fonts, and every
// pixel of the PNGs it writes, and every byte of its settings texts, is compared with a sheet
// computed here independently with FreeType called directly.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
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
    sheet.lit.assign(static_cast<size_t>(kSheetWidth) * kSheetHeight, 0);
    sheet.tileCount = 224;
    sheet.tileWidth = 8;
    sheet.tileHeight = 16;
    const auto& bitmap = glyphgrid::DefaultFontBitmap();
    for (int c = 32; c <= 255; ++c) {
        sheet.widths.push_back(c < 128 ? 8 : 0);
        if (c >= 128) continue;
        for (int r = 0; r < 16; ++r) {
            for (int k = 0; k < 8; ++k) {
                if (bitmap[r * 96 + (c - 32)] & (1 << k)) {
                    sheet.lit[static_cast<size_t>(r) * kSheetWidth + (c - 32) * 8 + k] = 1;
                }
            }
        }
    }
    sheet.text = SettingsText(sheet);
    return sheet;
}

std::string ReadFile(const fs::path& path) {
    return glyphgrid::testing::ReadFile(path.string());
}

// The FLEVEL field of the zlib stream in a PNG file's first IDAT chunk (0 fastest to 3
// maximum compression), or -1 when there is none.
int ZlibLevelOfPng(const fs::path& path) {
    const std::string png = ReadFile(path);
    size_t at = 8;  // after the signature
    while (at + 8 <= png.size()) {
        const auto byte = [&png](size_t i) { return static_cast<unsigned char>(png[i]); };
        const size_t length = (size_t{byte(at)} << 24) | (size_t{byte(at + 1)} << 16) |
                              (size_t{byte(at + 2)} << 8) | byte(at + 3);
        if (png.compare(at + 4, 4, "IDAT") == 0 && length >= 2) return byte(at + 9) >> 6;
        at += 12 + length;
    }
    return -1;
}

// Counts the lines of a text that contain a piece.
int LinesContaining(const std::string& text, const std::string& piece) {
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.substr(start, end - start).find(piece) != std::string::npos) ++count;
        start = end + 1;
    }
    return count;
}

// A temporary folder holding a copy of the executable, a settings file and a fonts folder.
class SheetRun : public ::testing::Test {
  protected:
    void SetUp() override { fs::copy_file(GLYPHGRID_EXE, dir_ / "glyphgrid"); }

    void Settings(const std::string& text) { std::ofstream(dir_ / "settings.ini") << text; }
    void AddFont(const std::string& source, const std::string& name) {
        fs::create_directories(dir_ / "fonts");
        fs::copy_file(source, dir_ / "fonts" / name);
    }

    // Runs the tool from another working folder, without a display.
    RunResult Run() { return glyphgrid::testing::RunToolIn(dir_); }

    void ExpectSheet(const fs::path& base, const ExpectedSheet& expected) {
        glyphgrid::testing::ExpectSheetFiles(base, expected);
    }

    glyphgrid::testing::TempFolder folder_;
    fs::path dir_ = folder_.Path();
};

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
    ASSERT_LT(expected.tileCount, 127);
    ASSERT_GT(expected.tileCount, 0);
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectSheet(dir_ / "output_80" / ("Mono_[" + std::to_string(expected.tileCount) + "]"),
                expected);
    EXPECT_FALSE(fs::exists(dir_ / "output_80" / "Mono_White.png"));
}

TEST_F(SheetRun, NothingFitsWhenTheLineIsTallerThanTheSheet) {
    Settings("SIZE=600\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    const ExpectedSheet expected = ComputeSheet(kDejaVuSans, 600);
    ASSERT_EQ(expected.tileCount, 0);
    ExpectSheet(dir_ / "output_600" / "Sans_[0]", expected);
    const std::string text = ReadFile(dir_ / "output_600" / "Sans_[0] - Settings.txt");
    EXPECT_TRUE(text.ends_with("Font Kerning Widths : \r\n")) << text;
}

TEST_F(SheetRun, BrokenFontIsDrawnWithTheBuiltInFont) {
    Settings("SIZE=16\n");
    fs::create_directories(dir_ / "fonts");
    std::ofstream(dir_ / "fonts" / "broken.ttf") << "not a font";
    fs::create_directories(dir_ / "fonts" / "folder.ttf");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("fonts/broken.ttf"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("fonts/folder.ttf"), std::string::npos) << run.err;
    const ExpectedSheet expected = BuiltInFontSheet();
    ExpectSheet(dir_ / "output_16" / "broken", expected);
    ExpectSheet(dir_ / "output_16" / "folder", expected);
}

TEST_F(SheetRun, DuplicateSizesRewriteTheSameFiles) {
    Settings("SIZE=12\nSIZE=20\nSIZE=12\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectSheet(dir_ / "output_12" / "Sans", ComputeSheet(kDejaVuSans, 12));
    ExpectSheet(dir_ / "output_20" / "Sans", ComputeSheet(kDejaVuSans, 20));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_ / "output_12")) ++files;
    EXPECT_EQ(files, 3u) << "no temporary or extra files are left behind";
}

TEST_F(SheetRun, SmallWindowLeavesTheRestOfTheSheetBlack) {
    Settings("WIDTH=800\nHEIGHT=300\nSIZE=24\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    const ExpectedSheet expected = ComputeSheet(kDejaVuSans, 24, 800, 300);
    ExpectSheet(dir_ / "output_24" / "Sans", expected);
}

TEST_F(SheetRun, NoFontsFolderMakesNothing) {
    Settings("SIZE=16\n");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "output_16"));
}

TEST_F(SheetRun, BlockedOutputFolderIsReportedAndTheRunGoesOn) {
    Settings("SIZE=16\nSIZE=12\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    std::ofstream(dir_ / "output_16") << "in the way";
    const RunResult run = Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("output_16/Sans_White.png"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("output_16/Sans - Settings.txt"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir_ / "output_16"), "in the way");
    ExpectSheet(dir_ / "output_12" / "Sans", ComputeSheet(kDejaVuSans, 12));
    // The summary counts only the sheet whose files were all written, and the three problems.
    EXPECT_NE(run.out.find("glyphgrid: 1 sheet written for 1 font, 3 problems, "),
              std::string::npos)
        << run.out;
}

TEST_F(SheetRun, FullDiskEndsTheRunWithTheWriteErrorAndKeepsEveryEarlierFile) {
    // Room for the three earlier files and about one page more: the settings text fits, the
    // images do not, so no file of the sheet may be replaced.
    Settings("SIZE=16\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    const fs::path out = dir_ / "output_16";
    fs::create_directories(out);
    if (std::system(
            ("mount -t tmpfs -o size=16k tmpfs '" + out.string() + "' 2>/dev/null").c_str())) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    }
    const std::vector<std::string> names = {"Sans - Settings.txt", "Sans_Aliased.png",
                                            "Sans_White.png"};
    for (const std::string& name : names) std::ofstream(out / name) << "earlier";
    const RunResult run = Run();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    std::vector<std::string> contents;
    for (const std::string& name : names) contents.push_back(ReadFile(out / name));
    std::system(("umount '" + out.string() + "'").c_str());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(LinesContaining(run.err, (out / "Sans_White.png").string() +
                                           ": cannot be written: No space left on device"),
              1)
        << run.err;
    EXPECT_NE(run.err.find("Error writing to stream"), std::string::npos) << run.err;
    EXPECT_EQ(left, names);
    EXPECT_EQ(contents, std::vector<std::string>(3, "earlier"));
}

TEST_F(SheetRun, ASheetThatFailsPartWayLeavesEveryEarlierFileOfItsName) {
    // DejaVu Sans at 40 px, smooth: the white sheet takes about 58 KB, the aliased one about
    // 83 KB. With files limited to 70 KiB the aliased one cannot be written, which ends the run;
    // the white one was complete by then, and is not put in place beside the earlier
    // aliased file.
    Settings("SIZE=40\nRENDER=SMOOTH\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    const fs::path out = dir_ / "output_40";
    fs::create_directories(out);
    const std::vector<std::string> names = {"Sans - Settings.txt", "Sans_Aliased.png",
                                            "Sans_White.png"};
    for (const std::string& name : names) std::ofstream(out / name) << "earlier";
    // Writing past the limit then fails with EFBIG instead of raising SIGXFSZ.
    const std::string command =
        "cd / && trap '' XFSZ && prlimit --fsize=71680 -- '" + (dir_ / "glyphgrid").string() +
        "' >'" + (dir_ / "stdout.log").string() + "' 2>'" + (dir_ / "stderr.log").string() + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 255);
    EXPECT_EQ(ReadFile(dir_ / "stderr.log"), "glyphgrid: " + (out / "Sans_Aliased.png").string() +
                                                 ": cannot be written: File too large\n"
                                                 "Error writing to stream\n");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, names);
    for (const std::string& name : names) EXPECT_EQ(ReadFile(out / name), "earlier") << name;
}

TEST_F(SheetRun, OutputNamesKeepTheFontNamesBytes) {
    Settings("SIZE=12\n");
    const std::string unicodeName = "S\xC3\xA4ns \xE2\x9C\x93";  // "Säns ✓"
    const std::string rawName = "raw\xFF\xFE";                   // not UTF-8
    AddFont(kDejaVuSans, unicodeName + ".ttf");
    AddFont(kDejaVuMono, rawName + ".ttf");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectSheet(dir_ / "output_12" / unicodeName, ComputeSheet(kDejaVuSans, 12));
    ExpectSheet(dir_ / "output_12" / rawName, ComputeSheet(kDejaVuMono, 12));
}

TEST_F(SheetRun, SeparatorInTheWorkingFolderAndFontNamesIsPartOfAPlainPath) {
    // "::" would make a url a stream-layer address; folder and file names are plain paths.
    dir_ = dir_ / "work::dir";
    fs::create_directories(dir_);
    fs::copy_file(GLYPHGRID_EXE, dir_ / "glyphgrid");
    Settings("SIZE=16\n");
    AddFont(kDejaVuSans, "a::b.ttf");
    AddFont(kDejaVuMono, "Mono.ttf");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectSheet(dir_ / "output_16" / "a::b", ComputeSheet(kDejaVuSans, 16));
    ExpectSheet(dir_ / "output_16" / "Mono", ComputeSheet(kDejaVuMono, 16));
}

TEST_F(SheetRun, DamagedFontsAreEachReportedOnceAndTheRunGoesOn) {
    Settings("SIZE=16\n");
    fs::create_directories(dir_ / "fonts");
    const std::string sans = ReadFile(kDejaVuSans);
    std::string damaged = sans;
    std::fill(damaged.begin() + 12, damaged.begin() + 400, '\xA5');  // the table directory
    const std::pair<std::string, std::string> bad[] = {
        {"empty.ttf", ""},
        {"text.ttf", "not a font at all"},
        {"header.ttf", sans.substr(0, 40)},
        {"tables.ttf", sans.substr(0, 600)},
        {"directory.ttf", damaged},
    };
    for (const auto& [name, bytes] : bad)
        glyphgrid::testing::WriteFile(dir_ / "fonts" / name, bytes);
    ASSERT_EQ(mkfifo((dir_ / "fonts" / "fifo.ttf").c_str(), 0600), 0);
    fs::create_directories(dir_ / "fonts" / "folder.ttf");
    AddFont(kDejaVuSans, "Sans.ttf");
    AddFont(kDejaVuMono, "x::Mono.ttf");

    const RunResult run = Run();
    EXPECT_EQ(run.status, 1) << run.err;
    std::vector<std::string> names = {"fifo.ttf", "folder.ttf"};
    for (const auto& entry : bad) names.push_back(entry.first);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), std::ssize(names)) << run.err;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LinesContaining(run.err, "fonts/" + name), 1) << run.err;
        ExpectSheet(dir_ / "output_16" / name.substr(0, name.size() - 4), BuiltInFontSheet());
    }
    ExpectSheet(dir_ / "output_16" / "Sans", ComputeSheet(kDejaVuSans, 16));
    ExpectSheet(dir_ / "output_16" / "x::Mono", ComputeSheet(kDejaVuMono, 16));
}

TEST_F(SheetRun, LineHeightDividingTheSheetLeavesTheLastRowOut) {
    // DejaVu Sans at 55 px has a line height of 64: 8 rows would end exactly at 512, so only
    // 7 rows of 18 cells are used.
    Settings("SIZE=55\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    const ExpectedSheet expected = ComputeSheet(kDejaVuSans, 55);
    ASSERT_EQ(expected.tileHeight, 64);
    ASSERT_EQ(kSheetWidth / expected.tileWidth, 18);
    ASSERT_EQ(expected.tileCount, 126);
    ASSERT_EQ(expected.widths.size(), 126u);
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectSheet(dir_ / "output_55" / "Sans_[126]", expected);
    EXPECT_FALSE(fs::exists(dir_ / "output_55" / "Sans_White.png"));
}

TEST_F(SheetRun, TileCountSuffixStartsBelow127Tiles) {
    // The built-in font's 8 x 16 cells in one row (a second would end exactly at 32): the
    // sheet's width gives the tile count.
    struct Case {
        int sheetWidth;
        int tiles;
        const char* base;
        const char* notBase;
    };
    fs::create_directories(dir_ / "fonts");
    std::ofstream(dir_ / "fonts" / "Broken.ttf") << "not a font";
    for (const Case& c :
         {Case{1016, 127, "Broken", "Broken_[127]"}, Case{1008, 126, "Broken_[126]", "Broken"}}) {
        SCOPED_TRACE(c.sheetWidth);
        fs::remove_all(dir_ / "output_16");
        Settings("SIZE=16\nSHEET WIDTH=" + std::to_string(c.sheetWidth) + "\nSHEET HEIGHT=32\n");
        const RunResult run = Run();
        EXPECT_EQ(run.status, 1) << "the broken font is a problem\n" << run.err;
        const fs::path base = dir_ / "output_16" / c.base;
        EXPECT_NE(
            run.out.find(base.string() + ": " + std::to_string(c.tiles) + " tiles of 8 x 16; " +
                         std::to_string(224 - c.tiles) + " characters did not fit\n"),
            std::string::npos)
            << run.out;
        EXPECT_TRUE(ReadFile(base.string() + " - Settings.txt")
                        .starts_with("Font Tiles : 32 to " + std::to_string(c.tiles) + "\r\n"));
        Image white;
        ASSERT_TRUE(ReadPng(base.string() + "_White.png", white));
        EXPECT_EQ(white.width, c.sheetWidth);
        EXPECT_EQ(white.height, 32);
        EXPECT_TRUE(fs::exists(base.string() + "_Aliased.png"));
        for (const char* ending : {"_White.png", "_Aliased.png", " - Settings.txt"}) {
            EXPECT_FALSE(fs::exists(dir_ / "output_16" / (std::string(c.notBase) + ending)));
        }
    }
}

TEST_F(SheetRun, SheetsAreCompressedAtZlibLevelFive) {
    // zlib records levels 2 to 5 as FLEVEL 1; its default level 6 would be 2, 9 would be 3.
    Settings("SIZE=16\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ZlibLevelOfPng(dir_ / "output_16" / "Sans_White.png"), 1);
    EXPECT_EQ(ZlibLevelOfPng(dir_ / "output_16" / "Sans_Aliased.png"), 1);
}

TEST_F(SheetRun, FontNameStartingWithABackslashIsNotUsed) {
    // Read as a separator, "\\Sans.ttf" would name fonts//Sans.ttf and overwrite Sans's sheet.
    Settings("SIZE=16\n");
    AddFont(kDejaVuMono, "\\Sans.ttf");
    AddFont(kDejaVuSans, "Sans.ttf");
    const RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LinesContaining(run.err, "fonts/\\Sans.ttf"), 1) << run.err;
    ExpectSheet(dir_ / "output_16" / "Sans", ComputeSheet(kDejaVuSans, 16));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_ / "output_16")) ++files;
    EXPECT_EQ(files, 3u);
}

TEST_F(SheetRun, AFolderInThePlaceOfAnOutputKeepsTheWholeSheetOut) {
    // The white image would be renamed first; that the aliased one cannot replace a folder is
    // known before, so the earlier white image and text stay beside it.
    Settings("SIZE=16\nSIZE=12\n");
    AddFont(kDejaVuSans, "Sans.ttf");
    const fs::path out = dir_ / "output_16";
    fs::create_directories(out / "Sans_Aliased.png");
    std::ofstream(out / "Sans_White.png") << "earlier";
    std::ofstream(out / "Sans - Settings.txt") << "earlier";
    const RunResult run = Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "glyphgrid: " + (out / "Sans_Aliased.png").string() +
                           ": cannot be written: Is a directory\n");
    EXPECT_TRUE(fs::is_directory(out / "Sans_Aliased.png"));
    EXPECT_EQ(ReadFile(out / "Sans_White.png"), "earlier");
    EXPECT_EQ(ReadFile(out / "Sans - Settings.txt"), "earlier");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++files;
    EXPECT_EQ(files, 3u) << "no temporary file is left";
    ExpectSheet(dir_ / "output_12" / "Sans", ComputeSheet(kDejaVuSans, 12));
}

TEST_F(SheetRun, OutputNamesTooLongForTheFolderAreReportedBeforeAnyRename) {
    // With a 244-byte font name "<name>_White.png" has 254 bytes, but "<name>_Aliased.png" and
    // "<name> - Settings.txt" are over the 255 a name may have: the white image alone must not
    // replace the earlier one.
    Settings("SIZE=16\nSIZE=12\n");
    const std::string name(244, 'n');
    AddFont(kDejaVuSans, name + ".ttf");
    const fs::path out = dir_ / "output_16";
    fs::create_directories(out);
    std::ofstream(out / (name + "_White.png")) << "earlier";
    const RunResult run = Run();
    EXPECT_EQ(run.status, 1);
    for (const std::string size : {"16", "12"}) {
        const std::string base = (dir_ / ("output_" + size) / name).string();
        EXPECT_EQ(LinesContaining(run.err, base + "_White.png"), 0) << run.err;
        for (const char* ending : {"_Aliased.png", " - Settings.txt"}) {
            EXPECT_EQ(
                LinesContaining(run.err, base + ending + ": cannot be written: File name too long"),
                1)
                << ending << run.err;
        }
    }
    EXPECT_EQ(ReadFile(out / (name + "_White.png")), "earlier");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left";
    EXPECT_TRUE(fs::is_empty(dir_ / "output_12"));
}

TEST_F(SheetRun, EnormousGlyphsAreRasterisedOnlyAsFarAsTheBackBufferReaches) {
    // 16 units per em with capitals thousands of units tall: at 16 px each is about
    // 1800 x 3000 pixels, at 40 px 4500 x 7500, at 200 px beyond what FreeType renders.
    // Whole, their pixmaps and textures took gigabytes; only what can land on the 1024 x 512
    // back buffer is drawn, and those pixels are FreeType's own.
    const std::string font =
        std::string(GLYPHGRID_SOURCE_DIR) + "/tests/data/fonts/huge_glyphs.ttf";
    Settings("SIZE=16\nSIZE=40\nSIZE=200\n");
    AddFont(font, "Huge.ttf");
    // A sanitized tool keeps freed memory aside for a while; a small quarantine lets its
    // resident size show what the tool itself holds.
    const RunResult run =
        glyphgrid::testing::RunToolIn(dir_, "ASAN_OPTIONS=\"$ASAN_OPTIONS:quarantine_size_mb=4\"");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("D3DERR"), std::string::npos) << run.out;
    for (const int size : {16, 40}) {
        const ExpectedSheet expected = ComputeSheet(font, size);
        ASSERT_EQ(expected.tileCount, 224);
        ExpectSheet(dir_ / ("output_" + std::to_string(size)) / "Huge", expected);
    }
    const ExpectedSheet at200 = ComputeSheet(font, 200);
    ExpectSheet(dir_ / "output_200" / ("Huge_[" + std::to_string(at200.tileCount) + "]"), at200);
    // The largest resident size of any process this test waited for (the tool among them):
    // one glyph's pixmap and texture at a time, each no larger than the back buffer's, where
    // every glyph kept its own took over 300 MB.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's own shadow memory and quarantine count too
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "kilobytes";
#endif
}

TEST_F(SheetRun, AFontThatRunsOutOfMemoryLosesOnlyItsOwnSheets) {
    // Every allocation from 256 KiB up to (not including) the size of DejaVu Sans's file fails
    // in this run, as where memory runs out: DejaVu Sans never asks for one at these sizes (its
    // largest blocks are its file and the 2 MiB sheets), the enormous glyphs' visible blocks of
    // about 1000 x 500 pixels do.
    const std::string font =
        std::string(GLYPHGRID_SOURCE_DIR) + "/tests/data/fonts/huge_glyphs.ttf";
    Settings("SIZE=16\nSIZE=40\n");
    AddFont(font, "Huge.ttf");
    AddFont(kDejaVuSans, "Sans.ttf");
    // The tool's own operator new (a linked-in C++ runtime) cannot be replaced by a preloaded
    // one; the same program with the shared runtime can.
    fs::copy_file(GLYPHGRID_SHARED_CXX_RUNTIME_EXE, dir_ / "glyphgrid",
                  fs::copy_options::overwrite_existing);
    const std::string below = std::to_string(fs::file_size(kDejaVuSans));
    const RunResult run = glyphgrid::testing::RunToolIn(
        dir_, "LD_PRELOAD='" GLYPHGRID_FAIL_LARGE_NEW
              "' GLYPHGRID_TEST_FAIL_NEW_FROM=262144 GLYPHGRID_TEST_FAIL_NEW_BELOW=" +
                  below +
                  // A sanitized tool wants its runtime first among the preloaded libraries.
                  " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\"");
    EXPECT_EQ(run.status, 1) << run.err;
    // One line per lost sheet, naming the font: the run went on after the first.
    EXPECT_EQ(LinesContaining(run.err, "Huge.ttf: runs out of memory at size 16; no sheet written"),
              1)
        << run.err;
    EXPECT_EQ(LinesContaining(run.err, "Huge.ttf: runs out of memory at size 40; no sheet written"),
              1)
        << run.err;
    EXPECT_EQ(LinesContaining(run.err, "glyphgrid: "), 2) << run.err;
    for (const int size : {16, 40}) {
        const fs::path out = dir_ / ("output_" + std::to_string(size));
        ExpectSheet(out / "Sans", ComputeSheet(kDejaVuSans, size));
        // The lost sheet left no file, whole or temporary.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(out)) names.insert(entry.path().filename());
        EXPECT_EQ(names, (std::set<std::string>{"Sans - Settings.txt", "Sans_Aliased.png",
                                                "Sans_White.png"}));
    }
}

}  // namespace
