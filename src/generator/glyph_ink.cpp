#include "generator/glyph_ink.h"

#include <algorithm>

#include "font/image_font.h"
#include "image/pixmap.h"

namespace glyphgrid {

std::optional<InkBox> GlyphInkBox(TImageGlyph& glyph) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    glyph.GetRect(x, y, w, h);
    const std::shared_ptr<TImage> image = glyph.Pixels();
    if (!image || image->pixmaps.empty() || !image->pixmaps[0]) return std::nullopt;
    TPixmap& pixels = *image->pixmaps[0];
    std::optional<InkBox> box;
    for (int32_t row = 0; row < pixels.height; ++row) {
        for (int32_t col = 0; col < pixels.width; ++col) {
            const int32_t coverage = (static_cast<uint32_t>(pixels.ReadPixel(col, row)) >> 24);
            if (coverage < kInkCoverage) continue;
            if (!box) {
                box = InkBox{x + col, y + row, x + col + 1, y + row + 1};
            } else {
                box->left = std::min(box->left, x + col);
                box->top = std::min(box->top, y + row);
                box->right = std::max(box->right, x + col + 1);
                box->bottom = std::max(box->bottom, y + row + 1);
            }
        }
    }
    return box;
}

}  // namespace glyphgrid
