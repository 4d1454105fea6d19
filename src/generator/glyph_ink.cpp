/*
 * Finds the box of a glyph's pixels whose alpha reaches a coverage threshold, placed at the
 * glyph's rectangle, and clips such a box to given bounds, returning an empty box when nothing is
 * left.
 */
#include "generator/glyph_ink.h"

#include <algorithm>

#include "font/image_font.h"

namespace glyphgrid {

InkBox GlyphInkBox(TImageGlyph& glyph, int32_t minCoverage) {
    const std::shared_ptr<TImage> image = glyph.Pixels();
    if (!image || image->pixmaps.empty() || !image->pixmaps[0]) return {};
    const TPixmap& pixmap = *image->pixmaps[0];
    // The start values lie outside every pixel so the first inked pixel sets all four bounds; a
    // right still at -1 means no pixel qualified.
    int32_t left = pixmap.width, top = pixmap.height, right = -1, bottom = -1;
    for (int32_t y = 0; y < pixmap.height; ++y) {
        for (int32_t x = 0; x < pixmap.width; ++x) {
            // Alpha is the top byte of the pixel word, so 0x80FFFFFF gives 128.
            const int32_t alpha =
                static_cast<int32_t>(static_cast<uint32_t>(pixmap.ReadPixel(x, y)) >> 24);
            if (alpha < minCoverage) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    int32_t gx = 0, gy = 0, gw = 0, gh = 0;
    glyph.GetRect(gx, gy, gw, gh);
    // Bounds are inclusive, so left 2 and right 5 give a width of 4.
    return {gx + left, gy + top, right - left + 1, bottom - top + 1};
}

InkBox ClipInkBox(const InkBox& box, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int64_t x0 = std::max<int64_t>(box.x, left);
    const int64_t y0 = std::max<int64_t>(box.y, top);
    // The sum is made in 64 bits so a box reaching past INT32_MAX cannot overflow.
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(box.x) + box.w, right);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(box.y) + box.h, bottom);
    if (box.Empty() || x0 >= x1 || y0 >= y1) return {};
    return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
            static_cast<int32_t>(y1 - y0)};
}

}  // namespace glyphgrid
