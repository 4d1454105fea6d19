// Signed distance field glyphs of the FreeType glyph source, checked against FreeType's own
// distance field renderers called directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "font/freetype_font.h"
#include "font/image_font.h"
#include "font/reference_face.h"
#include "gfx/graphics.h"
#include "io/filesystem.h"

namespace glyphgrid {
namespace {

using testing::Floor64;
using testing::ReferenceFace;
using testing::ReferenceGlyph;

// The smooth bit gives each field a one-pixel border of zeros, as ExpectFieldMatches expects, and
// the distance field bit selects field rendering instead of coverage.
constexpr int32_t kSmoothSdf = FontStyleSmooth | FontStyleSdf;

// Loads a font with an explicit spread after turning the filesystem path into the library's text
// type; the tests treat a null result as a failed load.
std::shared_ptr<TFreeTypeFont> Open(const std::string& path, int32_t size, int32_t style,
                                    int32_t spread) {
    return TFreeTypeFont::Load(SystemPathToText(path), size, style, spread);
}

// A glyph rectangle in whole pixels; the defaulted equality lets EXPECT_EQ compare all four
// numbers at once, and the printer below shows them when a comparison fails.
struct Rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.x << ", " << r.y << " " << r.w << " x " << r.h;
}

// GetRect fills the four fields through out parameters.
Rect RectOf(TGlyph& glyph) {
    Rect r;
    glyph.GetRect(r.x, r.y, r.w, r.h);
    return r;
}

// The bytes of a pixmap, row by row without the padding, with its size.
struct Pixels {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
    friend bool operator==(const Pixels&, const Pixels&) = default;
};

// Copies only the first width bytes of each row, so two pixmaps whose row padding differs still
// compare equal when their pixels match; a null pixmap gives a 0 x 0 value with no bytes.
Pixels PixelsOf(const std::shared_ptr<TPixmap>& pixmap) {
    Pixels out;
    if (!pixmap) return out;
    out.width = pixmap->width;
    out.height = pixmap->height;
    for (int32_t y = 0; y < pixmap->height; ++y) {
        const uint8_t* row = pixmap->PixelPtr(0, y);
        out.bytes.insert(out.bytes.end(), row, row + pixmap->width);
    }
    return out;
}

// Checks a glyph of our font against FreeType's distance field of the same glyph number and
// spread: the field's rectangle from the pen (the border around it for the smooth bit), its
// distances byte for byte, and the advance FreeType's coverage rendering gives.
void ExpectFieldMatches(TFreeTypeFont& font, const ReferenceFace& ref, uint32_t code,
                        int32_t spread) {
    SCOPED_TRACE(::testing::Message() << "code " << code);
    const uint32_t number = ref.GlyphOf(code);
    // FreeType's glyph 0 is its missing glyph, so the character must have a real glyph; our index
    // is FreeType's number less one, so FreeType's glyph 36 must be our index 35.
    ASSERT_NE(number, 0u);
    const int32_t index = font.CharToGlyph(static_cast<int32_t>(code));
    ASSERT_EQ(index, static_cast<int32_t>(number) - 1);
    // The expected field comes from FreeType's distance field renderer at the same spread; the
    // ordinary coverage rendering below is used only for its advance.
    const ReferenceGlyph want = ref.RenderSdf(number, spread);
    ASSERT_EQ(want.error, 0);
    const ReferenceGlyph coverage = ref.Load(number, FT_LOAD_RENDER);
    ASSERT_EQ(coverage.error, 0);
    // Our rectangles measure y downwards from the ascender line, so a field whose top lies top
    // pixels above the baseline starts at ascend - top.
    const int32_t ascend = Floor64(ref.Metrics().ascender);

    const std::shared_ptr<TGlyph> glyph = font.LoadGlyph(index);
    // FreeType's advance is in 26.6 units and is floored to whole pixels before comparing.
    EXPECT_EQ(glyph->Advance(), static_cast<float>(Floor64(coverage.advance)));
    const Rect rect = RectOf(*glyph);
    const std::shared_ptr<TPixmap> pixmap = glyph->Pixels();
    // A glyph checked here must render its field, not withhold it.
    EXPECT_FALSE(glyph->PixelsWithheld());
    // A blank glyph has no pixmap and a zero width, but keeps FreeType's left, top and rows, and
    // gets no border.
    if (want.width == 0) {
        EXPECT_EQ(pixmap, nullptr);
        EXPECT_EQ(rect, (Rect{want.left, ascend - want.top, 0, want.rows}));
        return;
    }
    ASSERT_EQ(want.pixelMode, FT_PIXEL_MODE_GRAY);
    // Worked case with the border: a field at left 3, top 20, 10 by 12, with ascend 22, must give
    // Rect{2, 1, 12, 14}.
    const int32_t border = (font.Style() & FontStyleSmooth) != 0 ? 1 : 0;
    EXPECT_EQ(rect, (Rect{want.left - border, ascend - want.top - border, want.width + 2 * border,
                          want.rows + 2 * border}));
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->format, FORMAT_ALPHA8);
    ASSERT_EQ(pixmap->width, rect.w);
    ASSERT_EQ(pixmap->height, rect.h);
    // Inside the border each byte must be FreeType's byte at (x - border, y - border) and every
    // border byte must be 0; ASSERT stops at the first wrong pixel instead of reporting thousands.
    for (int32_t y = 0; y < pixmap->height; ++y) {
        for (int32_t x = 0; x < pixmap->width; ++x) {
            const int32_t bx = x - border, by = y - border;
            const bool inside = bx >= 0 && by >= 0 && bx < want.width && by < want.rows;
            const uint8_t expected = inside ? want.At(bx, by) : 0;
            ASSERT_EQ(*pixmap->PixelPtr(x, y), expected) << "pixel " << x << ", " << y;
        }
    }
}

