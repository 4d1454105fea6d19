// Helpers shared by the drawing-surface tests: opening small windowless contexts and reading
// back pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/draw.h"
#include "gfx/draw_driver.h"
#include "gfx/draw_graphics.h"
#include "gfx/graphics.h"
#include "gfx/image.h"
#include "image/pixmap.h"

namespace glyphgrid::testing_gfx {

/// Starts the graphics modules once and opens a context of width x height without pacing.
std::shared_ptr<TGraphics> OpenSmall(int32_t width, int32_t height, int32_t hertz = 0);

/// The whole back buffer of the current context.
std::shared_ptr<TPixmap> GrabAll();

/// Pixel value at (x, y) as an unsigned ARGB word.
inline uint32_t At(const TPixmap& p, int32_t x, int32_t y) {
    return static_cast<uint32_t>(p.ReadPixel(x, y));
}

/// Fills the whole back buffer with an opaque colour, leaving the blend mode as it was.
void Fill(uint32_t rgb);

/// A pixmap of the format filled from ARGB values given row by row.
std::shared_ptr<TPixmap> MakePixmap(int32_t width, int32_t height, int32_t format,
                                    const std::vector<uint32_t>& argb);

}  // namespace glyphgrid::testing_gfx
