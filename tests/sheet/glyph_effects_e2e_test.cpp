// End-to-end runs of glyph effects (COLOR, BACKGROUND, OUTLINE, SHADOW): the real executable in
// a temporary folder with real fonts; every pixel of every page it writes is compared with a
// page composed here, from FreeType's renderer and stroker called directly, the blur and the
// dilation written out below, and the rule "fill over outline over shadow over background",
// each layer's alpha its coverage times its colour's alpha, "over" in straight alpha rounded
// to nearest.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/bmfont_compose.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace glyphgrid::testing;

// A bitmap-only font (one 15-pixel strike) with a Unicode character map.
const std::string kMisc9x15 = "/usr/share/fonts/X11/misc/9x15.pcf.gz";

// RENDER modes as the reference builds them: Smooth keeps FreeType's 0 to 255 coverage, Mono
// renders with the one-bit target, and Threshold renders smoothly and then cuts each pixel at 128.
enum class Mode { Threshold, Smooth, Mono };

// Straight (not premultiplied) colour, each channel and the alpha from 0 to 255; the default is
// fully transparent black.
struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// Coverage of a block placed from the pen (the top-left of the line).
struct Layer {
    // left and top place the block relative to the pen, and values holds width times rows
    // coverages row by row.
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<int> values;

    // Takes pen coordinates and returns 0 outside the block, so layers of different extents can be
    // read at the same point; e.g. with left 3, x 2 becomes -1 and reads 0.
    int At(int x, int y) const {
        x -= left, y -= top;
        if (x < 0 || y < 0 || x >= width || y >= rows) return 0;
        return values[static_cast<size_t>(y * width + x)];
    }
    // True for a glyph with no pixels, such as a space, and for an outline or shadow that was
    // never made.
    bool Empty() const { return width == 0 || rows == 0; }
};

// An all-zero block; the size is multiplied in size_t, not int.
Layer Sized(int left, int top, int width, int rows) {
    Layer l;
    l.left = left, l.top = top, l.width = width, l.rows = rows;
    l.values.assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0);
    return l;
}

// A rendered FreeType bitmap as coverage: one-bit pixels 0 or 255.
Layer FromBitmap(const FT_Bitmap& bitmap, int left, int top) {
    // The caller has already turned FreeType's position into pen-relative left and top.
    Layer l = Sized(left, top, static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows));
    for (int y = 0; y < l.rows; ++y) {
        // Rows are found through the pitch, since a row's bytes can run past its width.
        const unsigned char* row = bitmap.buffer + y * bitmap.pitch;
        for (int x = 0; x < l.width; ++x) {
            // In one-bit bitmaps the high bit of each byte is the leftmost pixel: x 10 reads byte
            // 1, bit 5. Grey bitmaps have one byte per pixel.
            l.values[static_cast<size_t>(y * l.width + x)] =
                bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                    ? (((row[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0)
                    : row[x];
        }
    }
    return l;
}

// 128 and up become 255, the rest 0: 127 gives 0 and 128 gives 255.
void Threshold(Layer& l) {
    for (int& v : l.values) v = v >= 128 ? 255 : 0;
}

// Every pixel the most coverage within the disc x^2 + y^2 <= r^2 around it (r in 1/64 px).
Layer Dilate(const Layer& in, int radius64) {
    // The reach is the radius in whole pixels, rounded down: 160 (2.5 px) gives 2, and the block
    // grows by 2 on each side.
    const int reach = radius64 / 64;
    Layer out = Sized(in.left - reach, in.top - reach, in.width + 2 * reach, in.rows + 2 * reach);
    for (int y = 0; y < out.rows; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int best = 0;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    // Squared distances are compared in 1/64 pixel. With radius 160, (2,1) gives
                    // 4096 * 5 = 20480 <= 25600 and is kept; (2,2) gives 32768 and is skipped.
                    if (64 * 64 * (dx * dx + dy * dy) > radius64 * radius64) continue;
                    // The largest coverage in the disc, not a sum, so values never pass 255.
                    best = std::max(best, in.At(out.left + x + dx, out.top + y + dy));
                }
            }
            out.values[static_cast<size_t>(y * out.width + x)] = best;
        }
    }
    return out;
}