// One font, size, spread and style; the name becomes the test name through the generator at the
// end of the instantiation and through PrintTo.
struct FieldCase {
    const char* name;
    std::string path;
    int32_t size;
    int32_t spread;
    int32_t style;
};

void PrintTo(const FieldCase& c, std::ostream* out) {
    *out << c.name;
}

class DistanceFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Walks the 95 printable ASCII codes 32 to 126, checking each field against FreeType and counting
// the glyphs that have pixels.
TEST_P(DistanceFieldTest, EveryPrintableGlyphIsFreeTypesField) {
    const FieldCase& c = GetParam();
    ReferenceFace ref(c.path, c.size);
    ASSERT_TRUE(ref.Sized());
    const auto font = Open(c.path, c.size, c.style, c.spread);
    ASSERT_NE(font, nullptr);
    // Every case's spread lies within FreeType's 2 to 32, so it is kept as given.
    EXPECT_EQ(font->SdfSpread(), c.spread);
    int32_t fields = 0;
    for (uint32_t code = 32; code <= 126; ++code) {
        ExpectFieldMatches(*font, ref, code, c.spread);
        fields += font->LoadGlyph(font->CharToGlyph(static_cast<int32_t>(code)))->Pixels() ? 1 : 0;
    }
    // Every printable character but the space has ink, so every one has a field.
    EXPECT_EQ(fields, 126 - 32);
}

const std::string kSerifItalic = testing::kLiberationSerifItalic;

