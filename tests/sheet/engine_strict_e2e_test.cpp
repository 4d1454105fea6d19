// End-to-end runs of the engine layouts that fall short of what was asked (strict and not),
// and the preview of an engine layout drawn where the descriptor puts each glyph.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/bmfont_compose.h"
#include "support/bmfont_records.h"
#include "support/reference_sheet.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace glyphgrid::testing;

const std::string kSerifItalic = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf";

// A run that leaves characters out, or not; strictness turns the shortfall into status 1.
struct StrictCase {
    const char* name;
    std::string font;
    int size;
    std::string settings;
    std::string shortfall;      // a piece of the stderr line; empty: nothing is left out
    std::string progress = "";  // a piece of the progress line every run prints
    bool grid = false;          // a grid sheet: only a strict run tells of the shortfall on stderr
};

void PrintTo(const StrictCase& c, std::ostream* out) {
    *out << c.name;
}

class StrictRun : public ::testing::TestWithParam<StrictCase> {};

// The same run three times: as it is, with STRICT=1 and with --strict. The shortfall of an
// engine layout is told on standard error alike in all three, that of a grid sheet by the
// strict runs only (a plain one keeps the classic messages); only a strict run ends with
// status 1 for it.
TEST_P(StrictRun, ShortfallsFailOnlyStrictRuns) {
    const StrictCase& c = GetParam();
    RunResult results[3];
    for (int way = 0; way < 3; ++way) {
        TempFolder folder;
        fs::copy_file(GLYPHGRID_EXE, folder.Path() / "glyphgrid");
        fs::create_directories(folder.Path() / "fonts");
        fs::copy_file(c.font, folder.Path() / "fonts" / "Face.ttf");
        WriteFile(folder / "settings.ini", "SIZE=" + std::to_string(c.size) + "\n" + c.settings +
                                               (way == 1 ? "STRICT=1\n" : ""));
        results[way] = RunToolIn(folder.Path(), "", way == 2 ? "--strict" : "");
        // Each run has a folder of its own; its messages are compared without it.
        std::string& err = results[way].err;
        const std::string path = folder.Path().string();
        for (size_t at = err.find(path); at != std::string::npos; at = err.find(path, at)) {
            err.replace(at, path.size(), "<folder>");
        }
        // The outputs are written all the same.
        EXPECT_TRUE(
            fs::exists(folder.Path() / ("output_" + std::to_string(c.size)) / "Face_White.png"))
            << way;
    }
    const bool short_ = !c.shortfall.empty();
    EXPECT_EQ(results[0].status, 0) << results[0].err;
    EXPECT_EQ(results[1].status, short_ ? 1 : 0) << results[1].err;
    EXPECT_EQ(results[2].status, short_ ? 1 : 0) << results[2].err;
    const std::string& told = results[c.grid ? 1 : 0].err;
    EXPECT_EQ(results[1].err, told);
    EXPECT_EQ(results[2].err, told);
    if (c.grid) {
        EXPECT_EQ(results[0].err, "");
    }
    if (short_) {
        EXPECT_NE(told.find(c.shortfall), std::string::npos) << told;
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    } else {
        EXPECT_EQ(told, "");
    }
    for (const RunResult& result : results) {
        EXPECT_NE(result.out.find(c.progress), std::string::npos) << result.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictRun,
    ::testing::Values(
        StrictCase{"PageCap", kDejaVuSans, 16,
                   "LAYOUT=PACK\nSHEET WIDTH=64\nSHEET HEIGHT=64\nPAGES=1\n",
                   "not fit on 1 page (PAGES) at size 16; left out: "},
        StrictCase{"TooLargeForAPage", kDejaVuSans, 48,
                   "LAYOUT=PACK\nSHEET WIDTH=32\nSHEET HEIGHT=32\nCHARS=0x2E,0x57\n",
                   "1 character does not fit on a 32 x 32 page at size 48; left out: "},
        // The progress line counts what is left out.
        StrictCase{"TooLargeForAPageOfThree", kDejaVuSans, 48,
                   "LAYOUT=PACK\nSHEET WIDTH=32\nSHEET HEIGHT=32\nCHARS=0x2C,0x2E,0x57\n",
                   "1 character does not fit on a 32 x 32 page at size 48; left out: U+0057 W\n",
                   ": 2 characters on 1 page of 32 x 32; 1 left out\n"},
        // Two tiles of a 32 x 32 sheet for three characters: the third is left out.
        StrictCase{"GridOneCharacterLeftOut", kDejaVuSans, 16,
                   "SHEET WIDTH=32\nSHEET HEIGHT=32\nCHARS=0x41-0x43\n",
                   "1 of the characters does not fit on the 32 x 32 sheet at size 16\n",
                   "; 1 character did not fit\n", true},
        StrictCase{"FitTooLargeForAPage", kDejaVuSans, 48,
                   "LAYOUT=FIT\nSHEET WIDTH=32\nSHEET HEIGHT=32\nCHARS=0x2E,0x57\n",
                   "1 character does not fit on a 32 x 32 page at size 48; left out: "},
        StrictCase{"MissingCharacter", kDejaVuSans, 16, "LAYOUT=FIT\nCHARS=0x41,0x4E00\n",
                   "lacks 1 of the 2 asked-for characters at size 16"},
        StrictCase{"NothingLeftOut", kDejaVuSans, 16, "LAYOUT=PACK\nCHARS=0x41-0x5A\n", ""}),
    [](const ::testing::TestParamInfo<StrictCase>& info) { return std::string(info.param.name); });

// A grid sheet whose tiles cut some glyphs' ink: a strict run names them and fails; a plain run
// keeps its status 0 and tells of them only in its progress line, as grid runs always did.
TEST(StrictGrid, CutInkFailsAStrictRun) {
    const ExpectedSheet sheet = ComputeSheet(kSerifItalic, 16);
    ASSERT_FALSE(sheet.overhanging.empty()) << "the italic's ink reaches outside some tiles";
    for (const char* strict : {"", "STRICT=1\n"}) {
        TempFolder folder;
        fs::copy_file(GLYPHGRID_EXE, folder.Path() / "glyphgrid");
        fs::create_directories(folder.Path() / "fonts");
        fs::copy_file(kSerifItalic, folder.Path() / "fonts" / "Face.ttf");
        WriteFile(folder / "settings.ini", std::string("SIZE=16\n") + strict);
        const RunResult run = RunToolIn(folder.Path());
        EXPECT_NE(
            run.out.find(ProgressLine((folder.Path() / "output_16" / "Face").string(), sheet)),
            std::string::npos)
            << run.out;
        if (*strict == '\0') {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(std::to_string(sheet.overhanging.size()) +
                                   " glyphs are cut by their tiles at size 16: "),
                      std::string::npos)
                << run.err;
        }
    }
}

