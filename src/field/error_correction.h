// Correction of clashing pixels in a multi-channel field: where two neighbouring pixels disagree
// in two channels at once by more than an edge's worth, bilinear interpolation between them
// would make a spot of the wrong side; such a pixel is flattened to its median.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glyphgrid::field {

/// A field of three or four channels of floats (0.5 on the outline), rows of width pixels;
/// channels 0 to 2 are the multi-channel distances.
struct FieldPixels {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 3;
    std::vector<float> values;

    float* At(int32_t x, int32_t y) {
        return values.data() + (static_cast<size_t>(y) * width + x) * channels;
    }
    const float* At(int32_t x, int32_t y) const {
        return values.data() + (static_cast<size_t>(y) * width + x) * channels;
    }
};

/// The median of three values.
inline float Median(float a, float b, float c) {
    return a < b ? (b < c ? b : (a < c ? c : a)) : (a < c ? a : (b < c ? c : b));
}

/// Finds the pixels that clash with a horizontal or vertical neighbour by at least threshold
/// (in field units: the edge threshold in pixels over the range in pixels), sets their three
/// channels to their median, then does the same with the diagonal neighbours (at twice the
/// threshold: a step across and one down). Channel 3, when there is one, is left alone.
void CorrectClashes(FieldPixels& field, double threshold);

}  // namespace glyphgrid::field
