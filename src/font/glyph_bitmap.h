// Glyph bitmaps as a rasteriser leaves them (FreeType's pixel modes, rows a signed pitch
// apart) and their conversion into coverage pixmaps.
#pragma once

#include <cstdint>
#include <memory>

#include "image/pixmap.h"

namespace glyphgrid {

/// The pixel layouts of a glyph bitmap; the values are FreeType's pixel mode numbers.
enum class GlyphPixelMode : int32_t {
    None = 0,
    Mono = 1,   ///< one bit per pixel, most significant bit leftmost
    Gray = 2,   ///< one coverage byte per pixel
    Gray2 = 3,  ///< two bits per pixel, leftmost pixel in the top bits
    Gray4 = 4,  ///< four bits per pixel, leftmost pixel in the top bits
    Lcd = 5,    ///< three horizontal coverage samples per pixel
    LcdV = 6,   ///< three vertical coverage samples per pixel (three rows per pixel row)
    Bgra = 7,   ///< premultiplied blue, green, red, alpha bytes
};

/// A view of a glyph bitmap. A negative pitch stores the rows bottom up, buffer pointing at the
/// lowest row in memory; every row holds |pitch| bytes.
struct GlyphBitmap {
    const uint8_t* buffer = nullptr;
    int32_t width = 0;  ///< samples across (three per pixel for Lcd)
    int32_t rows = 0;   ///< sample rows (three per pixel row for LcdV)
    int32_t pitch = 0;
    GlyphPixelMode mode = GlyphPixelMode::None;
};

/// The bitmap's width in pixels.
int32_t GlyphBitmapPixelWidth(const GlyphBitmap& bitmap);
/// The bitmap's height in pixels.
int32_t GlyphBitmapPixelRows(const GlyphBitmap& bitmap);

/// A FORMAT_ALPHA8 pixmap (alignment 4) of the bitmap's coverage with a transparent border of
/// the given width on every side; every byte outside the pasted bitmap is 0. One-bit pixels
/// read as 0 or 255, two- and four-bit levels are spread over 0..255, LCD samples are
/// averaged and colour bitmaps give their alpha. No byte beyond a row's |pitch| is read.
/// Null when the bitmap has no pixels across, an unknown mode, no buffer for its rows, or a
/// size a pixmap cannot hold.
std::shared_ptr<TPixmap> GlyphCoveragePixmap(const GlyphBitmap& bitmap, int32_t border);

}  // namespace glyphgrid