// Three box blurs of radius r, each across and then down, every mean rounded to nearest.
Layer Blur(const Layer& in, int r) {
    // Radius 0 returns the layer as it is, without the margin.
    if (r == 0) return in;
    // Each of the three passes per direction spreads coverage by r, so a margin of 3r on each side
    // holds the whole blur; r 2 adds 6 pixels.
    Layer cur = Sized(in.left - 3 * r, in.top - 3 * r, in.width + 6 * r, in.rows + 6 * r);
    for (int y = 0; y < cur.rows; ++y) {
        for (int x = 0; x < cur.width; ++x) {
            cur.values[static_cast<size_t>(y * cur.width + x)] = in.At(cur.left + x, cur.top + y);
        }
    }
    // Width of the box window.
    const int n = 2 * r + 1;
    // Even passes run across and odd passes down: across, down, three times over.
    for (int pass = 0; pass < 6; ++pass) {
        const bool across = pass % 2 == 0;
        Layer next = Sized(cur.left, cur.top, cur.width, cur.rows);
        for (int y = 0; y < cur.rows; ++y) {
            for (int x = 0; x < cur.width; ++x) {
                int sum = 0;
                for (int k = -r; k <= r; ++k) {
                    // Samples beyond the block read 0, so the edges average in zeros.
                    sum += across ? cur.At(cur.left + x + k, cur.top + y)
                                  : cur.At(cur.left + x, cur.top + y + k);
                }
                // Mean rounded to nearest: sum 7 over n 5 gives 19 / 10 = 1, sum 8 gives 21 / 10 =
                // 2.
                next.values[static_cast<size_t>(y * cur.width + x)] = (2 * sum + n) / (2 * n);
            }
        }
        // Each pass reads only the result of the pass before it.
        cur = next;
    }
    return cur;
}

// Straight-alpha "over", each value the exact one rounded to nearest.
Rgba Over(Rgba top, Rgba bottom) {
    // A transparent top leaves the bottom as it is; this also keeps a255 from being 0 when both
    // are transparent.
    if (top.a == 0) return bottom;
    // The output alpha times 255. Top alpha 128 over bottom alpha 255: 32640 + 32385 = 65025,
    // which is alpha 255.
    const int64_t a255 = int64_t{top.a} * 255 + int64_t{bottom.a} * (255 - top.a);
    const auto channel = [&](int t, int b) {
        // Each channel weighted by how much its layer shows, divided by a255 and rounded to
        // nearest; 64-bit sums keep the products exact.
        const int64_t sum = int64_t{t} * top.a * 255 + int64_t{b} * bottom.a * (255 - top.a);
        return static_cast<int>((2 * sum + a255) / (2 * a255));
    };
    // The alpha is a255 / 255 rounded to nearest.
    return {channel(top.r, bottom.r), channel(top.g, bottom.g), channel(top.b, bottom.b),
            static_cast<int>((2 * a255 + 255) / 510)};
}

// Coverage times the colour's alpha over 255, rounded: coverage 128 and alpha 160 give 41215 / 510
// = 80.
Rgba WithCoverage(Rgba colour, int coverage) {
    colour.a = (2 * coverage * colour.a + 255) / 510;
    return colour;
}

// One run of the table.
struct EffectsRun {
    const char* name;
    std::string font;
    int size;
    Mode mode;
    std::string layout;   // FIT or PACK
    std::string effects;  // the settings.ini lines of the effects
    // Opaque white, the fill when no COLOR is given.
    Rgba fill{255, 255, 255, 255};
    Rgba background{0, 0, 0, 0};
    // Outline width in 1/64 pixel; 0 means no outline. OUTLINE=1.25 is 80.
    int outline64 = 0;
    Rgba outlineColour{0, 0, 0, 255};
    bool shadow = false;
    // Shadow offset from the glyph in pixels, and the box blur radius.
    int dx = 0, dy = 0, blur = 0;
    // Shadow colour used when the run gives none.
    Rgba shadowColour{0, 0, 0, 160};
    // The CHARS value; the default range is the printable ASCII characters without the space.
    std::string chars = "0x21-0x7E";
};

