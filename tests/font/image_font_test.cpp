/*
 * Tests the image font layer against FreeType called directly through ReferenceFace. It covers the
 * built-in 96-glyph bitmap font, which stands in whenever no font is set, and fonts loaded through
 * FreeType that forward their metrics to a source font. It also checks text measurement, the
 * creation, caching and release of glyph images, and where Draw places each glyph. The current
 * font is shared state, so tests that set one restore the default with SetCurrentFont(nullptr)
 * before they end. The draw tests put RecordingFrame objects on glyph images before calling Draw,
 * so the quads are captured instead of rendered.
 */
#include "font/image_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/default_font_bitmap.h"
#include "font/freetype_font.h"
#include "font/reference_face.h"
#include "gfx/graphics.h"
#include "io/filesystem.h"
#include "support/text_printer.h"

namespace glyphgrid {
namespace {

using testing::Floor64;
using testing::ReferenceFace;
using testing::ReferenceGlyph;

// Starts FreeType font support before every load and passes the path as Text. Only the
// expectations below pin down what a style value means: 5 gives ImageFiltered | ImageMipmapped, 3
// gives no image flags, and 4 gives images with flags 6.
std::shared_ptr<TImageFont> LoadImageFont(const std::string& path, int32_t size, int32_t style) {
    StartFreeTypeFonts();
    return TImageFont::Load(SystemPathToText(path), size, style);
}

// Builds Text straight from UTF-16 code units, so tests can pass characters such as U+00E9, U+2014
// or the unassigned U+0378.
Text Units(std::u16string units) {
    return Text(std::move(units));
}

// Repeated calls must return the same instance. The check that it is current relies on every
// earlier test having restored the default.
TEST(DefaultFont, IsCurrentUntilAFontIsSet) {
    const auto font = DefaultImageFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(DefaultImageFont(), font);
    EXPECT_EQ(GetCurrentFont(), font);
    EXPECT_EQ(font->_src_font, nullptr);
    EXPECT_EQ(font->Height(), 16);
    EXPECT_EQ(font->Style(), 0);
    EXPECT_EQ(font->CountGlyphs(), 96);
}

TEST(DefaultFont, MapsTheCodes32To127) {
    const auto font = DefaultImageFont();
    // Codes 32 to 127 map to code minus 32: 65 ('A') gives 33 and 127 gives 95. Every other code,
    // including 0, -1 and 0x2014, gives -1.
    const struct {
        int32_t code, index;
    } cases[] = {{31, -1},  {32, 0}, {65, 33}, {126, 94}, {127, 95},
                 {128, -1}, {0, -1}, {-1, -1}, {255, -1}, {0x2014, -1}};
    for (const auto& c : cases) EXPECT_EQ(font->CharToGlyph(c.code), c.index) << c.code;
}

// Height is 16 for any text, empty text included. Width is 8 per character that has a glyph and 0
// for codes 128 to 255.
TEST(DefaultFont, MeasuresEightBySixteenForItsCodesOnly) {
    SetCurrentFont(nullptr);
    for (int32_t code = 32; code < 256; ++code) {
        EXPECT_EQ(MeasureTextWidth(CharToText(code)), code < 128 ? 8 : 0) << code;
        EXPECT_EQ(MeasureTextHeight(CharToText(code)), 16) << code;
    }
    EXPECT_EQ(MeasureTextWidth(""), 0);
    EXPECT_EQ(MeasureTextHeight(""), 16);
    // 'A' and 'B' add 8 each, while U+00E9 and 0x1F have no glyph and add nothing, so 8 + 0 + 8 +
    // 0 = 16.
    EXPECT_EQ(MeasureTextWidth(Units(u"A\u00e9B\x1f")), 16);
}

// Each glyph image sits at the origin at 8x16 with an advance of 8. It holds exactly one RGBA32
// pixmap built from the bitmap, with no shared source, so no two glyphs may return the same
// pixmap.
TEST(DefaultFont, GlyphImagesAreTheBuiltInBitmap) {
    const auto font = DefaultImageFont();
    const auto& bitmap = DefaultFontBitmap();
    std::vector<const TPixmap*> seen;
    for (int32_t i = 0; i < 96; ++i) {
        SCOPED_TRACE(i);
        const auto glyph = font->LoadGlyph(i);
        int32_t x = -1, y = -1, w = 0, h = 0;
        glyph->GetRect(x, y, w, h);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(w, 8);
        EXPECT_EQ(h, 16);
        EXPECT_EQ(glyph->Advance(), 8.0f);
        const auto image = glyph->Pixels();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 8);
        EXPECT_EQ(image->height, 16);
        EXPECT_EQ(image->flags, 0);
        ASSERT_EQ(image->pixmaps.size(), 1u);
        const auto& pixmap = image->pixmaps[0];
        ASSERT_NE(pixmap, nullptr);
        EXPECT_EQ(pixmap->format, FORMAT_RGBA32);
        // Each glyph has a pixmap of its own, not a window on a shared sheet.
        EXPECT_EQ(pixmap->_source, nullptr);
        for (const TPixmap* other : seen) EXPECT_NE(other, pixmap.get());
        seen.push_back(pixmap.get());
        for (int32_t r = 0; r < 16; ++r) {
            // The bitmap is one sheet 96 bytes wide: row r of glyph i is byte r * 96 + i, so row 5
            // of 'A' (glyph 33) is byte 513. Bit k is column k, with the least significant bit on
            // the left.
            const uint8_t bits = bitmap[static_cast<size_t>(r * 96 + i)];
            for (int32_t k = 0; k < 8; ++k) {
                // A set bit reads back as -1, meaning all four bytes are 255. A clear bit reads
                // back as 0.
                const int32_t want = ((bits >> k) & 1) != 0 ? -1 : 0;
                ASSERT_EQ(pixmap->ReadPixel(k, r), want) << k << ", " << r;
            }
        }
    }
}

// Space (j = 0) must be blank and every other glyph must set at least one pixel.
TEST(DefaultFont, BitmapDrawsEveryPrintableCharacter) {
    const auto& bitmap = DefaultFontBitmap();
    for (int32_t j = 0; j < 96; ++j) {
        int32_t set = 0;
        bool gapUsed = false;
        for (int32_t r = 0; r < 16; ++r) {
            const uint8_t bits = bitmap[static_cast<size_t>(r * 96 + j)];
            for (int32_t k = 0; k < 8; ++k) set += (bits >> k) & 1;
            // Mask 0x80 is bit 7, which is column 7 of the glyph cell.
            gapUsed |= (bits & 0x80) != 0;
        }
        if (j == 0) {
            EXPECT_EQ(set, 0) << "space";
        } else {
            EXPECT_GT(set, 0) << "code " << 32 + j;
        }
        // Column 7 separates neighbours; only the underscore runs through it.
        EXPECT_EQ(gapUsed, 32 + j == '_') << "code " << 32 + j;
    }
}

// A failed load yields nullptr, and making nullptr current leaves the default font in charge, so
// 'A' still measures 8.
TEST(ImageFont, LoadFailuresGiveNullAndKeepTheDefaultFont) {
    EXPECT_EQ(LoadImageFont("/no/such/font.ttf", 16, 4), nullptr);
    SetCurrentFont(LoadImageFont("/no/such/font.ttf", 16, 4));
    EXPECT_EQ(GetCurrentFont(), DefaultImageFont());
    EXPECT_EQ(MeasureTextWidth("A"), 8);
}

// After a loaded font, nullptr brings back the default's height of 16 and width of 8.
TEST(ImageFont, SetCurrentFontNullRestoresTheDefault) {
    const auto font = LoadImageFont(testing::kDejaVuSans, 30, 4);
    ASSERT_NE(font, nullptr);
    SetCurrentFont(font);
    EXPECT_EQ(GetCurrentFont(), font);
    EXPECT_EQ(MeasureTextHeight(""), font->Height());
    SetCurrentFont(nullptr);
    EXPECT_EQ(GetCurrentFont(), DefaultImageFont());
    EXPECT_EQ(MeasureTextHeight(""), 16);
    EXPECT_EQ(MeasureTextWidth("W"), 8);
}

// The loaded font takes its height, glyph count and glyph numbers from its source FreeType face.
TEST(ImageFont, ForwardsToItsSourceFont) {
    const auto smooth = LoadImageFont(testing::kLiberationSans, 21, 5);
    const auto plain = LoadImageFont(testing::kLiberationSans, 21, 3);
    ASSERT_NE(smooth, nullptr);
    ASSERT_NE(plain, nullptr);
    ReferenceFace ref(testing::kLiberationSans, 21);
    // The two styles differ only in the image flags they produce.
    EXPECT_EQ(smooth->_imageFlags, ImageFiltered | ImageMipmapped);
    EXPECT_EQ(plain->_imageFlags, 0);
    EXPECT_EQ(smooth->Style(), 5);
    // Height is the face's 26.6 line height floored to whole pixels.
    EXPECT_EQ(smooth->Height(), Floor64(ref.Metrics().height));
    EXPECT_EQ(smooth->CountGlyphs(), ref.Face()->num_glyphs);
    // Indices are FreeType's glyph numbers minus one. FreeType's glyph 0 (no glyph) therefore
    // becomes -1, the same "no glyph" value the default font uses.
    EXPECT_EQ(smooth->CharToGlyph('k'), static_cast<int32_t>(ref.GlyphOf('k')) - 1);
}

// Runs once for each pixel size listed in INSTANTIATE_TEST_SUITE_P.
class MeasureTest : public ::testing::TestWithParam<int32_t> {};

// The expected width of one character is FreeType's rendered advance floored to pixels. It is 0
// when the code has no glyph or the load fails, and the height is the same floored line height for
// every code.
TEST_P(MeasureTest, WidthIsTheAdvanceAndHeightTheLineHeight) {
    const int32_t size = GetParam();
    const auto font = LoadImageFont(testing::kDejaVuSerifBold, size, 4);
    ASSERT_NE(font, nullptr);
    SetCurrentFont(font);
    ReferenceFace ref(testing::kDejaVuSerifBold, size);
    std::vector<int32_t> widths(256, 0);
    for (int32_t code = 32; code < 256; ++code) {
        SCOPED_TRACE(code);
        // GlyphOf returns 0 for an unmapped code, so widths[code] stays 0 and the font must also
        // measure 0.
        const uint32_t number = ref.GlyphOf(static_cast<uint32_t>(code));
        if (number != 0) {
            const ReferenceGlyph want = ref.Load(number, FT_LOAD_RENDER);
            // Floor64 rounds toward minus infinity: an advance of 1300 gives 20, and -1 gives -1,
            // not 0.
            widths[code] = want.error != 0 ? 0 : Floor64(want.advance);
        }
        EXPECT_EQ(MeasureTextWidth(CharToText(code)), widths[code]);
        EXPECT_EQ(MeasureTextHeight(CharToText(code)), Floor64(ref.Metrics().height));
    }
    // Two characters measure the sum of both.
    for (const auto& [a, b] : {std::pair{'A', 'V'}, {'f', 'i'}, {' ', '.'}, {'W', 'W'}}) {
        const Text pair = CharToText(a) + CharToText(b);
        EXPECT_EQ(MeasureTextWidth(pair), widths[a] + widths[b]) << a << b;
    }
    EXPECT_EQ(MeasureTextWidth(""), 0);
    EXPECT_EQ(MeasureTextHeight(""), Floor64(ref.Metrics().height));
    // Characters the font lacks add nothing.
    ASSERT_EQ(ref.GlyphOf(0x0378), 0u);
    EXPECT_EQ(MeasureTextWidth(Units(u"\u0378\u0378")), 0);
    EXPECT_EQ(MeasureTextWidth(Units(u"x\u0378y")), widths['x'] + widths['y']);
    SetCurrentFont(nullptr);
}

// The name generator makes test names end in Size7, Size16, Size40 and Size97.
INSTANTIATE_TEST_SUITE_P(Sizes, MeasureTest, ::testing::Values(7, 16, 40, 97),
                         [](const auto& info) { return "Size" + std::to_string(info.param); });

// Measuring must create each glyph object but leave it without an image, and it must not render
// the FreeType source glyph. Width therefore comes from the advance alone.
TEST(ImageFont, MeasuringRasterisesNothing) {
    const auto font = LoadImageFont(testing::kDejaVuSans, 64, 4);
    ASSERT_NE(font, nullptr);
    SetCurrentFont(font);
    for (int32_t code = 32; code < 256; ++code) MeasureTextWidth(CharToText(code));
    int32_t measured = 0;
    for (int32_t code = 32; code < 256; ++code) {
        const int32_t index = font->CharToGlyph(code);
        if (index < 0) continue;
        // _glyphs is indexed by glyph index. A non-null slot shows that measuring alone filled it.
        const auto& glyph = font->_glyphs[static_cast<size_t>(index)];
        ASSERT_NE(glyph, nullptr) << code;
        EXPECT_EQ(glyph->_image, nullptr) << code;
        const auto source = std::dynamic_pointer_cast<TFreeTypeGlyph>(glyph->_src_glyph);
        ASSERT_NE(source, nullptr) << code;
        EXPECT_FALSE(source->Rendered()) << code;
        ++measured;
    }
    EXPECT_GT(measured, 150);
    SetCurrentFont(nullptr);
}

// Runs for style 4, whose images carry flags 6, and for style 0, whose images carry flags 0.
TEST(ImageFont, GlyphImagesAreCopiesOfTheSourcePixmaps) {
    ReferenceFace ref(testing::kDejaVuSans, 33);
    for (const int32_t style : {4, 0}) {
        SCOPED_TRACE(style);
        const auto font = LoadImageFont(testing::kDejaVuSans, 33, style);
        ASSERT_NE(font, nullptr);
        const int32_t index = font->CharToGlyph('&');
        const auto glyph = font->LoadGlyph(index);
        // Loading the same index from the source font gives the very object the image glyph holds.
        const auto source = font->_src_font->LoadGlyph(index);
        const auto image = glyph->Pixels();
        ASSERT_NE(image, nullptr);
        // The source keeps no pixmap of its own once the image has its copy.
        EXPECT_EQ(glyph->_src_glyph, source);
        // The source is not left rendered once Pixels has taken its copy.
        EXPECT_FALSE(std::dynamic_pointer_cast<TFreeTypeGlyph>(source)->Rendered());
        EXPECT_EQ(font->LoadGlyph(index), glyph);
        EXPECT_EQ(glyph->Pixels(), image);
        // Repeated LoadGlyph and Pixels calls return the cached glyph and image objects.
        EXPECT_EQ(image->flags, style == 4 ? 6 : 0);

        int32_t x, y, w, h, sx, sy, sw, sh;
        glyph->GetRect(x, y, w, h);
        source->GetRect(sx, sy, sw, sh);
        EXPECT_EQ(x, sx);
        EXPECT_EQ(y, sy);
        EXPECT_EQ(w, sw);
        EXPECT_EQ(h, sh);
        EXPECT_EQ(glyph->Advance(), source->Advance());

        const auto original = source->Pixels();
        ASSERT_EQ(image->pixmaps.size(), 1u);
        const auto& copy = image->pixmaps[0];
        // The copy must be a separate pixmap with its own pixel buffer and equal pixel values.
        ASSERT_NE(copy, original);
        EXPECT_NE(copy->pixels, original->pixels);
        ASSERT_EQ(copy->width, original->width);
        ASSERT_EQ(copy->height, original->height);
        EXPECT_EQ(image->width, w);
        EXPECT_EQ(image->height, h);
        for (int32_t j = 0; j < copy->height; ++j) {
            for (int32_t i = 0; i < copy->width; ++i) {
                ASSERT_EQ(copy->ReadPixel(i, j), original->ReadPixel(i, j)) << i << ", " << j;
            }
        }
    }
}

// Release drops the glyph's image but keeps the glyph cached. The next Pixels call builds a new
// image with the same rectangle and identical pixels.
TEST(ImageFont, AReleasedGlyphMakesTheSameImageAgain) {
    const auto font = LoadImageFont(testing::kDejaVuSans, 41, 4);
    ASSERT_NE(font, nullptr);
    const auto glyph = font->LoadGlyph(font->CharToGlyph('g'));
    const auto first = glyph->Pixels();
    ASSERT_NE(first, nullptr);
    int32_t x, y, w, h;
    glyph->GetRect(x, y, w, h);
    glyph->Release();
    EXPECT_EQ(glyph->_image, nullptr);
    EXPECT_EQ(font->LoadGlyph(font->CharToGlyph('g')), glyph);
    const auto second = glyph->Pixels();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    int32_t x2, y2, w2, h2;
    glyph->GetRect(x2, y2, w2, h2);
    EXPECT_EQ(std::vector<int32_t>({x2, y2, w2, h2}), std::vector<int32_t>({x, y, w, h}));
    ASSERT_EQ(second->pixmaps[0]->width, w);
    ASSERT_EQ(second->pixmaps[0]->height, h);
    for (int32_t j = 0; j < h; ++j) {
        for (int32_t i = 0; i < w; ++i) {
            ASSERT_EQ(second->pixmaps[0]->ReadPixel(i, j), first->pixmaps[0]->ReadPixel(i, j))
                << i << ", " << j;
        }
    }
    // The built-in font's glyphs have no source to make their images again: they keep them.
    const auto builtIn = DefaultImageFont()->LoadGlyph(DefaultImageFont()->CharToGlyph('A'));
    const auto bitmap = builtIn->Pixels();
    builtIn->Release();
    EXPECT_EQ(builtIn->Pixels(), bitmap);
    EXPECT_NE(bitmap, nullptr);
}

// A space has an advance but no pixels, so Pixels returns nullptr rather than an empty image.
TEST(ImageFont, GlyphsWithoutPixelsHaveNoImage) {
    const auto font = LoadImageFont(testing::kDejaVuSans, 20, 4);
    ASSERT_NE(font, nullptr);
    const auto space = font->LoadGlyph(font->CharToGlyph(' '));
    EXPECT_GT(space->Advance(), 0.0f);
    EXPECT_EQ(space->Pixels(), nullptr);
    // The test expects the last index to have zero advance and no image, and loading it again
    // returns the same cached glyph.
    const auto last = font->LoadGlyph(font->CountGlyphs() - 1);
    EXPECT_EQ(last->Advance(), 0.0f);
    EXPECT_EQ(last->Pixels(), nullptr);
    EXPECT_EQ(font->LoadGlyph(font->CountGlyphs() - 1), last);
}

// Records every quad drawn through it.
class RecordingFrame : public TImageFrame {
  public:
    // Holds the glyph index plus the ten floats given to Draw. Under the identity matrix, x0 and
    // y0 are 0, x1 and y1 are the glyph size, tx and ty are the placed corner, and sx, sy, sw and
    // sh are the whole source rectangle.
    struct Call {
        int32_t glyph;
        float x0, y0, x1, y1, tx, ty, sx, sy, sw, sh;
    };
    // Keeps a reference to the caller's vector, so that vector must outlive any draw through this
    // frame.
    RecordingFrame(std::vector<Call>& calls, int32_t glyph) : calls_(calls), glyph_(glyph) {}
    void Draw(float x0, float y0, float x1, float y1, float tx, float ty, float sx, float sy,
              float sw, float sh) override {
        calls_.push_back({glyph_, x0, y0, x1, y1, tx, ty, sx, sy, sw, sh});
    }