// The spreads reach both ends of FreeType's range and its default of 8; the case without the
// smooth bit checks the zero-border path.
INSTANTIATE_TEST_SUITE_P(
    Fonts, DistanceFieldTest,
    ::testing::Values(
        FieldCase{"DejaVuSans9Spread2", testing::kDejaVuSans, 9, 2, kSmoothSdf},
        FieldCase{"DejaVuSans24Spread8", testing::kDejaVuSans, 24, 8, kSmoothSdf},
        FieldCase{"DejaVuSans16Spread32", testing::kDejaVuSans, 16, 32, kSmoothSdf},
        FieldCase{"DejaVuSans24Spread8NoBorder", testing::kDejaVuSans, 24, 8, FontStyleSdf},
        // The monochrome bit does not change the hinting of a distance field.
        FieldCase{"DejaVuSans17Spread8Mono", testing::kDejaVuSans, 17, 8,
                  kSmoothSdf | FontStyleMono},
        FieldCase{"LiberationSerifItalic11Spread2", kSerifItalic, 11, 2, kSmoothSdf},
        FieldCase{"LiberationSerifItalic32Spread8", kSerifItalic, 32, 8, kSmoothSdf},
        FieldCase{"LiberationSerifItalic21Spread32", kSerifItalic, 21, 32, kSmoothSdf}),
    [](const auto& info) { return std::string(info.param.name); });

// Each pair is a spread given and the spread kept: below 2 becomes 2, above 32 becomes 32, and
// values between stay.
TEST(DistanceField, SpreadIsClampedToFreeTypesRange) {
    const auto font = Open(testing::kDejaVuSans, 20, kSmoothSdf, 8);
    ASSERT_NE(font, nullptr);
    for (const auto& [given, kept] :
         {std::pair{-5, 2}, std::pair{0, 2}, std::pair{1, 2}, std::pair{2, 2}, std::pair{31, 31},
          std::pair{32, 32}, std::pair{33, 32}, std::pair{1000, 32}}) {
        font->SetSdfSpread(given);
        EXPECT_EQ(font->SdfSpread(), kept) << given;
    }
    // Without a spread given, FreeType's default.
    const auto plain = TFreeTypeFont::Load(SystemPathToText(testing::kDejaVuSans), 20, kSmoothSdf);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->SdfSpread(), 8);
    ReferenceFace ref(testing::kDejaVuSans, 20);
    // A field rendered at the default spread must match FreeType's field at 8.
    ExpectFieldMatches(*plain, ref, 'R', 8);
}

// FreeType keeps the spread in its renderer modules, shared by every face of the library: each
// font must still render with its own, whichever font rendered last.
TEST(DistanceField, EachFontKeepsItsOwnSpread) {
    const std::string path = testing::kDejaVuSans;
    ReferenceFace ref(path, 30);
    // Three field fonts at spreads 2, 32 and the default 8, plus a coverage font given spread 32,
    // all at one size so their renders interleave.
    const auto narrow = Open(path, 30, kSmoothSdf, 2);
    const auto wide = Open(path, 30, kSmoothSdf, 32);
    const auto standard = TFreeTypeFont::Load(SystemPathToText(path), 30, kSmoothSdf);
    const auto coverage = Open(path, 30, FontStyleSmooth, 32);
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(standard, nullptr);
    ASSERT_NE(coverage, nullptr);
    std::u16string codes = u"AgO%";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const char16_t code : codes) {
            ExpectFieldMatches(*narrow, ref, code, 2);
            ExpectFieldMatches(*wide, ref, code, 32);
            ExpectFieldMatches(*standard, ref, code, 8);
            // A coverage font given a spread renders coverage as before.
            const auto glyph = coverage->LoadGlyph(coverage->CharToGlyph(code));
            const ReferenceGlyph want = ref.Load(ref.GlyphOf(code), FT_LOAD_RENDER);
            // The coverage font keeps its one-pixel border on each side, so its width is
            // FreeType's coverage width plus 2.
            EXPECT_EQ(RectOf(*glyph).w, want.width + 2);
            // Releasing every font's pixels makes the second round render each glyph anew, after
            // some other font's field was rendered last.
            for (const auto& font : {narrow, wide, standard, coverage}) {
                font->LoadGlyph(font->CharToGlyph(code))->ReleasePixels();
            }
        }
        // The second round renders the released glyphs again, in another order.
        std::reverse(codes.begin(), codes.end());
    }
}

