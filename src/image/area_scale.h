// Resampling by area averaging: each pixel of the result is the mean of the source pixels its
// square covers, each weighted by how much of it is covered. Shrinking this way keeps every
// source pixel's share (no detail skipped, no aliasing); enlarging gives each source pixel a
// square of its own with blended edges.
#pragma once

#include <cstdint>
#include <vector>

namespace glyphgrid {

/// An image of width x rows pixels of channels bytes each, rows pitch bytes apart (top row
/// first), scaled by scale (> 0) in both directions: the result is ceil(width * scale) x
/// ceil(rows * scale) pixels (at least 1 x 1), tightly packed, and its pixel (i, j) covers the
/// source square [i / scale, (i + 1) / scale) x [j / scale, (j + 1) / scale); parts of that
/// square beyond the source count as zero. Every channel is averaged alike, so an image with
/// alpha should be premultiplied. Each value is rounded to nearest.
std::vector<uint8_t> AreaAverageScale(const uint8_t* pixels, int32_t width, int32_t rows,
                                      int32_t pitch, int32_t channels, double scale,
                                      int32_t& outWidth, int32_t& outRows);

}  // namespace glyphgrid