  private:
    std::vector<Call>& calls_;
    int32_t glyph_;
};

// Gives every glyph of the text that has an image a frame that records its draws, made
// current for the present graphics sequence so that Frame(0) returns it.
void RecordFrames(TImageFont& font, const std::u16string& text,
                  std::vector<RecordingFrame::Call>& calls) {
    // Steps over UTF-16 units, skipping characters with no glyph and glyphs with no image, such as
    // the space.
    for (const char16_t c : text) {
        const int32_t index = font.CharToGlyph(c);
        if (index < 0) continue;
        // Pixels builds the image here, so the Draw that follows reuses this image and its
        // replaced frame. This is why RecordFrames must run before Draw.
        const auto image = font.LoadGlyph(index)->Pixels();
        if (!image) continue;
        image->frames[0] = std::make_shared<RecordingFrame>(calls, index);
        image->seqs[0] = GraphicsSeq();
    }
}

struct GlyphPlacement {
    int32_t x, y, w, h;
    float advance;
};

// LoadGlyph returns the cached glyph, so these are the same values Draw used.
GlyphPlacement PlacementOf(TImageFont& font, char16_t c) {
    GlyphPlacement p{};
    const auto glyph = font.LoadGlyph(font.CharToGlyph(c));
    glyph->GetRect(p.x, p.y, p.w, p.h);
    p.advance = glyph->Advance();
    return p;
}

// Under the identity matrix starting at (10, 20), a glyph lands at pen plus its (x, y) offset. The
// pen advances in text order, and U+0378 neither draws nor moves it.
TEST(ImageFontDraw, PlacesGlyphsAlongThePenUnderTheIdentity) {
    const auto font = LoadImageFont(testing::kDejaVuSans, 26, 4);
    ASSERT_NE(font, nullptr);
    const std::u16string text = u"Tj \u0378y";
    std::vector<RecordingFrame::Call> calls;
    RecordFrames(*font, text, calls);
    // The last four arguments are the matrix (ix, iy, jx, jy); (1, 0, 0, 1) is the identity.
    font->Draw(Units(text), 10.0f, 20.0f, 1.0f, 0.0f, 0.0f, 1.0f);

    const GlyphPlacement t = PlacementOf(*font, 'T');
    const GlyphPlacement j = PlacementOf(*font, 'j');
    const GlyphPlacement space = PlacementOf(*font, ' ');
    const GlyphPlacement y = PlacementOf(*font, 'y');
    ASSERT_EQ(calls.size(), 3u);  // the space has no image, U+0378 no glyph
    // The pen x for 'y' is 10 plus the advances of T, j and the space. The space moves the pen
    // without drawing, and U+0378 adds nothing.
    const float penY = 10.0f + t.advance + j.advance + space.advance;
    const struct {
        char16_t c;
        GlyphPlacement p;
        float pen;
    } want[] = {{'T', t, 10.0f}, {'j', j, 10.0f + t.advance}, {'y', y, penY}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& call = calls[i];
        EXPECT_EQ(call.glyph, font->CharToGlyph(want[i].c));
        EXPECT_EQ(call.x0, 0.0f);
        EXPECT_EQ(call.y0, 0.0f);
        EXPECT_EQ(call.x1, static_cast<float>(want[i].p.w));
        EXPECT_EQ(call.y1, static_cast<float>(want[i].p.h));
        // Only tx and ty carry the placement. The quad and source rectangle stay local to the
        // glyph image.
        EXPECT_EQ(call.tx, want[i].pen + static_cast<float>(want[i].p.x));
        EXPECT_EQ(call.ty, 20.0f + static_cast<float>(want[i].p.y));
        EXPECT_EQ(call.sx, 0.0f);
        EXPECT_EQ(call.sy, 0.0f);
        EXPECT_EQ(call.sw, static_cast<float>(want[i].p.w));
        EXPECT_EQ(call.sh, static_cast<float>(want[i].p.h));
    }
}

TEST(ImageFontDraw, ARotatedMatrixMovesThePenAlongY) {
    const auto font = LoadImageFont(testing::kDejaVuSans, 26, 4);
    ASSERT_NE(font, nullptr);
    const std::u16string text = u"Lg";
    std::vector<RecordingFrame::Call> calls;
    RecordFrames(*font, text, calls);
    // (ix, iy, jx, jy) = (0, -1, 1, 0): the pen moves along +y by each advance, and a glyph
    // offset (gx, gy) lands at (-gy, gx) from the pen.
    font->Draw(Units(text), 100.0f, 50.0f, 0.0f, -1.0f, 1.0f, 0.0f);
    const GlyphPlacement l = PlacementOf(*font, 'L');
    const GlyphPlacement g = PlacementOf(*font, 'g');
    ASSERT_EQ(calls.size(), 2u);
    // L is drawn at the start pen: a glyph offset (gx, gy) lands at (-gy, gx), so tx is 100 - l.y
    // and ty is 50 + l.x.
    EXPECT_EQ(calls[0].tx, 100.0f - static_cast<float>(l.y));
    EXPECT_EQ(calls[0].ty, 50.0f + static_cast<float>(l.x));
    EXPECT_EQ(calls[1].tx, 100.0f - static_cast<float>(g.y));
    // g's ty includes L's advance because this matrix moves the pen along +y.
    EXPECT_EQ(calls[1].ty, 50.0f + l.advance + static_cast<float>(g.x));
    EXPECT_GT(l.advance, 0.0f);
    // A positive advance and an unequal g offset make a swapped or dropped term show up as a
    // failure.
    EXPECT_NE(g.x, g.y);
}

// U+00E9 and U+2014 have no glyph in the default font. A is drawn at pen 3 and B at 3 + 8 = 11,
// each as an 8x16 quad.
TEST(ImageFontDraw, CharactersWithoutGlyphsLeaveThePenInPlace) {
    const auto font = DefaultImageFont();
    const std::u16string text = u"\u00e9A\u2014B";
    std::vector<RecordingFrame::Call> calls;
    RecordFrames(*font, text, calls);
    font->Draw(Units(text), 3.0f, 4.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].tx, 3.0f);
    EXPECT_EQ(calls[0].ty, 4.0f);
    EXPECT_EQ(calls[1].tx, 11.0f);
    EXPECT_EQ(calls[1].ty, 4.0f);
    EXPECT_EQ(calls[1].x1, 8.0f);
    EXPECT_EQ(calls[1].y1, 16.0f);
}

// Even with recording frames installed, DrawTextAt produces no draws while there is no current
// graphics context.
TEST(ImageFontDraw, DrawTextAtDrawsNothingWithoutAContext) {
    ASSERT_EQ(CurrentGraphics(), nullptr);
    std::vector<RecordingFrame::Call> calls;
    RecordFrames(*DefaultImageFont(), u"AB", calls);
    SetCurrentFont(nullptr);
    DrawTextAt("AB", 0.0f, 0.0f);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace glyphgrid
