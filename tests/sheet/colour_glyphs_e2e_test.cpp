// End-to-end runs of a colour font: Noto Color Emoji (CBDT colour bitmaps in one 109-pixel
// strike) drawn at 32 pixels in an engine layout. Its glyphs keep their colours, and each is the
// strike's bitmap scaled by area averaging, worked out here from FreeType's own bitmap.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bmfont_compose.h"
#include "support/font_files.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace glyphgrid::testing;

const std::string kNotoColorEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// A premultiplied RGBA image placed from the pen.
struct Scaled {
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<double> rgba;  // premultiplied, 0..255
    int advance = 0;

    double At(int x, int y, int c) const {
        x -= left, y -= top;
        if (x < 0 || y < 0 || x >= width || y >= rows) return 0;
        return rgba[static_cast<size_t>(4 * (y * width + x) + c)];
    }
};

// The strike's glyph with each result pixel the mean of the source area its square covers.
Scaled AreaAveraged(FT_Face face, int code, double scale, int ascender) {
    Scaled out;
    EXPECT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_COLOR), 0);
    const FT_Bitmap& b = face->glyph->bitmap;
    EXPECT_EQ(b.pixel_mode, FT_PIXEL_MODE_BGRA);
    out.advance = static_cast<int>(std::lround(face->glyph->advance.x / 64.0 * scale));
    out.left = static_cast<int>(std::lround(face->glyph->bitmap_left * scale));
    out.top = ascender - static_cast<int>(std::lround(face->glyph->bitmap_top * scale));
    out.width = static_cast<int>(std::ceil(b.width * scale - 1e-9));
    out.rows = static_cast<int>(std::ceil(b.rows * scale - 1e-9));
    out.rgba.assign(static_cast<size_t>(4 * out.width * out.rows), 0.0);
    const double span = 1.0 / scale;
    for (int j = 0; j < out.rows; ++j) {
        for (int i = 0; i < out.width; ++i) {
            double sum[4] = {0, 0, 0, 0};
            for (int sy = static_cast<int>(j * span);
                 sy < static_cast<int>(b.rows) && sy < (j + 1) * span; ++sy) {
                const double h =
                    std::min((j + 1) * span, sy + 1.0) - std::max(j * span, double(sy));
                for (int sx = static_cast<int>(i * span);
                     sx < static_cast<int>(b.width) && sx < (i + 1) * span; ++sx) {
                    const double w =
                        std::min((i + 1) * span, sx + 1.0) - std::max(i * span, double(sx));
                    const unsigned char* p = b.buffer + sy * b.pitch + 4 * sx;
                    // BGRA to RGBA.
                    sum[0] += w * h * p[2], sum[1] += w * h * p[1], sum[2] += w * h * p[0];
                    sum[3] += w * h * p[3];
                }
            }
            for (int c = 0; c < 4; ++c) {
                out.rgba[static_cast<size_t>(4 * (j * out.width + i) + c)] = sum[c] / (span * span);
            }
        }
    }
    return out;
}

// Runs the tool on a font at 32 pixels with the settings and reads the descriptor of its colour
// sheet (all four channels glyph data) and its first page; out is the output folder. Fails the
// test when the run or its files are not as a colour sheet's.
void RunColourSheet(const fs::path& folder, const std::string& fontFile,
                    const std::string& settings, FntFont& font, Image& page, fs::path& out) {
    LayOutFace(folder, fontFile, settings);
    const RunResult result = RunToolIn(folder);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    out = folder / "output_32";
    const std::string fnt = ReadFile((out / "Face.fnt").string());
    std::string error;
    ASSERT_TRUE(ParseFntText(fnt, font, error)) << error;
    EXPECT_NE(fnt.find("alphaChnl=0 redChnl=0 greenChnl=0 blueChnl=0"), std::string::npos);
    ASSERT_FALSE(font.pageFiles.empty());
    ASSERT_TRUE(ReadPng(out / font.pageFiles.at(0), page));
}

