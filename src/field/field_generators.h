// The distance field generators over the shared outline model: the true signed distance field
// (one channel), the multi-channel field (three pseudo-distance channels whose median is the
// shape) and the multi-channel field with the true distance in a fourth channel. Each is a pure
// function of its inputs, safe to call from several threads at once.
#pragma once

#include <cstdint>
#include <vector>

#include "field/shape.h"

namespace glyphgrid::field {

/// The pixels a field is made on, in the shape's units: pixel (i, j), rows counted down from
/// the top, samples the shape at (left + i + 0.5, top - j - 0.5). range is the width of the
/// distances the bytes span: a stored value is round(255 x clamp(0.5 + d / range)), d positive
/// inside.
struct FieldGrid {
    int32_t width = 0;
    int32_t height = 0;
    double left = 0.0;
    double top = 0.0;
    double range = 4.0;
};

/// The clash threshold of the multi-channel fields' correction, in pixels of distance.
constexpr double kEdgeThreshold = 1.001;

/// The true signed distance field: one byte per pixel, rows top down.
std::vector<uint8_t> GenerateSdf(const Shape& shape, const FieldGrid& grid);
/// The multi-channel signed distance field of a shape whose edges are coloured (ColourEdges):
/// red, green and blue bytes per pixel, rows top down, each channel the signed pseudo-distance
/// to the nearest edge of its colour, clashing pixels corrected.
std::vector<uint8_t> GenerateMsdf(const Shape& shape, const FieldGrid& grid);
/// GenerateMsdf with a fourth byte per pixel, alpha: the true signed distance.
std::vector<uint8_t> GenerateMtsdf(const Shape& shape, const FieldGrid& grid);

}  // namespace glyphgrid::field