// Lets gtest show a run by its name alone.
void PrintTo(const EffectsRun& run, std::ostream* out) {
    *out << run.name;
}

// A glyph's three layers and its advance, made with FreeType directly.
struct Layers {
    // All pen-relative; outline and shadow stay empty when the run does not ask for them.
    Layer fill, outline, shadow;
    int advance = 0;
};

// Builds a run's expected pixels with its own FreeType library and face. It keeps a reference to
// the run, so the run must outlive it.
class Reference {
  public:
    Reference(const EffectsRun& run) : run_(run) {
        // On failure face_ stays null and ascender_ 0; the destructor frees only the handles it
        // got.
        if (FT_Init_FreeType(&library_) != 0 ||
            FT_New_Face(library_, run.font.c_str(), 0, &face_) != 0) {
            ADD_FAILURE() << "FreeType cannot open " << run.font;
            face_ = nullptr;
            return;
        }
        // A bitmap-only font such as 9x15 cannot be scaled, so its first strike is selected
        // instead of a pixel size.
        if (FT_IS_SCALABLE(face_)) {
            EXPECT_EQ(FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(run.size)), 0);
        } else {
            EXPECT_EQ(FT_Select_Size(face_, 0), 0);
        }
        // The ascender, from 26.6 to whole pixels, puts every layer's top relative to the top of
        // the line.
        ascender_ = static_cast<int>(face_->size->metrics.ascender >> 6);
    }
    ~Reference() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    // Not copyable, since it owns the library and face handles.
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    Layers Make(int code) const {
        Layers layers;
        // A character the font lacks gives index 0.
        const FT_UInt index = FT_Get_Char_Index(face_, code);
        // Only Mono uses the one-bit target; Threshold is rendered smoothly and cut afterwards.
        const FT_Int32 target = run_.mode == Mode::Mono ? FT_LOAD_TARGET_MONO : 0;
        EXPECT_EQ(FT_Load_Glyph(face_, index, FT_LOAD_RENDER | target), 0) << code;
        FT_GlyphSlot slot = face_->glyph;
        // The advance goes from 26.6 to whole pixels by truncation.
        layers.advance = static_cast<int>(slot->advance.x >> 6);
        // FreeType's bitmap_top counts upward from the baseline; ascender minus it counts down
        // from the line top. Ascender 19 and bitmap_top 15 give top 4.
        layers.fill = FromBitmap(slot->bitmap, slot->bitmap_left, ascender_ - slot->bitmap_top);
        if (run_.mode == Mode::Threshold) Threshold(layers.fill);
        // A glyph with no fill gets no outline or shadow either.
        if (layers.fill.Empty()) return layers;
        if (run_.outline64 > 0) {
            // Loaded again without rendering, so the outline can be stroked.
            EXPECT_EQ(FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | target), 0);
            if (face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
                FT_Glyph glyph = nullptr;
                FT_Stroker stroker = nullptr;
                EXPECT_EQ(FT_Get_Glyph(face_->glyph, &glyph), 0);
                EXPECT_EQ(FT_Stroker_New(library_, &stroker), 0);
                // Round caps and joins at a radius of outline64 in 26.6 units.
                FT_Stroker_Set(stroker, run_.outline64, FT_STROKER_LINECAP_ROUND,
                               FT_STROKER_LINEJOIN_ROUND, 0);
                // With the last argument 1 the stroked border takes the glyph's place.
                EXPECT_EQ(FT_Glyph_Stroke(&glyph, stroker, 1), 0);
                // Destroy set to 1 replaces the glyph with a bitmap glyph, which is what makes the
                // cast below valid.
                EXPECT_EQ(FT_Glyph_To_Bitmap(
                              &glyph,
                              run_.mode == Mode::Mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL,
                              nullptr, 1),
                          0);
                const auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph);
                layers.outline = FromBitmap(bitmap->bitmap, bitmap->left, ascender_ - bitmap->top);
                if (run_.mode == Mode::Threshold) Threshold(layers.outline);
                FT_Done_Glyph(glyph);
                FT_Stroker_Done(stroker);
            } else {
                // A bitmap glyph has no outline to stroke, so the fill is dilated by the same
                // radius.
                layers.outline = Dilate(layers.fill, run_.outline64);
            }
        }
        if (run_.shadow) {
            // The fill and outline together, moved and blurred.
            const int l =
                std::min(layers.fill.left, layers.outline.Empty() ? 1 << 20 : layers.outline.left);
            const int t =
                std::min(layers.fill.top, layers.outline.Empty() ? 1 << 20 : layers.outline.top);
            // An empty outline gives 0 here; the fill sets the right and bottom edges.
            const int r = std::max(layers.fill.left + layers.fill.width,
                                   layers.outline.left + layers.outline.width);
            const int b = std::max(layers.fill.top + layers.fill.rows,
                                   layers.outline.top + layers.outline.rows);
            // Placed at the bounds moved by dx and dy, while its values are read from the unmoved
            // layers.
            Layer shape = Sized(l + run_.dx, t + run_.dy, r - l, b - t);
            for (int y = 0; y < shape.rows; ++y) {
                for (int x = 0; x < shape.width; ++x) {
                    // The larger of fill and outline coverage at each point.
                    shape.values[static_cast<size_t>(y * shape.width + x)] =
                        std::max(layers.fill.At(l + x, t + y), layers.outline.At(l + x, t + y));
                }
            }
            // The blur widens the shadow by 3 * blur on each side.
            layers.shadow = Blur(shape, run_.blur);
        }
        return layers;
    }

    // The composed pixel at (x, y) from the pen.
    Rgba Pixel(const Layers& layers, int x, int y) const {
        // Layers go on from the bottom up: background, shadow, outline, fill, each with its
        // coverage times its colour's alpha.
        Rgba p = run_.background;
        p = Over(WithCoverage(run_.shadowColour, layers.shadow.At(x, y)), p);
        p = Over(WithCoverage(run_.outlineColour, layers.outline.At(x, y)), p);
        return Over(WithCoverage(run_.fill, layers.fill.At(x, y)), p);
    }

  private:
    const EffectsRun& run_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    int ascender_ = 0;
};

