// Text drawn into a real drawing context and read back: glyph images land at their rectangles
// from the pen, with origin, handle and rotation of the context applied.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "font/default_font_bitmap.h"
#include "font/freetype_font.h"
#include "font/image_font.h"
#include "font/reference_face.h"
#include "gfx/draw.h"
#include "gfx/draw_driver.h"
#include "gfx/graphics.h"
#include "io/filesystem.h"
#include "support/text_printer.h"

namespace glyphgrid {
namespace {

using testing::Floor64;
using testing::ReferenceFace;
using testing::ReferenceGlyph;

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 96;

// Whether pixel (x, y) should be white.
using Expectation = std::function<bool(int32_t x, int32_t y)>;

class FontDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static const bool started = [] {
            StartFreeTypeFonts();
            StartGraphicsModules();
            return true;
        }();
        (void)started;
        ASSERT_NE(OpenGraphics(kWidth, kHeight, 0, 60, 0), nullptr);
        SetColor(0, 0, 0);
        DrawRect(0, 0, kWidth, kHeight);
        SetColor(255, 255, 255);
    }
    void TearDown() override {
        SetCurrentFont(nullptr);
        CloseOpenedGraphics();
    }

    // Reads the back buffer and compares every pixel: white where expected, black elsewhere.
    static void ExpectPixels(const Expectation& white) {
        const auto grab = GrabPixmap(0, 0, kWidth, kHeight);
        ASSERT_NE(grab, nullptr);
        int32_t whites = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool want = white(x, y);
                const uint32_t pixel = static_cast<uint32_t>(grab->ReadPixel(x, y));
                ASSERT_EQ(pixel, want ? 0xFFFFFFFFu : 0xFF000000u) << "pixel " << x << ", " << y;
                whites += want ? 1 : 0;
            }
        }
        RecordProperty("white_pixels", whites);
    }

    // Whether the default font's character code has pixel (k, r) set.
    static bool DefaultBit(int32_t code, int32_t k, int32_t r) {
        if (k < 0 || k >= 8 || r < 0 || r >= 16) return false;
        const uint8_t bits = DefaultFontBitmap()[static_cast<size_t>(r * 96 + code - 32)];
        return ((bits >> k) & 1) != 0;
    }
};

TEST_F(FontDrawTest, GlyphImagesLandAtTheirRectanglesFromThePen) {
    const int32_t size = 24;
    const auto font = TImageFont::Load(SystemPathToText(testing::kDejaVuSans), size, 4);
    ASSERT_NE(font, nullptr);
    SetCurrentFont(font);
    DrawTextAt("gA", 20.0f, 30.0f);

    ReferenceFace ref(testing::kDejaVuSans, size);
    const int32_t ascend = Floor64(ref.Metrics().ascender);
    const ReferenceGlyph g = ref.Load(ref.GlyphOf('g'), FT_LOAD_RENDER);
    const ReferenceGlyph a = ref.Load(ref.GlyphOf('A'), FT_LOAD_RENDER);
    // Each bitmap (inside its transparent border) sits at pen + (left, ascend - top).
    const auto covered = [&](const ReferenceGlyph& glyph, int32_t penX, int32_t penY, int32_t x,
                             int32_t y) {
        const int32_t bx = x - (penX + glyph.left), by = y - (penY + ascend - glyph.top);
        return bx >= 0 && by >= 0 && bx < glyph.width && by < glyph.rows && glyph.At(bx, by) >= 128;
    };
    const int32_t secondPen = 20 + Floor64(g.advance);
    ExpectPixels([&](int32_t x, int32_t y) {
        return covered(g, 20, 30, x, y) || covered(a, secondPen, 30, x, y);
    });
}

TEST_F(FontDrawTest, AGlyphLargerThanTheBackBufferDrawsItsPartOnTheBackBuffer) {
    // At 16 px the capitals of this 16-units-per-em font are some 1800 x 3000 pixels, with a
    // hole in the middle of A: pens far from the glyph's corner show each of its edges.
    const std::string path =
        std::string(GLYPHGRID_SOURCE_DIR) + "/tests/data/fonts/huge_glyphs.ttf";
    const int32_t size = 16;
    const auto font = TImageFont::Load(SystemPathToText(path), size, 4);
    ASSERT_NE(font, nullptr);
    SetCurrentFont(font);
    ReferenceFace ref(path, size);
    const int32_t ascend = Floor64(ref.Metrics().ascender);
    const ReferenceGlyph a = ref.Load(ref.GlyphOf('A'), FT_LOAD_RENDER);
    ASSERT_GT(a.width, 1500);
    ASSERT_GT(a.rows, 2500);
    const struct {
        int32_t x, y;
    } pens[] = {{20, 30},                                         // bottom-left corner
                {-a.width / 4 - a.left + 40, 30 + a.rows / 4},    // the hole's lower left
                {-a.width + 120 - a.left, a.rows - ascend + 40},  // top-right corner
                {kWidth + 10, 30},                                // right of the back buffer
                {-a.width - a.left - 5, 30}};                     // left of it
    for (const auto& pen : pens) {
        SCOPED_TRACE(std::to_string(pen.x) + ", " + std::to_string(pen.y));
        SetColor(0, 0, 0);
        DrawRect(0, 0, kWidth, kHeight);
        SetColor(255, 255, 255);
        DrawTextAt("A", static_cast<float>(pen.x), static_cast<float>(pen.y));
        ExpectPixels([&](int32_t x, int32_t y) {
            const int32_t bx = x - (pen.x + a.left), by = y - (pen.y + ascend - a.top);
            return bx >= 0 && by >= 0 && bx < a.width && by < a.rows && a.At(bx, by) >= 128;
        });
    }
    // No texture of the whole glyph was made: it would be 2048 x 4096 texels.
    const auto image = font->LoadGlyph(font->CharToGlyph('A'))->Pixels();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->frames[0], nullptr);
}

