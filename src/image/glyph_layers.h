// The pixel operations glyph effects are made of: coverage images placed relative to a pen,
// grown by a disc (dilation), offset and blurred, and straight-alpha colours laid "over" one
// another. Each is a small function of plain pixels, so that every layer of a composed glyph is
// made by one step that can be checked on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glyphgrid {

/// A colour in straight (not premultiplied) alpha, as a PNG stores it.
struct RgbaColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const RgbaColour&, const RgbaColour&) = default;
};

/// Coverage values (0 to 255) of a w x h block whose top-left pixel lies at (x, y) from a pen;
/// every pixel outside the block has coverage 0.
struct Coverage {
    int32_t x = 0, y = 0, w = 0, h = 0;
    std::vector<uint8_t> pixels;  ///< w * h values, rows top to bottom

    bool Empty() const { return w <= 0 || h <= 0; }
    /// The coverage at (px, py) from the pen; 0 outside the block.
    uint8_t At(int32_t px, int32_t py) const {
        const int32_t cx = px - x, cy = py - y;
        if (cx < 0 || cy < 0 || cx >= w || cy >= h) return 0;
        return pixels[static_cast<size_t>(cy) * static_cast<size_t>(w) + static_cast<size_t>(cx)];
    }
};

/// Every value at least minimum becomes 255, every other 0: what a sheet that lights a pixel
/// from a coverage threshold shows.
Coverage ThresholdCoverage(const Coverage& c, int32_t minimum);
/// The most coverage within a disc of radius64 / 64 pixels of each pixel: the offsets (dx, dy)
/// with (64 dx)^2 + (64 dy)^2 <= radius64^2. The block grows by the disc's whole-pixel radius
/// on every side.
Coverage DilateCoverage(const Coverage& c, int32_t radius64);
/// The same coverage moved by (dx, dy) pixels.
Coverage ShiftCoverage(Coverage c, int32_t dx, int32_t dy);
/// The larger of the two coverages at every pixel, over the block holding both.
Coverage MaxCoverage(const Coverage& a, const Coverage& b);
/// Three box blurs of radius r (a window of 2r + 1 pixels, zero beyond the block), each a
/// horizontal pass and then a vertical one; every pass rounds its mean to nearest
/// ((sum + n / 2) / n for n = 2r + 1). The block grows by 3r on every side. Three boxes come
/// close to a Gaussian of standard deviation sqrt(r (r + 1)).
Coverage BoxBlur3(const Coverage& c, int32_t r);

/// A layer's alpha at a pixel: its coverage times its colour's alpha, rounded to nearest.
inline uint8_t LayerAlpha(uint8_t coverage, uint8_t alpha) {
    return static_cast<uint8_t>((uint32_t{coverage} * alpha + 127u) / 255u);
}
/// top laid "over" bottom in straight alpha, each channel rounded to nearest: the alpha is
/// ta + ba (1 - ta), each colour channel (tc ta + bc ba (1 - ta)) over that alpha. A fully
/// transparent top leaves bottom as it is.
RgbaColour Over(RgbaColour top, RgbaColour bottom);

/// Lays a layer of one colour over the straight-alpha RGBA pixels of a block: the pixel at
/// (px, py) from the pen sits at page + ((py - top) * pitch + (px - left) * 4), for the w x h
/// block from (left, top). The layer's alpha at each pixel is LayerAlpha(its coverage, the
/// colour's alpha).
void LayCoverage(uint8_t* page, int32_t pitch, int32_t left, int32_t top, int32_t w, int32_t h,
                 const Coverage& layer, RgbaColour colour);

/// Lays a colour image over the pixels of a block as LayCoverage does: colours holds one
/// straight-alpha colour for each pixel of place's block (place's own pixels are not read), and
/// each is laid with its alpha times alpha, rounded to nearest.
void LayColours(uint8_t* page, int32_t pitch, int32_t left, int32_t top, int32_t w, int32_t h,
                const Coverage& place, const std::vector<RgbaColour>& colours, uint8_t alpha);

}  // namespace glyphgrid
