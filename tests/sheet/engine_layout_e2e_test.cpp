// End-to-end runs of the engine layouts (FIT and PACK): the real executable in a temporary
// folder with real fonts; every page it writes is decoded and compared, pixel by pixel, with the
// glyphs FreeType renders when called here directly, placed where the descriptor says.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "font/default_font_bitmap.h"
#include "support/bmfont_compose.h"
#include "support/bmfont_records.h"
#include "support/freetype_reference.h"
#include "support/reference_sheet.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace glyphgrid::testing;

const std::string kSerifItalic = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf";
// A bitmap-only font (one 15-pixel strike) with a Unicode character map.
const std::string kMisc9x15 = "/usr/share/fonts/X11/misc/9x15.pcf.gz";

enum class Mode { Threshold, Smooth, Mono, Sdf };

const char* ModeName(Mode mode) {
    switch (mode) {
        case Mode::Threshold:
            return "THRESHOLD";
        case Mode::Smooth:
            return "SMOOTH";
        case Mode::Mono:
            return "MONO";
        case Mode::Sdf:
            return "SDF";
    }
    return "";
}

// A glyph as it should appear on a page, its rectangle relative to the pen (the line's top-left).
using Glyph = ReferenceGlyph;

// FreeType called directly, with a library of its own, rendering a glyph as each mode draws it.
class Reference {
  public:
    Reference(const std::string& path, int size, Mode mode, int spread)
        : freetype_(path, size), mode_(mode) {
        if (mode == Mode::Sdf) freetype_.SetSdfSpread(spread);
    }

    int LineHeight() const { return freetype_.LineHeight(); }
    bool Has(int code) const { return freetype_.Has(code); }

    // The glyph of a character the face has, rendered in the run's mode.
    Glyph Render(int code) const {
        if (mode_ == Mode::Sdf) {
            return freetype_.Render(code, FT_LOAD_DEFAULT, freetype_.Ascender(), false,
                                    FT_RENDER_MODE_SDF);
        }
        return freetype_.Render(code, mode_ == Mode::Mono ? FT_LOAD_TARGET_MONO : 0,
                                freetype_.Ascender(), mode_ == Mode::Threshold);
    }

  private:
    FreeTypeReference freetype_;
    Mode mode_;
};

// The built-in font: 8 x 16 cells for the codes 32 to 127, drawn at the pen, set bits white.
Glyph BuiltInGlyph(int code) {
    Glyph glyph;
    glyph.width = 8;
    glyph.rows = 16;
    glyph.advance = 8;
    glyph.values.assign(8 * 16, 0);
    const auto& bitmap = glyphgrid::DefaultFontBitmap();
    for (int r = 0; r < 16; ++r) {
        for (int k = 0; k < 8; ++k) {
            if (bitmap[static_cast<size_t>(r * 96 + code - 32)] & (1 << k)) {
                glyph.values[static_cast<size_t>(r * 8 + k)] = 255;
            }
        }
    }
    return glyph;
}

// One run of the table.
struct LayoutRun {
    const char* name;
    std::string font;  // empty: a broken font file, drawn with the built-in font
    int size;
    Mode mode;
    std::string settings;  // further settings.ini lines
    int spread = 8;
    int padUp = 0, padRight = 0, padDown = 0, padLeft = 0;
    int spaceH = 0, spaceV = 0;
    std::vector<int> chars;  // the CHARS characters; empty: the codes 32 to 255
    int minPages = 1;        // at least this many pages are expected
    bool capped = false;     // PAGES leaves characters out
    int pages = 0;           // above 0: exactly this many pages are expected
};

void PrintTo(const LayoutRun& run, std::ostream* out) {
    *out << run.name;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> codes;
    for (int c = first; c <= last; ++c) codes.push_back(c);
    return codes;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Basic Latin, some Greek and Cyrillic, a character beyond the Basic Multilingual Plane
// (MATHEMATICAL DOUBLE-STRUCK CAPITAL A, which DejaVu Sans has) and a CJK ideograph no font
// of the table has.
const std::vector<int> kMixedChars =
    Join(Join(Range(0x20, 0x7E), Range(0x3B1, 0x3B9)), {0x416, 0x1D538, 0x4E00});
const char* const kMixedCharsLine = "CHARS=0x20-0x7E,U+3B1-U+3B9\nCHARS=1046, U+1D538,0x4E00\n";

std::vector<LayoutRun> Runs() {
    return {
        {"SansPackThresholdMixedChars", kDejaVuSans, 16, Mode::Threshold,
         std::string("LAYOUT=PACK\nSHEET SIZE=AUTO\nPADDING=1\nSPACING=2\n") + kMixedCharsLine, 8,
         1, 1, 1, 1, 2, 2, kMixedChars},
        {"SerifItalicFitSmoothPages",
         kSerifItalic,
         20,
         Mode::Smooth,
         "LAYOUT=FIT\nSHEET WIDTH=128\nSHEET HEIGHT=128\n",
         8,
         0,
         0,
         0,
         0,
         0,
         0,
         {},
         3},
        {"SerifItalicPackSmoothPaddedPages",
         kSerifItalic,
         20,
         Mode::Smooth,
         "LAYOUT=PACK\nSHEET WIDTH=128\nSHEET HEIGHT=96\nPADDING=2,1,0,3\nSPACING=1,3\n",
         8,
         2,
         1,
         0,
         3,
         1,
         3,
         {},
         3},
        {"SansPackMonoCapped",
         kDejaVuSans,
         13,
         Mode::Mono,
         "LAYOUT=PACK\nSHEET WIDTH=64\nSHEET HEIGHT=64\nPAGES=2\nSPACING=1\n",
         8,
         0,
         0,
         0,
         0,
         1,
         1,
         {},
         2,
         true},
        {"SansFitThresholdAuto",
         kDejaVuSans,
         24,
         Mode::Threshold,
         "LAYOUT=FIT\nSHEET SIZE=AUTO\nPADDING=1,0,1,0\n",
         8,
         1,
         0,
         1,
         0,
         0,
         0,
         {},
         1},
        // A window far smaller than the page: the drawing surface still holds all of it.
        {"SansPackSmallWindow",
         kDejaVuSans,
         20,
         Mode::Smooth,
         "WIDTH=64\nHEIGHT=48\nLAYOUT=PACK\n",
         8,
         0,
         0,
         0,
         0,
         0,
         0,
         {},
         1},
        {"BitmapFitThreshold", kMisc9x15, 15, Mode::Threshold,
         std::string("LAYOUT=FIT\nPADDING=1\n") + kMixedCharsLine, 8, 1, 1, 1, 1, 0, 0,
         kMixedChars},
        {"BitmapPackSmoothPages",
         kMisc9x15,
         15,
         Mode::Smooth,
         "LAYOUT=PACK\nSHEET WIDTH=64\nSHEET HEIGHT=64\nSPACING=1\n",
         8,
         0,
         0,
         0,
         0,
         1,
         1,
         {},
         2},
        {"BuiltInPack",
         "",
         16,
         Mode::Threshold,
         "LAYOUT=PACK\nSPACING=1\nPADDING=1\n",
         8,
         1,
         1,
         1,
         1,
         1,
         1,
         {}},
        {"BuiltInFitPages",
         "",
         16,
         Mode::Threshold,
         "LAYOUT=FIT\nSHEET WIDTH=64\nSHEET HEIGHT=64\n",
         8,
         0,
         0,
         0,
         0,
         0,
         0,
         {},
         2},
        {"SansPackSdf", kDejaVuSans, 12, Mode::Sdf,
         "LAYOUT=PACK\nSDF SPREAD=3\nCHARS=0x41-0x5A,0x61-0x7A,U+1D538\nSPACING=1\n", 3, 0, 0, 0, 0,
         1, 1, Join(Join(Range(0x41, 0x5A), Range(0x61, 0x7A)), {0x1D538})},
        // Cells of 16 x 15 with 8 pixels between them: three across and three down on a 64 x
        // 64 page, since no spacing follows the last cell (with it, two and two: 7 pages).
        {"SansFitSpacedPages", kDejaVuSans, 16, Mode::Threshold,
         "LAYOUT=FIT\nSHEET WIDTH=64\nSHEET HEIGHT=64\nSPACING=8\nCHARS=0x41-0x5A\n", 8, 0, 0, 0, 0,
         8, 8, Range(0x41, 0x5A), 3, false, 3},
        {"SerifItalicFitSdfPages", kSerifItalic, 10, Mode::Sdf,
         "LAYOUT=FIT\nSDF SPREAD=2\nCHARS=0x21-0x7E,0x3A9\nSHEET WIDTH=64\nSHEET HEIGHT=64\n"
         "PADDING=1\n",
         2, 1, 1, 1, 1, 0, 0, Join(Range(0x21, 0x7E), {0x3A9}), 2},
    };
}

// Copies the executable and the font into a fresh folder and writes settings.ini; the font is
// named after the run.
std::string LayOut(const fs::path& dir, const LayoutRun& run) {
    fs::copy_file(GLYPHGRID_EXE, dir / "glyphgrid");
    fs::create_directories(dir / "fonts");
    const std::string base = run.font.empty() ? "Broken" : "Face";
    if (run.font.empty()) {
        WriteFile((dir / "fonts" / (base + ".ttf")).string(), "not a font at all");
    } else {
        fs::copy_file(run.font, dir / "fonts" / (base + ".ttf"));
    }
    WriteFile((dir / "settings.ini").string(), "SIZE=" + std::to_string(run.size) + "\nRENDER=" +
                                                   ModeName(run.mode) + "\n" + run.settings);
    return base;
}

std::string PageName(const std::string& base, const char* kind, int page) {
    return base + "_" + kind + (page == 0 ? "" : "_" + std::to_string(page)) + ".png";
}

// The value of a named field of the first record with a tag.
std::string FieldOf(const std::vector<BmfontRecord>& records, const std::string& tag,
                    const std::string& key) {
    for (const BmfontRecord& r : records) {
        if (r.tag == tag && r.fields.count(key)) return r.fields.at(key);
    }
    return "<none>";
}

class EngineLayoutRun : public ::testing::TestWithParam<LayoutRun> {};

TEST_P(EngineLayoutRun, PagesHoldFreeTypesGlyphsWhereTheDescriptorPutsThem) {
    const LayoutRun& run = GetParam();
    TempFolder folder;
    const std::string base = LayOut(folder.Path(), run);
    const RunResult result = RunToolIn(folder.Path());
    const bool builtIn = run.font.empty();
    EXPECT_EQ(result.status, builtIn ? 1 : 0) << result.err;

    const fs::path out = folder.Path() / ("output_" + std::to_string(run.size));
    const std::string fnt = ReadFile((out / (base + ".fnt")).string());
    FntFont font;
    std::string error;
    ASSERT_TRUE(ParseFntText(fnt, font, error)) << error << "\n" << result.err;
    const std::vector<BmfontRecord> records = ParseBmfontText(fnt);

    // The files: pages named by number after the first, no settings text, no tile count suffix.
    const int pages = static_cast<int>(font.pageFiles.size());
    EXPECT_GE(pages, run.minPages);
    if (run.pages > 0) {
        EXPECT_EQ(pages, run.pages);
    }
    EXPECT_EQ(FieldOf(records, "common", "pages"), std::to_string(pages));
    std::set<std::string> expectedFiles = {base + ".fnt"};
    for (int page = 0; page < pages; ++page) {
        ASSERT_EQ(font.pageFiles.count(page), 1u) << "page ids run from 0";
        EXPECT_EQ(font.pageFiles[page], PageName(base, "White", page));
        expectedFiles.insert(PageName(base, "White", page));
        expectedFiles.insert(PageName(base, "Aliased", page));
    }
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(out)) files.insert(entry.path().filename());
    EXPECT_EQ(files, expectedFiles);
    EXPECT_EQ(FieldOf(records, "info", "padding"),
              std::to_string(run.padUp) + "," + std::to_string(run.padRight) + "," +
                  std::to_string(run.padDown) + "," + std::to_string(run.padLeft));
    EXPECT_EQ(FieldOf(records, "info", "spacing"),
              std::to_string(run.spaceH) + "," + std::to_string(run.spaceV));

    // The characters asked for that the font has, and their glyphs as they should be drawn.
    std::unique_ptr<Reference> reference;
    if (!builtIn) reference = std::make_unique<Reference>(run.font, run.size, run.mode, run.spread);
    const auto has = [&](int code) {
        return builtIn ? code >= 32 && code < 128 : reference->Has(code);
    };
    std::vector<int> asked = run.chars.empty() ? Range(32, 255) : run.chars;
    std::vector<int> lacking;
    std::set<int> present;
    for (int code : asked) {
        if (has(code)) {
            present.insert(code);
        } else {
            lacking.push_back(code);
        }
    }
    EXPECT_EQ(font.lineHeight, builtIn ? 16 : reference->LineHeight());

    // Every character present has a record unless the page cap left it out; no other does.
    int leftOut = 0;
    for (int code : present) leftOut += font.chars.count(code) == 0 ? 1 : 0;
    for (const auto& [id, c] : font.chars) EXPECT_EQ(present.count(id), 1u) << "char " << id;
    if (run.capped) {
        EXPECT_GT(leftOut, 0);
        EXPECT_NE(result.err.find(std::to_string(leftOut) + " characters do not fit on "),
                  std::string::npos)
            << result.err;
    } else {
        EXPECT_EQ(leftOut, 0) << result.err;
    }
    if (!run.chars.empty()) {
        const std::string lacks = "lacks " + std::to_string(lacking.size()) + " of the " +
                                  std::to_string(asked.size()) + " asked-for characters";
        EXPECT_EQ(result.err.find(lacks) != std::string::npos, !lacking.empty()) << result.err;
    }

    // The pages as they should be: every glyph at its pen, inside its box less the padding.
    const int width = font.scaleW, height = font.scaleH;
    std::vector<std::vector<uint8_t>> expected(
        static_cast<size_t>(pages),
        std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height), 0));
    std::vector<const FntChar*> boxes;
    for (const auto& [id, c] : font.chars) {
        SCOPED_TRACE("char " + std::to_string(id));
        const Glyph glyph = builtIn ? BuiltInGlyph(id) : reference->Render(id);
        EXPECT_EQ(c.xadvance, glyph.advance);
        int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
        const int penX = c.x - c.xoffset, penY = c.y - c.yoffset;
        for (int y = 0; y < glyph.rows; ++y) {
            for (int x = 0; x < glyph.width; ++x) {
                if (glyph.At(x, y) == 0) continue;
                const int px = penX + glyph.left + x, py = penY + glyph.top + y;
                minX = std::min(minX, px);
                minY = std::min(minY, py);
                maxX = std::max(maxX, px);
                maxY = std::max(maxY, py);
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                uint8_t& v = expected[static_cast<size_t>(c.page)]
                                     [static_cast<size_t>(py) * static_cast<size_t>(width) +
                                      static_cast<size_t>(px)];
                v = std::max(v, glyph.At(x, y));
            }
        }
        if (maxX < 0) {
            EXPECT_EQ(c.width, 0);
            EXPECT_EQ(c.height, 0);
            continue;
        }
        // The box is the ink's bounding box widened by the padding.
        EXPECT_EQ(c.x + run.padLeft, minX);
        EXPECT_EQ(c.y + run.padUp, minY);
        EXPECT_EQ(c.x + c.width - run.padRight, maxX + 1);
        EXPECT_EQ(c.y + c.height - run.padDown, maxY + 1);
        EXPECT_GE(c.x, 0);
        EXPECT_GE(c.y, 0);
        EXPECT_LE(c.x + c.width, width);
        EXPECT_LE(c.y + c.height, height);
        ASSERT_GE(c.page, 0);
        ASSERT_LT(c.page, pages);
        boxes.push_back(&c);
    }

    // No two boxes of a page overlap, and the spacing lies between them.
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const FntChar& a = *boxes[i];
            const FntChar& b = *boxes[j];
            if (a.page != b.page) continue;
            const bool apart =
                a.x + a.width + run.spaceH <= b.x || b.x + b.width + run.spaceH <= a.x ||
                a.y + a.height + run.spaceV <= b.y || b.y + b.height + run.spaceV <= a.y;
            EXPECT_TRUE(apart) << "chars " << a.id << " and " << b.id << " on page " << a.page;
        }
    }

    // Each page, decoded: the white image is white with the value in its alpha, the aliased
    // image has the value in all four channels; everything outside the glyphs is 0.
    for (int page = 0; page < pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        Image white, aliased;
        ASSERT_TRUE(ReadPng(out / PageName(base, "White", page), white));
        ASSERT_TRUE(ReadPng(out / PageName(base, "Aliased", page), aliased));
        ASSERT_EQ(white.width, width);
        ASSERT_EQ(white.height, height);
        ASSERT_EQ(aliased.width, width);
        ASSERT_EQ(aliased.height, height);
        int mismatches = 0;
        std::string first;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i =
                    static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                const int want = expected[static_cast<size_t>(page)][i];
                const unsigned char* w = &white.rgba[i * 4];
                const unsigned char* a = &aliased.rgba[i * 4];
                const bool ok = w[0] == 255 && w[1] == 255 && w[2] == 255 && w[3] == want &&
                                a[0] == want && a[1] == want && a[2] == want && a[3] == want;
                if (ok) continue;
                if (mismatches++ == 0) {
                    std::ostringstream s;
                    s << "(" << x << ", " << y << "): expected " << want << ", white alpha "
                      << int(w[3]) << ", aliased " << int(a[0]);
                    first = s.str();
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << "the first at " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, EngineLayoutRun, ::testing::ValuesIn(Runs()),
                         [](const ::testing::TestParamInfo<LayoutRun>& info) {
                             return std::string(info.param.name);
                         });

// On a grid sheet a character's box is the bounding box of its own pixels inside its tile.
TEST(GridDescriptor, BoxIsTheGlyphsOwnPixelsInItsTile) {
    const std::string serif = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf";
    const ExpectedSheet sheet = ComputeSheet(serif, 12);
    TempFolder folder;
    LayOutFace(folder.Path(), serif, "SIZE=12\nBMFONT=TEXT\n");
    const RunResult run = RunToolIn(folder.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    FntFont font;
    std::string error;
    ASSERT_TRUE(ParseFntText(ReadFile(folder / "output_12/Face.fnt"), font, error)) << error;

    Reference reference(serif, 12, Mode::Threshold, 0);
    const int perRow = kSheetWidth / sheet.tileWidth;
    for (const int code : {0xC1, 0x41, 0x67, 0x6A, 0xC5, 0xFF}) {
        SCOPED_TRACE("char " + std::to_string(code));
        const int tile = code - 32;
        const int tileX = tile % perRow * sheet.tileWidth;
        const int tileY = tile / perRow * sheet.tileHeight;
        const Glyph glyph = reference.Render(code);
        int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
        for (int y = 0; y < glyph.rows; ++y) {
            for (int x = 0; x < glyph.width; ++x) {
                const int px = glyph.left + x, py = glyph.top + y;
                if (glyph.At(x, y) == 0 || px < 0 || py < 0 || px >= sheet.tileWidth ||
                    py >= sheet.tileHeight) {
                    continue;
                }
                minX = std::min(minX, px);
                minY = std::min(minY, py);
                maxX = std::max(maxX, px);
                maxY = std::max(maxY, py);
            }
        }
        ASSERT_GE(maxX, 0);
        ASSERT_EQ(font.chars.count(code), 1u);
        const FntChar& c = font.chars.at(code);
        EXPECT_EQ(c.x, tileX + minX);
        EXPECT_EQ(c.y, tileY + minY);
        EXPECT_EQ(c.width, maxX - minX + 1);
        EXPECT_EQ(c.height, maxY - minY + 1);
        EXPECT_EQ(c.xoffset, minX);
        EXPECT_EQ(c.yoffset, minY);
    }
}

}  // namespace