// The RENDER value written to settings.ini for a mode.
const char* ModeName(Mode mode) {
    return mode == Mode::Threshold ? "THRESHOLD" : mode == Mode::Mono ? "MONO" : "SMOOTH";
}

// The fields of each run repeat its effects lines as numbers and must agree with them by hand:
// OUTLINE=2 is outline64 128 (2 * 64), SHADOW=3,-2,2 is dx 3, dy -2, blur 2.
std::vector<EffectsRun> Runs() {
    std::vector<EffectsRun> runs;
    {
        EffectsRun run{
            "OutlineOnlySmoothPack", kDejaVuSans, 24, Mode::Smooth, "PACK", "OUTLINE=2\n"};
        run.outline64 = 128;
        runs.push_back(run);
    }
    {
        EffectsRun run{"ShadowOnlyThresholdFit", kDejaVuSans, 20,
                       Mode::Threshold,          "FIT",       "SHADOW=3,-2,2\n"};
        run.shadow = true, run.dx = 3, run.dy = -2, run.blur = 2;
        runs.push_back(run);
    }
    {
        EffectsRun run{
            "BothWithColoursSmoothPack",
            kLiberationSerif,
            28,
            Mode::Smooth,
            "PACK",
            "COLOR=#ffd700\nBACKGROUND=20,40,60,90\nOUTLINE=1\nOUTLINE COLOR=200,0,0,180\n"
            "SHADOW=2,3,1\nSHADOW COLOR=0,0,128,200\n"};
        run.fill = {255, 215, 0, 255};
        run.background = {20, 40, 60, 90};
        run.outline64 = 64, run.outlineColour = {200, 0, 0, 180};
        run.shadow = true, run.dx = 2, run.dy = 3, run.blur = 1,
        run.shadowColour = {0, 0, 128, 200};
        runs.push_back(run);
    }
    {
        EffectsRun run{
            "FractionalOutlineTranslucentFillSmooth", kDejaVuSans, 18, Mode::Smooth, "PACK",
            "OUTLINE=1.25\nCOLOR=10,200,30,128\n"};
        run.outline64 = 80, run.fill = {10, 200, 30, 128};
        runs.push_back(run);
    }
    {
        // SHADOW with two values leaves the blur at 0, and with no SHADOW COLOR the default colour
        // applies.
        EffectsRun run{"BothMonoFit", kDejaVuSans, 16,
                       Mode::Mono,    "FIT",       "OUTLINE=1.5\nSHADOW=-2,2\nCOLOR=0,255,255\n"};
        run.outline64 = 96, run.fill = {0, 255, 255, 255};
        run.shadow = true, run.dx = -2, run.dy = 2;
        runs.push_back(run);
    }
    {
        // The bitmap font has no outlines, so this run tests the dilation: 2.5 pixels is 160, a
        // reach of 2.
        EffectsRun run{"BitmapOnlyFontDilatedThreshold",
                       kMisc9x15,
                       15,
                       Mode::Threshold,
                       "PACK",
                       "OUTLINE=2.5\nSHADOW=1,1,1\nCOLOR=#ff8000\n"};
        run.outline64 = 160, run.fill = {255, 128, 0, 255};
        run.shadow = true, run.dx = 1, run.dy = 1, run.blur = 1;
        runs.push_back(run);
    }
    return runs;
}

