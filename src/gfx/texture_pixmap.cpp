#include "gfx/texture_pixmap.h"

namespace glyphgrid {

int32_t PowerOfTwoAtLeast(int32_t n) {
    int32_t p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

std::shared_ptr<TPixmap> TexturePixmap(const std::shared_ptr<TPixmap>& pixmap, int32_t w2,
                                       int32_t h2, int32_t format) {
    int32_t w = pixmap->width;
    int32_t h = pixmap->height;
    if (w >= w2 && h >= h2) return pixmap->format == format ? pixmap : pixmap->Convert(format);
    auto out = TPixmap::Create(w2, h2, format, 4);
    // The texels past the repeated edge are never sampled at unit scale; clearing them keeps
    // the smaller mip levels, which do see them, the same from run to run.
    out->ClearPixels(0);
    if (w <= 0 || h <= 0) return out;
    out->Paste(*pixmap, 0, 0);
    if (w < w2) out->Paste(*TPixmap::Window(pixmap, w - 1, 0, 1, h), w, 0);
    if (h < h2) out->Paste(*TPixmap::Window(pixmap, 0, h - 1, w, 1), 0, h);
    if (w < w2 && h < h2) out->Paste(*TPixmap::Window(pixmap, w - 1, h - 1, 1, 1), w, h);
    return out;
}

}  // namespace glyphgrid
