// Where a glyph's own drawn pixels lie relative to the pen.
#pragma once

#include <cstdint>

namespace glyphgrid {

class TImageGlyph;

/// A box of pixels relative to the pen (the top-left of the line); 0 x 0 when empty.
struct InkBox {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;

    bool Empty() const { return w <= 0 || h <= 0; }
    friend bool operator==(const InkBox&, const InkBox&) = default;
};

/// The smallest box holding every pixel of the glyph's image whose coverage is minCoverage or
/// more, relative to the pen; 0 x 0 at (0, 0) for a glyph without such pixels (a blank glyph,
/// or one without an image).
InkBox GlyphInkBox(TImageGlyph& glyph, int32_t minCoverage);

/// The smallest box holding every pixel of the glyph's image whose coverage is minCoverage or
/// more and which lies inside the rectangle from (left, top) to (right, bottom), exclusive,
/// relative to the pen; 0 x 0 at (0, 0) when there is none.
InkBox GlyphInkBoxWithin(TImageGlyph& glyph, int32_t minCoverage, int32_t left, int32_t top,
                         int32_t right, int32_t bottom);

/// The part of a box inside the rectangle from (left, top) to (right, bottom), exclusive;
/// 0 x 0 at (0, 0) when nothing is inside.
InkBox ClipInkBox(const InkBox& box, int32_t left, int32_t top, int32_t right, int32_t bottom);

}  // namespace glyphgrid
