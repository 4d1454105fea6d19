// The monochrome style bit and the font facts a descriptor needs (family name, bold, italic),
// against FreeType called directly; the pair kerning is checked in harfbuzz_kerning_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "font/freetype_font.h"
#include "reference_face.h"

namespace glyphgrid {
namespace {

using testing::ReferenceFace;
using testing::ReferenceGlyph;

// Every printable Latin-1 glyph with the monochrome bit: pixels and advances of FreeType's
// monochrome-hinted rendering, with the smooth bit's border around them.
TEST(FreeTypeMonoTest, GlyphsAreFreeTypesMonochromeRendering) {
    // Glyphs whose monochrome advance differs from the default rendering's, summed over both fonts
    // and sizes; the last check needs at least one, so matching advances cannot come from the
    // default load by chance.
    int32_t movedAdvances = 0;
    for (const std::string& path : {testing::kLiberationSans, testing::kDejaVuSerifBold}) {
        for (int32_t size : {9, 16}) {
            SCOPED_TRACE(path + " at " + std::to_string(size));
            const auto font =
                TFreeTypeFont::Load(Text::FromLatin1(path), size, FontStyleSmooth | FontStyleMono);
            ASSERT_TRUE(font);
            ReferenceFace face(path, size);
            int32_t differentAdvances = 0;
            // Codes the face has no glyph for (glyph number 0) are skipped rather than failed.
            for (uint32_t code = 33; code <= 255; ++code) {
                const uint32_t number = face.GlyphOf(code);
                if (number == 0) continue;
                // The monochrome load gives the expected pixels and advance; the default load is
                // used only to see whether hinting moved the advance.
                const ReferenceGlyph mono = face.Load(number, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
                const ReferenceGlyph normal = face.Load(number, FT_LOAD_RENDER);
                // Asserts the reference really is a one-bit rendering before its pixels are used
                // as the expectation.
                ASSERT_EQ(mono.pixelMode, FT_PIXEL_MODE_MONO);
                const auto glyph = font->LoadGlyph(font->CharToGlyph(static_cast<int32_t>(code)));
                EXPECT_EQ(glyph->Advance(), static_cast<float>(testing::Floor64(mono.advance)));
                if (mono.advance != normal.advance) ++differentAdvances;
                int32_t x = 0, y = 0, w = 0, h = 0;
                glyph->GetRect(x, y, w, h);
                // Glyphs with an empty bitmap, such as those without ink, get only the advance
                // check above.
                if (mono.width == 0) continue;
                // The smooth bit adds a one-pixel border on every side: a 7 x 10 monochrome bitmap
                // at left 2 gives a 9 x 12 rectangle starting at x 1.
                EXPECT_EQ(x, mono.left - 1);
                // The rectangle's y counts down from the top of the line: ascend minus the
                // bitmap's top, one more for the border.
                EXPECT_EQ(y, font->Ascend() - mono.top - 1);
                ASSERT_EQ(w, mono.width + 2);
                ASSERT_EQ(h, mono.rows + 2);
                const auto pixmap = glyph->Pixels();
                ASSERT_TRUE(pixmap);
                // Only the interior is compared; the border pixels are not read.
                for (int32_t py = 0; py < mono.rows; ++py) {
                    for (int32_t px = 0; px < mono.width; ++px) {
                        const auto alpha =
                            static_cast<uint32_t>(pixmap->ReadPixel(px + 1, py + 1)) >> 24;
                        ASSERT_EQ(alpha, mono.At(px, py)) << "code " << code;
                    }
                }
            }
            movedAdvances += differentAdvances;
        }
    }
    EXPECT_GT(movedAdvances, 0) << "mono hinting moves some advances, so they are its own";
}

// Without the bit the glyphs are FreeType's default rendering, as before.
TEST(FreeTypeMonoTest, WithoutTheBitGlyphsStayGrey) {
    const auto font =
        TFreeTypeFont::Load(Text::FromLatin1(testing::kLiberationSans), 16, FontStyleSmooth);
    ASSERT_TRUE(font);
    ReferenceFace face(testing::kLiberationSans, 16);
    const ReferenceGlyph grey = face.Load(face.GlyphOf('o'), FT_LOAD_RENDER);
    const auto pixmap = font->LoadGlyph(font->CharToGlyph('o'))->Pixels();
    ASSERT_TRUE(pixmap);
    // Counts pixels of partial coverage; any such pixel shows the rendering is grey, not one-bit.
    int32_t between = 0;
    for (int32_t y = 0; y < grey.rows; ++y) {
        for (int32_t x = 0; x < grey.width; ++x) {
            const auto alpha = static_cast<uint32_t>(pixmap->ReadPixel(x + 1, y + 1)) >> 24;
            EXPECT_EQ(alpha, grey.At(x, y));
            if (alpha != 0 && alpha != 255) ++between;
        }
    }
    EXPECT_GT(between, 0) << "anti-aliased coverage";
}

// One font file with the family name and style flags the loaded font must report.
struct FactsCase {
    std::string path;
    std::string family;
    bool bold;
    bool italic;
};

// Lets failure messages name the case by family and style.
void PrintTo(const FactsCase& c, std::ostream* out) {
    *out << c.family << (c.bold ? " bold" : "") << (c.italic ? " italic" : "");
}

class FreeTypeFactsTest : public ::testing::TestWithParam<FactsCase> {};

// Size and smoothing do not matter here; only the face's name and flags are compared.
TEST_P(FreeTypeFactsTest, NameAndStyleAreTheFaces) {
    const auto font = TFreeTypeFont::Load(Text::FromLatin1(GetParam().path), 16, FontStyleSmooth);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->FamilyName(), GetParam().family);
    EXPECT_EQ(font->Bold(), GetParam().bold);
    EXPECT_EQ(font->Italic(), GetParam().italic);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, FreeTypeFactsTest,
    ::testing::Values(FactsCase{testing::kDejaVuSans, "DejaVu Sans", false, false},
                      FactsCase{testing::kDejaVuSerifBold, "DejaVu Serif", true, false},
                      FactsCase{testing::kLiberationSerifItalic, "Liberation Serif", false, true},
                      FactsCase{testing::kLiberationMono, "Liberation Mono", false, false}),
    [](const auto& info) {
        // Test names drop the spaces and add the style, so the bold serif case is named
        // DejaVuSerifBold.
        std::string name = info.param.family;
        std::erase(name, ' ');
        return name + (info.param.bold ? "Bold" : "") + (info.param.italic ? "Italic" : "");
    });

}  // namespace
}  // namespace glyphgrid