class GlyphEffectsRun : public ::testing::TestWithParam<EffectsRun> {};

TEST_P(GlyphEffectsRun, EveryPagePixelIsTheLayersComposedByTheRule) {
    const EffectsRun& run = GetParam();
    TempFolder folder;
    // A 256-pixel sheet with padding, spacing and a preview, then the run's effects lines.
    LayOutFace(folder.Path(), run.font,
               "SIZE=" + std::to_string(run.size) + "\nLAYOUT=" + run.layout +
                   "\nRENDER=" + ModeName(run.mode) + "\nSHEET WIDTH=256\nSHEET HEIGHT=256\n" +
                   "PADDING=1\nSPACING=1\nPREVIEW=1\nCHARS=" + run.chars + "\n" + run.effects);
    const RunResult result = RunToolIn(folder.Path());
    ASSERT_EQ(result.status, 0) << result.err;
    // These runs must finish without a single warning.
    EXPECT_EQ(result.err, "");
    const fs::path out = folder.Path() / ("output_" + std::to_string(run.size));
    FntFont font;
    std::string error;
    ASSERT_TRUE(ParseFntText(ReadFile((out / "Face.fnt").string()), font, error)) << error;
    const std::string fnt = ReadFile((out / "Face.fnt").string());
    EXPECT_NE(fnt.find("alphaChnl=0 redChnl=0 greenChnl=0 blueChnl=0"), std::string::npos) << fnt;

    const Reference reference(run);
    // Each expected page begins as the run's background colour, sized as the page read back.
    std::map<int, Image> expected;
    std::map<int, Image> pages;
    for (const auto& [id, file] : font.pageFiles) {
        ASSERT_TRUE(ReadPng(out / file, pages[id])) << file;
        Image& page = expected[id];
        page.width = pages[id].width, page.height = pages[id].height;
        page.rgba.resize(pages[id].rgba.size());
        for (size_t i = 0; i < page.rgba.size(); i += 4) {
            page.rgba[i] = static_cast<unsigned char>(run.background.r);
            page.rgba[i + 1] = static_cast<unsigned char>(run.background.g);
            page.rgba[i + 2] = static_cast<unsigned char>(run.background.b);
            page.rgba[i + 3] = static_cast<unsigned char>(run.background.a);
        }
    }
    ASSERT_FALSE(pages.empty());
    int glyphs = 0;
    for (const auto& [id, c] : font.chars) {
        const Layers layers = reference.Make(id);
        // The advance comes from the glyph alone; the effects do not change it.
        EXPECT_EQ(c.xadvance, layers.advance) << "U+" << std::hex << id;
        // Characters with no box, such as the space, have nothing drawn.
        if (c.width == 0) continue;
        ++glyphs;
        Image& page = expected[c.page];
        // The pen sits where the offsets put it: the fill is where it is without effects.
        const int penX = c.x - c.xoffset, penY = c.y - c.yoffset;
        for (int y = c.y; y < c.y + c.height; ++y) {
            for (int x = c.x; x < c.x + c.width; ++x) {
                // Page coordinates less the pen give pen-relative coordinates for the layers.
                const Rgba p = reference.Pixel(layers, x - penX, y - penY);
                unsigned char* o = &page.rgba[static_cast<size_t>(4 * (y * page.width + x))];
                o[0] = static_cast<unsigned char>(p.r), o[1] = static_cast<unsigned char>(p.g);
                o[2] = static_cast<unsigned char>(p.b), o[3] = static_cast<unsigned char>(p.a);
            }
        }
        // Every pixel that differs from the background lies inside the box.
        const Layer* all[] = {&layers.fill, &layers.outline, &layers.shadow};
        int outside = 0;
        // Pixels that compose to the background colour may lie outside the box; no others may.
        for (const Layer* l : all) {
            for (int y = l->top; y < l->top + l->rows; ++y) {
                for (int x = l->left; x < l->left + l->width; ++x) {
                    const Rgba p = reference.Pixel(layers, x, y);
                    const Rgba& bg = run.background;
                    const bool background =
                        p.r == bg.r && p.g == bg.g && p.b == bg.b && p.a == bg.a;
                    const bool inside = x + penX >= c.x && x + penX < c.x + c.width &&
                                        y + penY >= c.y && y + penY < c.y + c.height;
                    if (!background && !inside) ++outside;
                }
            }
        }
        EXPECT_EQ(outside, 0) << "U+" << std::hex << id << " has pixels beyond its box";
    }
    // Most of the 94 asked-for characters must have drawn pixels.
    EXPECT_GT(glyphs, 60);
    for (const auto& [id, page] : pages) {
        // Tolerance 0: every channel of every pixel must match.
        const ImageDifference diff = CompareImages(expected[id], page, 0);
        EXPECT_TRUE(diff.sameSize && diff.mismatches == 0)
            << "page " << id << ": " << diff.Describe();
        // The aliased page holds the same colours premultiplied by their alpha.
        Image aliased, premultiplied = page;
        // The aliased file's name swaps "_White" for "_Aliased"; 6 is the length of "_White".
        const std::string white = font.pageFiles.at(id);
        ASSERT_TRUE(ReadPng(out / (white.substr(0, white.find("_White")) + "_Aliased" +
                                   white.substr(white.find("_White") + 6)),
                            aliased));
        // Each colour channel times the alpha, rounded: 255 at alpha 90 gives 46155 / 510 = 90.
        for (size_t i = 0; i < premultiplied.rgba.size(); i += 4) {
            for (size_t c = 0; c < 3; ++c) {
                premultiplied.rgba[i + c] = static_cast<unsigned char>(
                    (2 * page.rgba[i + c] * page.rgba[i + 3] + 255) / 510);
            }
        }
        EXPECT_EQ(CompareImages(premultiplied, aliased, 0).mismatches, 0) << "aliased page " << id;
    }
    // The preview shows the pages' colours: a coloured fill gives coloured pixels.
    Image preview;
    ASSERT_TRUE(ReadPng(out / "Face_Preview.png", preview));
    int coloured = 0;
    // Counts preview pixels whose channels differ by more than 60, that is, clearly coloured ones.
    for (size_t i = 0; i < preview.rgba.size(); i += 4) {
        const int r = preview.rgba[i], g = preview.rgba[i + 1], b = preview.rgba[i + 2];
        coloured += std::max({std::abs(r - g), std::abs(g - b), std::abs(r - b)}) > 60;
    }
    // How far the fill is from grey: 255, 215, 0 gives 255 and white gives 0.
    const int spread =
        std::max({std::abs(run.fill.r - run.fill.g), std::abs(run.fill.g - run.fill.b),
                  std::abs(run.fill.r - run.fill.b)});
    if (spread > 100) {
        EXPECT_GT(coloured, 200) << "the preview does not show the fill's colour";
    } else {
        EXPECT_EQ(coloured, 0) << "a grey fill, outline and shadow give a grey preview";
    }
}

