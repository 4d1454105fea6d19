// The pixmap a back end uploads as a texture's base level: power-of-two sized, the image
// followed by one copy of its last column and row.
#pragma once

#include <cstdint>
#include <memory>

#include "image/pixmap.h"

namespace glyphgrid {

/// The smallest power of two at least n (1 for n of 1 or less).
int32_t PowerOfTwoAtLeast(int32_t n);

/// The pixmap in `format`, w2 x h2 (at least the pixmap's size): the image at (0, 0), one
/// copy of its last column and row beside it so that filtering at the image's edges never
/// reaches beyond them, and transparent black in the texels past that.
std::shared_ptr<TPixmap> TexturePixmap(const std::shared_ptr<TPixmap>& pixmap, int32_t w2,
                                       int32_t h2, int32_t format);

}  // namespace glyphgrid