// The preview draws the text from the pages where the descriptor puts each box: the coverage
// of the boxes blended over one another darkens the paper towards the ink, and the line's
// baseline is drawn at the descriptor's base.
TEST(EnginePreview, DrawsEachGlyphWhereTheDescriptorPutsIt) {
    const std::string text = "Hello, W\xC3\xB6rld! AVA Ty";  // Hello, Wörld! AVA Ty
    TempFolder folder;
    LayOutFace(folder.Path(), kDejaVuSans,
               "SIZE=20\nRENDER=SMOOTH\nLAYOUT=PACK\nSHEET WIDTH=128\nSHEET HEIGHT=128\n"
               "PADDING=1\nSPACING=1\nPREVIEW=" +
                   text + "\n");
    const RunResult run = RunToolIn(folder.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path out = folder.Path() / "output_20";
    FntFont font;
    std::string error;
    ASSERT_TRUE(ParseFntText(ReadFile((out / "Face.fnt").string()), font, error)) << error;
    EXPECT_GT(font.pageFiles.size(), 1u);
    std::map<int, Image> pages;
    for (const auto& [id, file] : font.pageFiles) ASSERT_TRUE(ReadPng(out / file, pages[id]));
    Image preview;
    ASSERT_TRUE(ReadPng(out / "Face_Preview.png", preview));

    constexpr int kMargin = 8, kPaper = 248, kInk = 24, kBaseline = 208;
    const Extent ink = InkExtent(font, text);
    ASSERT_GT(ink.right, ink.left);
    EXPECT_GE(preview.width, ink.right + 2 * kMargin);
    EXPECT_GE(preview.height, font.lineHeight + 2 * kMargin);
    ASSERT_LT(preview.width, 1024) << "one line, not wrapped";

    // The coverage the boxes leave, each blended "over" what is there.
    std::vector<int> cover(static_cast<size_t>(preview.width) * preview.height, 0);
    int boxes = 0;
    for (const PlacedBox& b : LayOut(font, text)) {
        const Image& page = pages.at(b.glyph->page);
        boxes += b.glyph->width > 0 ? 1 : 0;
        for (int row = 0; row < b.glyph->height; ++row) {
            for (int col = 0; col < b.glyph->width; ++col) {
                const int a = page.rgba[(static_cast<size_t>(b.glyph->y + row) * page.width +
                                         static_cast<size_t>(b.glyph->x + col)) *
                                            4 +
                                        3];
                const int x = kMargin + b.left + col, y = kMargin + b.top + row;
                ASSERT_TRUE(x >= 0 && y >= 0 && x < preview.width && y < preview.height);
                int& d = cover[static_cast<size_t>(y) * preview.width + x];
                d = d + (a * (255 - d) + 127) / 255;
            }
        }
    }
    EXPECT_EQ(boxes, 17);
    int mismatches = 0;
    std::string first;
    for (int y = 0; y < preview.height; ++y) {
        const bool baseline = y == kMargin + font.base;
        for (int x = 0; x < preview.width; ++x) {
            const int a = cover[static_cast<size_t>(y) * preview.width + x];
            const int ground =
                baseline && x >= kMargin && x < preview.width - kMargin ? kBaseline : kPaper;
            const int want = ground - ((ground - kInk) * a + 127) / 255;
            const unsigned char* p =
                &preview.rgba[(static_cast<size_t>(y) * preview.width + x) * 4];
            if (p[0] == want && p[1] == want && p[2] == want && p[3] == 255) continue;
            if (mismatches++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
                        std::to_string(want) + ", got " + std::to_string(p[0]);
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "the first at " << first;
}

}  // namespace