// Renders a field, releases it, renders another font's field at a different spread, then renders
// the first glyph again and expects the same rectangle and bytes.
TEST(DistanceField, AReleasedGlyphRendersTheSameFieldAgain) {
    const auto font = Open(testing::kLiberationSerifItalic, 40, kSmoothSdf, 12);
    const auto other = Open(testing::kLiberationSerifItalic, 40, kSmoothSdf, 3);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(other, nullptr);
    for (const char16_t code : std::u16string(u"fQ&w")) {
        SCOPED_TRACE(static_cast<int>(code));
        const auto glyph = font->LoadGlyph(font->CharToGlyph(code));
        const Rect rect = RectOf(*glyph);
        const Pixels first = PixelsOf(glyph->Pixels());
        ASSERT_GT(first.width, 0);
        glyph->ReleasePixels();
        // After a release the glyph reports itself not rendered, so the next Pixels call renders
        // again.
        EXPECT_FALSE(std::dynamic_pointer_cast<TFreeTypeGlyph>(glyph)->Rendered());
        // Another font's field rendered in between changes nothing.
        ASSERT_NE(other->LoadGlyph(other->CharToGlyph(code))->Pixels(), nullptr);
        EXPECT_EQ(RectOf(*glyph), rect);
        EXPECT_TRUE(PixelsOf(glyph->Pixels()) == first);
    }
}

// A space, a no-break space and an em space: each must have an advance but no pixels.
TEST(DistanceField, BlankGlyphsHaveAnAdvanceButNoPixels) {
    ReferenceFace ref(testing::kDejaVuSans, 20);
    const auto font = Open(testing::kDejaVuSans, 20, kSmoothSdf, 8);
    ASSERT_NE(font, nullptr);
    for (const char16_t code : std::u16string(u" \u00a0\u2003")) {
        SCOPED_TRACE(static_cast<int>(code));
        const auto glyph = font->LoadGlyph(font->CharToGlyph(code));
        const ReferenceGlyph want = ref.Load(ref.GlyphOf(code), FT_LOAD_RENDER);
        EXPECT_GT(glyph->Advance(), 0.0f);
        // Compared with the floored coverage advance, as for glyphs with ink.
        EXPECT_EQ(glyph->Advance(), static_cast<float>(Floor64(want.advance)));
        EXPECT_EQ(glyph->Pixels(), nullptr);
        EXPECT_EQ(RectOf(*glyph).w, 0);
        // Blank is not withheld: there is simply nothing to draw.
        EXPECT_FALSE(glyph->PixelsWithheld());
    }
}

// Stored bitmaps go through FreeType's bitmap distance field renderer.
TEST(DistanceField, BitmapOnlyFontGlyphsAreFreeTypesBitmapFields) {
    // The reference opens at size 0, then the loop tries sizes 20 down to 1 and keeps the first
    // that SetSize accepts, the largest available strike at or below 20.
    ReferenceFace ref(testing::kMisc9x15, 0);
    int32_t strike = 0;
    for (int32_t n = 20; n > 0 && strike == 0; --n) {
        if (ref.SetSize(n)) strike = n;
    }
    ASSERT_GT(strike, 0);
    for (const int32_t spread : {2, 5, 16}) {
        SCOPED_TRACE(spread);
        const auto font = Open(testing::kMisc9x15, 20, kSmoothSdf, spread);
        ASSERT_NE(font, nullptr);
        for (const char16_t code : std::u16string(u"AMg@#.")) {
            // Each glyph must load as a stored bitmap, not an outline, so FreeType's bitmap
            // renderer gives the expected field.
            ASSERT_EQ(ref.Load(ref.GlyphOf(code), FT_LOAD_DEFAULT).format, FT_GLYPH_FORMAT_BITMAP);
            ExpectFieldMatches(*font, ref, code, spread);
        }
    }
}

