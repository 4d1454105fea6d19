// The drawn-pixel box of a glyph relative to the pen.
#include "layout/glyph_ink.h"

#include <gtest/gtest.h>

#include "font/image_font.h"

namespace glyphgrid {
namespace {

// A glyph whose 6 x 5 image sits at (-2, 3) from the pen, with coverage written per pixel.
std::shared_ptr<TImageGlyph> GlyphWith(std::initializer_list<std::array<int32_t, 3>> pixels) {
    auto pixmap = TPixmap::Create(6, 5, FORMAT_ALPHA8, 4);
    pixmap->ClearPixels(0);
    for (const auto& [x, y, a] : pixels) {
        pixmap->WritePixel(x, y,
                           static_cast<int32_t>((static_cast<uint32_t>(a) << 24) | 0xFFFFFFu));
    }
    auto glyph = std::make_shared<TImageGlyph>();
    glyph->_image = TImage::Load(pixmap, 0, 0, 0, 0);
    glyph->_x = -2;
    glyph->_y = 3;
    glyph->_w = 6;
    glyph->_h = 5;
    return glyph;
}

TEST(GlyphInkBoxTest, BoxHoldsThePixelsThatReachTheCoverage) {
    // A faint pixel at (0, 0) and lit ones at (1, 1) and (4, 3).
    const auto glyph = GlyphWith({{0, 0, 40}, {1, 1, 200}, {4, 3, 128}, {5, 4, 127}});
    EXPECT_EQ(GlyphInkBox(*glyph, 128), (InkBox{-1, 4, 4, 3}));
    EXPECT_EQ(GlyphInkBox(*glyph, 1), (InkBox{-2, 3, 6, 5}));
    EXPECT_EQ(GlyphInkBox(*glyph, 201), InkBox{});
}

TEST(GlyphInkBoxTest, GlyphWithoutImageHasNoInk) {
    TImageGlyph blank;
    blank._x = 1;
    blank._y = 12;
    blank._advance = 5;
    EXPECT_EQ(GlyphInkBox(blank, 1), InkBox{});
    EXPECT_TRUE(GlyphInkBox(*GlyphWith({}), 1).Empty());
}

TEST(GlyphInkBoxTest, BoxWithinARectangleHoldsOnlyThePixelsInsideIt) {
    // Lit pixels at pen offsets (-1, 4), (1, 4) and (2, 6); a faint one at (3, 7).
    const auto glyph = GlyphWith({{1, 1, 200}, {3, 1, 255}, {4, 3, 128}, {5, 4, 60}});
    // Cutting the whole box would keep rows 4 to 6 of columns 0 to 1; only (1, 4) is lit there.
    EXPECT_EQ(GlyphInkBoxWithin(*glyph, 128, 0, 0, 2, 10), (InkBox{1, 4, 1, 1}));
    EXPECT_EQ(ClipInkBox(GlyphInkBox(*glyph, 128), 0, 0, 2, 10), (InkBox{0, 4, 2, 3}));
    EXPECT_EQ(GlyphInkBoxWithin(*glyph, 128, -10, -10, 10, 10), GlyphInkBox(*glyph, 128));
    EXPECT_EQ(GlyphInkBoxWithin(*glyph, 1, 2, 5, 4, 8), (InkBox{2, 6, 2, 2}));
    EXPECT_EQ(GlyphInkBoxWithin(*glyph, 128, 3, 0, 10, 6), InkBox{}) << "nothing lit there";
    EXPECT_EQ(GlyphInkBoxWithin(*glyph, 128, 10, 10, 0, 0), InkBox{}) << "an empty rectangle";
}

TEST(GlyphInkBoxTest, ClippingKeepsThePartInside) {
    const InkBox box{-2, 3, 6, 5};
    EXPECT_EQ(ClipInkBox(box, 0, 0, 10, 10), (InkBox{0, 3, 4, 5}));
    EXPECT_EQ(ClipInkBox(box, 0, 0, 3, 6), (InkBox{0, 3, 3, 3}));
    EXPECT_EQ(ClipInkBox(box, 0, 0, 10, 3), InkBox{}) << "ends where the rectangle starts";
    EXPECT_EQ(ClipInkBox(box, 0, 8, 10, 10), InkBox{}) << "touches the top edge only";
    EXPECT_EQ(ClipInkBox(box, 4, 0, 10, 10), InkBox{}) << "touches the left edge only";
    EXPECT_EQ(ClipInkBox(box, -9, 0, -2, 10), InkBox{}) << "touches the right edge only";
    EXPECT_EQ(ClipInkBox(box, 3, 0, 10, 10), (InkBox{3, 3, 1, 5})) << "one column inside";
    EXPECT_EQ(ClipInkBox(box, -9, 0, -1, 10), (InkBox{-2, 3, 1, 5})) << "one column inside";
    EXPECT_EQ(ClipInkBox(box, 5, 0, 10, 10), InkBox{});
    EXPECT_EQ(ClipInkBox(InkBox{}, 0, 0, 10, 10), InkBox{});
    EXPECT_EQ(ClipInkBox(InkBox{2147483600, 0, 100, 1}, 0, 0, 2147483647, 1),
              (InkBox{2147483600, 0, 47, 1}));
}

}  // namespace
}  // namespace glyphgrid