// In the grid layout each effect key is ignored with one warning, and the sheet keeps every
// byte of the sheet made without them.
TEST(GlyphEffectsGrid, KeysAreIgnoredWithAWarningAndTheSheetKeepsItsBytes) {
    // The two folders differ only in three effect keys, and neither sets LAYOUT.
    TempFolder plain, asked;
    LayOutFace(plain.Path(), kDejaVuSans, "SIZE=16\nRENDER=SMOOTH\n");
    LayOutFace(asked.Path(), kDejaVuSans,
               "SIZE=16\nRENDER=SMOOTH\nCOLOR=255,0,0\nOUTLINE=2\nSHADOW=1,1\n");
    const RunResult without = RunToolIn(plain.Path());
    const RunResult with = RunToolIn(asked.Path());
    ASSERT_EQ(without.status, 0) << without.err;
    ASSERT_EQ(with.status, 0) << with.err;
    const std::string settings = (asked.Path() / "settings.ini").string();
    EXPECT_EQ(with.err,
              "glyphgrid: " + settings + ":3: COLOR is ignored in the GRID layout\n" +
                  "glyphgrid: " + settings + ":4: OUTLINE is ignored in the GRID layout\n" +
                  "glyphgrid: " + settings + ":5: SHADOW is ignored in the GRID layout\n");
    // The non-empty check keeps two missing files from comparing equal.
    for (const char* file : {"Face_White.png", "Face_Aliased.png", "Face - Settings.txt"}) {
        const std::string a = ReadFile((plain.Path() / "output_16" / file).string());
        EXPECT_FALSE(a.empty()) << file;
        EXPECT_TRUE(a == ReadFile((asked.Path() / "output_16" / file).string())) << file;
    }
}

