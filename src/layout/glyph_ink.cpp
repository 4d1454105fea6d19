/*
 * Finds the bounding box of a glyph's pixels whose alpha reaches a coverage threshold, relative to
 * the pen, optionally only within a rectangle. GlyphInkBox passes the whole int32 range as that
 * rectangle to GlyphInkBoxWithin, and ClipInkBox cuts an existing box to a rectangle without
 * looking at pixels.
 */
#include "layout/glyph_ink.h"

#include <algorithm>
#include <limits>

#include "font/image_font.h"

namespace glyphgrid {

InkBox GlyphInkBoxWithin(TImageGlyph& glyph, int32_t minCoverage, int32_t left, int32_t top,
                         int32_t right, int32_t bottom) {
    const std::shared_ptr<TImage> image = glyph.Pixels();
    // Only the first pixmap is scanned; without an image the box is empty.
    if (!image || image->pixmaps.empty() || !image->pixmaps[0]) return {};
    const TPixmap& pixmap = *image->pixmaps[0];
    int32_t gx = 0, gy = 0, gw = 0, gh = 0;
    glyph.GetRect(gx, gy, gw, gh);
    // The rectangle in the pixmap's own coordinates, cut to the pixmap.
    const auto inside = [](int64_t v, int32_t limit) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, 0, limit));
    };
    // Subtracting in int64 keeps INT32_MIN minus gx from overflowing; e.g. left -5 with gx -3
    // gives -2, clamped to column 0.
    const int32_t x0 = inside(int64_t{left} - gx, pixmap.width);
    const int32_t x1 = inside(int64_t{right} - gx, pixmap.width);
    const int32_t y0 = inside(int64_t{top} - gy, pixmap.height);
    const int32_t y1 = inside(int64_t{bottom} - gy, pixmap.height);
    // Starting maxX at -1 lets the check below tell that no pixel passed.
    int32_t minX = x1, minY = y1, maxX = -1, maxY = -1;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            // Coverage is the top byte of the pixel, so 0x80FFFFFF reads as 128.
            const int32_t alpha =
                static_cast<int32_t>(static_cast<uint32_t>(pixmap.ReadPixel(x, y)) >> 24);
            if (alpha < minCoverage) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) return {};
    // The maxima are inclusive, hence the +1.
    return {gx + minX, gy + minY, maxX - minX + 1, maxY - minY + 1};
}

InkBox GlyphInkBox(TImageGlyph& glyph, int32_t minCoverage) {
    constexpr int32_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int32_t kHigh = std::numeric_limits<int32_t>::max();
    return GlyphInkBoxWithin(glyph, minCoverage, kLow, kLow, kHigh, kHigh);
}

InkBox ClipInkBox(const InkBox& box, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int64_t x0 = std::max<int64_t>(box.x, left);
    const int64_t y0 = std::max<int64_t>(box.y, top);
    // Widened so x + w cannot overflow.
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(box.x) + box.w, right);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(box.y) + box.h, bottom);
    // An empty input box stays empty even when its corner lies inside the rectangle.
    if (box.Empty() || x0 >= x1 || y0 >= y1) return {};
    return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
            static_cast<int32_t>(y1 - y0)};
}

}  // namespace glyphgrid