// Blended translucently over black, a white distance field glyph leaves each of its values
// exactly in every colour channel, as smooth coverage does.
TEST_F(FontDrawTest, DistanceFieldsBlendedOverBlackLeaveTheirValues) {
    const int32_t size = 20, spread = 6;
    const auto font = TImageFont::Load(SystemPathToText(testing::kLiberationSerifItalic), size,
                                       FontStyleSmooth | FontStyleSdf, spread);
    ASSERT_NE(font, nullptr);
    SetCurrentFont(font);
    const int32_t saved = GetBlend();
    SetBlend(BlendTranslucent);
    DrawTextAt("Rg", 25.0f, 20.0f);
    SetBlend(saved);

    ReferenceFace ref(testing::kLiberationSerifItalic, size);
    const int32_t ascend = Floor64(ref.Metrics().ascender);
    const ReferenceGlyph r = ref.RenderSdf(ref.GlyphOf('R'), spread);
    const ReferenceGlyph g = ref.RenderSdf(ref.GlyphOf('g'), spread);
    const ReferenceGlyph rAdvance = ref.Load(ref.GlyphOf('R'), FT_LOAD_DEFAULT);
    ASSERT_GT(r.width, 0);
    ASSERT_GT(g.width, 0);
    const int32_t gPen = 25 + Floor64(rAdvance.advance);
    // The fields overlap: the later one is blended over the earlier.
    const auto value = [&](const ReferenceGlyph& glyph, int32_t penX, int32_t x, int32_t y) {
        const int32_t bx = x - (penX + glyph.left), by = y - (20 + ascend - glyph.top);
        const bool inside = bx >= 0 && by >= 0 && bx < glyph.width && by < glyph.rows;
        return inside ? int32_t{glyph.At(bx, by)} : 0;
    };
    const auto grab = GrabPixmap(0, 0, kWidth, kHeight);
    ASSERT_NE(grab, nullptr);
    int32_t lit = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t first = value(r, 25, x, y);
            const int32_t second = value(g, gPen, x, y);
            // 255 * a + d * (255 - a), over 255, rounded as the device rounds: compared
            // within one step.
            const double want = second + first * (255.0 - second) / 255.0;
            const auto pixel = static_cast<uint32_t>(grab->ReadPixel(x, y));
            const int32_t red = static_cast<int32_t>((pixel >> 16) & 0xFF);
            ASSERT_EQ(pixel & 0xFF, (pixel >> 8) & 0xFF) << x << ", " << y;
            ASSERT_EQ(pixel & 0xFF, static_cast<uint32_t>(red)) << x << ", " << y;
            if (first == 0 || second == 0) {
                ASSERT_EQ(red, first + second) << x << ", " << y;
            } else {
                ASSERT_NEAR(red, want, 1.0) << x << ", " << y;
            }
            lit += red > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, r.width * r.rows / 2);
}

TEST_F(FontDrawTest, TheDefaultFontDrawsItsBitmapAtThePen) {
    SetCurrentFont(nullptr);
    DrawTextAt("H~", 5.0f, 7.0f);
    ExpectPixels([&](int32_t x, int32_t y) {
        return DefaultBit('H', x - 5, y - 7) || DefaultBit('~', x - 13, y - 7);
    });
}

TEST_F(FontDrawTest, OriginAndHandleShiftTheText) {
    SetCurrentFont(nullptr);
    SetDrawOrigin(12.0f, 9.0f);
    SetDrawHandle(3.0f, 5.0f);
    DrawTextAt("#", 10.0f, 10.0f);
    // The handle is subtracted: the character lands at (10 + 12 - 3, 10 + 9 - 5).
    ExpectPixels([&](int32_t x, int32_t y) { return DefaultBit('#', x - 19, y - 14); });
}

TEST_F(FontDrawTest, ARotationTurnsGlyphsAndPen) {
    SetCurrentFont(nullptr);
    SetDrawRotation(90.0f);
    DrawTextAt("FL", 60.0f, 10.0f);
    // Under (ix, iy, jx, jy) = (0, -1, 1, 0) a glyph pixel (k, r) goes to (pen x - 1 - r,
    // pen y + k), and the pen moves down by 8 per character.
    ExpectPixels([&](int32_t x, int32_t y) {
        const int32_t r = 60 - 1 - x;
        return DefaultBit('F', y - 10, r) || DefaultBit('L', y - 18, r);
    });
}

TEST_F(FontDrawTest, SpacesAndMissingCharactersDrawNothing) {
    const auto font = TImageFont::Load(SystemPathToText(testing::kDejaVuSans), 20, 4);
    ASSERT_NE(font, nullptr);
    SetCurrentFont(font);
    DrawTextAt(Text(std::u16string(u"  \u0378 ")), 30.0f, 30.0f);
    ExpectPixels([](int32_t, int32_t) { return false; });
}

}  // namespace
}  // namespace glyphgrid