// A field cannot be cut to the visible area: either the whole field lies inside and is
// rendered exactly, or it is withheld with the rectangle of the whole field.
TEST(DistanceField, FieldsReachingBeyondTheVisibleAreaAreWithheld) {
    const int32_t size = 200, spread = 8;
    ReferenceFace ref(testing::kDejaVuSans, size);
    const auto font = Open(testing::kDejaVuSans, size, kSmoothSdf, spread);
    ASSERT_NE(font, nullptr);
    const int32_t ascend = Floor64(ref.Metrics().ascender);
    // The area ends on the right at the far edge of the field of 'l' from the pen: that field
    // lies just inside, the wider glyphs' fields reach beyond.
    const ReferenceGlyph ell = ref.RenderSdf(ref.GlyphOf('l'), spread);
    ASSERT_EQ(ell.error, 0);
    // The left, top and bottom edges lie 1000 pixels out, leaving the right edge to decide.
    font->SetVisibleArea(-1000, -1000, ell.left + ell.width, 1000);
    int32_t withheld = 0, rendered = 0;
    for (const char16_t code : std::u16string(u"lW.m ")) {
        SCOPED_TRACE(static_cast<int>(code));
        const auto glyph = font->LoadGlyph(font->CharToGlyph(code));
        const ReferenceGlyph want = ref.RenderSdf(ref.GlyphOf(code), spread);
        ASSERT_EQ(want.error, 0);
        // The decision uses FreeType's field without our border; a blank glyph such as the space
        // has width 0 and is never beyond.
        const bool beyond = want.width > 0 && want.left + want.width > ell.left + ell.width;
        if (!beyond) {
            ExpectFieldMatches(*font, ref, code, spread);
            rendered += glyph->Pixels() ? 1 : 0;
            continue;
        }
        ++withheld;
        // A withheld glyph still has its advance.
        EXPECT_EQ(glyph->Advance(), static_cast<float>(Floor64(want.advance)));
        EXPECT_EQ(glyph->Pixels(), nullptr);
        EXPECT_TRUE(glyph->PixelsWithheld());
        // The withheld rectangle is the whole field with its one-pixel border, not a part cut to
        // the area.
        EXPECT_EQ(RectOf(*glyph),
                  (Rect{want.left - 1, ascend - want.top - 1, want.width + 2, want.rows + 2}));
        // Withheld again after a release.
        glyph->ReleasePixels();
        EXPECT_TRUE(glyph->PixelsWithheld());
        EXPECT_EQ(glyph->Pixels(), nullptr);
    }
    // Both outcomes are checked.
    EXPECT_GT(withheld, 0);
    // Both counts must be positive, so each branch was reached at least once.
    EXPECT_GT(rendered, 0);
}

TEST(DistanceField, EnormousGlyphsAreWithheldWithoutRendering) {
    // Capitals some 3000 x 4000 pixels at 16 pixels: far beyond an area the size of a sheet.
    const std::string huge =
        std::string(GLYPHGRID_SOURCE_DIR) + "/tests/data/fonts/huge_glyphs.ttf";
    // Spread 8 at 16 pixels.
    const auto font = Open(huge, 16, kSmoothSdf, 8);
    ASSERT_NE(font, nullptr);
    // An area 2047 pixels wide and 1023 tall around the pen.
    font->SetVisibleArea(-1023, -511, 1024, 512);
    ReferenceFace ref(huge, 16);
    const int32_t ascend = Floor64(ref.Metrics().ascender);
    for (const char16_t code : std::u16string(u"AQZ")) {
        SCOPED_TRACE(static_cast<int>(code));
        const auto glyph = font->LoadGlyph(font->CharToGlyph(code));
        // Loaded without FT_LOAD_RENDER; its left, top, width and rows give the field's box.
        const ReferenceGlyph outline = ref.Load(ref.GlyphOf(code), FT_LOAD_DEFAULT);
        EXPECT_EQ(glyph->Advance(), static_cast<float>(Floor64(outline.advance)));
        EXPECT_EQ(glyph->Pixels(), nullptr);
        EXPECT_TRUE(glyph->PixelsWithheld());
        // The whole field: the outline's bitmap box widened by the spread, and the border.
        const Rect rect = RectOf(*glyph);
        // Spread 8 plus the one-pixel border makes 9 on each side, 18 in all: an outline box at
        // left 100 and 3000 wide gives x 91 and width 3018.
        EXPECT_EQ(rect, (Rect{outline.left - 9, ascend - outline.top - 9, outline.width + 18,
                              outline.rows + 18}));
        // The rectangle must reach past at least one edge of the area.
        EXPECT_TRUE(rect.x < -1023 || rect.y < -511 || rect.x + rect.w > 1024 ||
                    rect.y + rect.h > 512);
    }
}