TEST(ColourGlyphs, ColourStrikeIsScaledByAreaAveragingAndKeepsItsColours) {
    if (!fs::exists(kNotoColorEmoji)) GTEST_SKIP() << kNotoColorEmoji << " is not installed";
    TempFolder folder;
    FntFont font;
    Image page;
    fs::path out;
    ASSERT_NO_FATAL_FAILURE(RunColourSheet(
        folder.Path(), kNotoColorEmoji,
        "SIZE=32\nLAYOUT=PACK\nRENDER=SMOOTH\nPADDING=1\nCHARS=0x1F600-0x1F60F,0x2764\n", font,
        page, out));
    ASSERT_EQ(font.chars.size(), 17u);

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, kNotoColorEmoji.c_str(), 0, &face), 0);
    ASSERT_FALSE(FT_IS_SCALABLE(face));
    ASSERT_EQ(face->num_fixed_sizes, 1);
    ASSERT_EQ(FT_Select_Size(face, 0), 0);
    const double scale = 32.0 * 64.0 / static_cast<double>(face->available_sizes[0].y_ppem);
    const int ascender = static_cast<int>(std::lround(face->size->metrics.ascender / 64.0 * scale));
    EXPECT_EQ(font.base, ascender);

    int colourful = 0, worst = 0;
    for (const auto& [id, c] : font.chars) {
        const Scaled expected = AreaAveraged(face, id, scale, ascender);
        EXPECT_EQ(c.xadvance, expected.advance) << id;
        // A 109-pixel strike drawn at 32 pixels: about 38 x 35 pixels, not 136 x 128.
        EXPECT_LT(c.width, 45) << id;
        EXPECT_GT(c.width, 25) << id;
        const int penX = c.x - c.xoffset, penY = c.y - c.yoffset;
        for (int y = c.y - 1; y <= c.y + c.height; ++y) {
            for (int x = c.x - 1; x <= c.x + c.width; ++x) {
                if (x < 0 || y < 0 || x >= page.width || y >= page.height) continue;
                const unsigned char* p = &page.rgba[static_cast<size_t>(4 * (y * page.width + x))];
                const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
                for (int ch = 0; ch < 4; ++ch) {
                    // The page is straight alpha: compared premultiplied, as averaged.
                    const double got = ch == 3 ? p[3] : p[ch] * p[3] / 255.0;
                    const double want = inside ? expected.At(x - penX, y - penY, ch) : got;
                    worst = std::max(worst, static_cast<int>(std::lround(std::abs(got - want))));
                }
                if (p[3] > 200 && (std::abs(p[0] - p[2]) > 60 || std::abs(p[1] - p[2]) > 60)) {
                    ++colourful;
                }
            }
        }
    }
    // Straight alpha stored in bytes loses up to one step of the premultiplied value.
    EXPECT_LE(worst, 2);
    EXPECT_GT(colourful, 17 * 200) << "the glyphs are not drawn in their colours";
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// A plain font whose chain falls back to a colour font: the sheet is composed in colour for the
// fallback's glyphs, which keep their colours, while the sheet font's own glyphs stay white.
TEST(ColourGlyphs, AColourFallbackFontIsDrawnInColourBesideAPlainSheetFont) {
    if (!fs::exists(kNotoColorEmoji)) GTEST_SKIP() << kNotoColorEmoji << " is not installed";
    TempFolder folder;
    FntFont font;
    Image page;
    fs::path out;
    // DejaVu Sans has no red apple (U+1F34E); Noto Color Emoji has it.
    ASSERT_NO_FATAL_FAILURE(RunColourSheet(
        folder.Path(), kDejaVuSans,
        "SIZE=32\nLAYOUT=PACK\nRENDER=SMOOTH\nCHARS=65,0x1F34E\nFALLBACK=" + kNotoColorEmoji + "\n",
        font, page, out));
    ASSERT_EQ(font.chars.size(), 2u);
    const auto colourful = [&page](const FntChar& c) {
        int count = 0, grey = 0;
        for (int y = c.y; y < c.y + c.height; ++y) {
            for (int x = c.x; x < c.x + c.width; ++x) {
                const unsigned char* p = &page.rgba[static_cast<size_t>(4 * (y * page.width + x))];
                if (p[3] == 0) continue;
                if (p[0] == p[1] && p[1] == p[2]) ++grey;
                if (p[3] > 200 && (std::abs(p[0] - p[1]) > 60 || std::abs(p[1] - p[2]) > 60)) {
                    ++count;
                }
            }
        }
        return std::pair{count, grey};
    };
    const auto [appleColour, appleGrey] = colourful(font.chars.at(0x1F34E));
    EXPECT_GT(appleColour, 200) << "the fallback's glyph is not drawn in its colours";
    const auto [letterColour, letterGrey] = colourful(font.chars.at(65));
    EXPECT_EQ(letterColour, 0);
    EXPECT_GT(letterGrey, 100) << "the sheet font's glyph is not drawn in white";
}