// A font that cannot be loaded is drawn with the built-in font, which has no layers: the run
// says that the effects are left out, and its pages are the white ones.
TEST(GlyphEffectsBuiltInFont, SaysTheEffectsAreLeftOut) {
    TempFolder folder;
    const fs::path broken = folder.Path() / "broken.ttf";
    // Text that no font loader reads, so the run falls back to the built-in font.
    WriteFile(broken.string(), "not a font at all");
    const fs::path dir = folder.Path() / "tool";
    fs::create_directories(dir);
    LayOutFace(dir, broken.string(), "SIZE=16\nLAYOUT=PACK\nCHARS=0x41-0x43\nOUTLINE=1\n");
    const RunResult result = RunToolIn(dir);
    // The run still writes its output but ends with status 1.
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find((dir / "fonts" / "Face.ttf").string() +
                              ": the built-in font is drawn without COLOR, BACKGROUND, OUTLINE "
                              "or SHADOW\n"),
              std::string::npos)
        << result.err;
    // The built-in font's descriptor has no channel fields.
    EXPECT_EQ(ReadFile((dir / "output_16" / "Face.fnt").string()).find("alphaChnl"),
              std::string::npos);
}

// Each case is named by its run's name.
INSTANTIATE_TEST_SUITE_P(Cases, GlyphEffectsRun, ::testing::ValuesIn(Runs()),
                         [](const ::testing::TestParamInfo<EffectsRun>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