TEST(DistanceField, ImageFontsDrawFieldsAsSmoothCoverage) {
    // Called before TImageFont::Load, whose FreeType source font is reached below through
    // _src_font.
    StartFreeTypeFonts();
    for (const int32_t style : {kSmoothSdf, FontStyleSdf}) {
        SCOPED_TRACE(style);
        const auto font = TImageFont::Load(SystemPathToText(testing::kDejaVuSans), 26, style, 5);
        ASSERT_NE(font, nullptr);
        // Field images are filtered and mipmapped with either of the two styles.
        EXPECT_EQ(font->_imageFlags, ImageFiltered | ImageMipmapped);
        EXPECT_EQ(font->Style(), style);
        const auto source = std::dynamic_pointer_cast<TFreeTypeFont>(font->_src_font);
        ASSERT_NE(source, nullptr);
        // The spread argument of the image font reaches its FreeType source font.
        EXPECT_EQ(source->SdfSpread(), 5);

        ReferenceFace ref(testing::kDejaVuSans, 26);
        const ReferenceGlyph want = ref.RenderSdf(ref.GlyphOf('e'), 5);
        const auto glyph = font->LoadGlyph(font->CharToGlyph('e'));
        const auto image = glyph->Pixels();
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(glyph->PixelsWithheld());
        // Only the smooth style adds the one-pixel border around the image.
        const int32_t border = (style & FontStyleSmooth) != 0 ? 1 : 0;
        ASSERT_EQ(image->width, want.width + 2 * border);
        ASSERT_EQ(image->height, want.rows + 2 * border);
        const auto& pixmap = image->pixmaps.at(0);
        for (int32_t y = 0; y < want.rows; ++y) {
            for (int32_t x = 0; x < want.width; ++x) {
                // The field byte must be the top 8 bits of each read pixel; only pixels inside the
                // border are checked.
                const auto pixel = static_cast<uint32_t>(pixmap->ReadPixel(x + border, y + border));
                ASSERT_EQ(pixel >> 24, want.At(x, y)) << x << ", " << y;
            }
        }
    }
}

TEST(DistanceField, ImageGlyphsTellWithheldFields) {
    StartFreeTypeFonts();
    const std::string huge =
        std::string(GLYPHGRID_SOURCE_DIR) + "/tests/data/fonts/huge_glyphs.ttf";
    // The same huge-glyph font and area as above, through an image font.
    const auto font = TImageFont::Load(SystemPathToText(huge), 16, kSmoothSdf, 8);
    ASSERT_NE(font, nullptr);
    font->SetVisibleArea(-1023, -511, 1024, 512);
    const auto big = font->LoadGlyph(font->CharToGlyph('A'));
    EXPECT_TRUE(big->PixelsWithheld());
    EXPECT_EQ(big->Pixels(), nullptr);
    // Release on the image glyph leaves it withheld.
    big->Release();
    EXPECT_TRUE(big->PixelsWithheld());
    // The space of the same font is blank, not withheld.
    EXPECT_FALSE(font->LoadGlyph(font->CharToGlyph(' '))->PixelsWithheld());
}

}  // namespace
}  // namespace glyphgrid