// A font of COLR layers (DejaVu Sans with 'A' drawn in red, 'B' in translucent blue): each
// glyph is drawn in its palette colour, its alpha the coverage FreeType gives the plain glyph
// times the colour's alpha; a glyph without layers ('C') stays in COLOR, white.
TEST(ColourGlyphs, ColrLayersAreDrawnInTheirPaletteColours) {
    TempFolder folder;
    const std::string colr = (folder.Path() / "colr.ttf").string();
    ASSERT_TRUE(MakeColrFont(colr, kDejaVuSans, {{"A", "ff0000ff"}, {"B", "0000ff80"}}))
        << "fontTools (python3-fonttools) could not make the font";
    const fs::path dir = folder.Path() / "tool";
    fs::create_directories(dir);
    LayOutFace(dir, colr, "SIZE=40\nLAYOUT=PACK\nRENDER=SMOOTH\nCHARS=0x41-0x43\n");
    const RunResult result = RunToolIn(dir);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    FntFont font;
    std::string error;
    ASSERT_TRUE(ParseFntText(ReadFile((dir / "output_40" / "Face.fnt").string()), font, error));
    Image page;
    ASSERT_TRUE(ReadPng(dir / "output_40" / font.pageFiles.at(0), page));

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, kDejaVuSans.c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 40), 0);
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    struct Want {
        int id, r, g, b, a;
    };
    for (const Want& want :
         {Want{'A', 255, 0, 0, 255}, Want{'B', 0, 0, 255, 128}, Want{'C', 255, 255, 255, 255}}) {
        const FntChar& c = font.chars.at(want.id);
        ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(want.id), FT_LOAD_RENDER), 0);
        const FT_Bitmap& b = face->glyph->bitmap;
        const int penX = c.x - c.xoffset, penY = c.y - c.yoffset;
        const int left = face->glyph->bitmap_left, top = ascender - face->glyph->bitmap_top;
        int worst = 0, wrongColour = 0, covered = 0;
        for (int y = c.y; y < c.y + c.height; ++y) {
            for (int x = c.x; x < c.x + c.width; ++x) {
                const int gx = x - penX - left, gy = y - penY - top;
                const int coverage = gx >= 0 && gy >= 0 && gx < static_cast<int>(b.width) &&
                                             gy < static_cast<int>(b.rows)
                                         ? b.buffer[gy * b.pitch + gx]
                                         : 0;
                const unsigned char* p = &page.rgba[static_cast<size_t>(4 * (y * page.width + x))];
                worst = std::max(worst, std::abs(p[3] - (coverage * want.a + 127) / 255));
                if (p[3] >= 16) {
                    ++covered;
                    // Colours carried in alpha-scaled bytes come back within a few steps.
                    if (std::abs(p[0] - want.r) > 8 || std::abs(p[1] - want.g) > 8 ||
                        std::abs(p[2] - want.b) > 8) {
                        ++wrongColour;
                    }
                }
            }
        }
        EXPECT_LE(worst, 2) << static_cast<char>(want.id);
        EXPECT_GT(covered, 100) << static_cast<char>(want.id);
        EXPECT_EQ(wrongColour, 0) << static_cast<char>(want.id);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace
