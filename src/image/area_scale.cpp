/*
 * Scales an image by area averaging in two passes. AxisTaps lists, for each result column and each
 * result row, the source indices its interval overlaps and the share of each. AreaAverageScale
 * applies the column taps to every source row, keeping double sums, then the row taps to those
 * sums, and rounds only once at the end.
 */
#include "image/area_scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace glyphgrid {

namespace {

// The weights of one axis: for each result pixel, the source pixels its interval overlaps and
// how much of each, as a share of the interval's length.
struct Tap {
    int32_t source;
    double weight;
};

// Source s gets the overlap of [s, s + 1) with [i * span, (i + 1) * span), divided by span;
// indices past length get no tap and so count as zero. With scale 0.5 (span 2), result 0 takes
// sources 0 and 1 at 0.5 each; with scale 2 (span 0.5), result 1 takes source 0 at weight 1.
std::vector<std::vector<Tap>> AxisTaps(int32_t length, int32_t outLength, double scale) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(outLength));
    const double span = 1.0 / scale;
    for (int32_t i = 0; i < outLength; ++i) {
        const double from = i * span, to = (i + 1) * span;
        const auto first = static_cast<int32_t>(std::floor(from));
        for (int32_t s = std::max(first, 0); s < length && s < to; ++s) {
            const double overlap = std::min<double>(to, s + 1) - std::max<double>(from, s);
            if (overlap > 0) taps[static_cast<size_t>(i)].push_back({s, overlap / span});
        }
    }
    return taps;
}

}  // namespace

std::vector<uint8_t> AreaAverageScale(const uint8_t* pixels, int32_t width, int32_t rows,
                                      int32_t pitch, int32_t channels, double scale,
                                      int32_t& outWidth, int32_t& outRows) {
    // The small subtraction stops a product that rounding has pushed just above a whole number
    // from adding an extra pixel.
    outWidth = std::max(1, static_cast<int32_t>(std::ceil(width * scale - 1e-9)));
    outRows = std::max(1, static_cast<int32_t>(std::ceil(rows * scale - 1e-9)));
    const std::vector<std::vector<Tap>> across = AxisTaps(width, outWidth, scale);
    const std::vector<std::vector<Tap>> down = AxisTaps(rows, outRows, scale);
    // Across first, into exact sums of one source row each, then down.
    const size_t rowValues = static_cast<size_t>(outWidth) * static_cast<size_t>(channels);
    std::vector<double> wide(static_cast<size_t>(rows) * rowValues, 0.0);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* in = pixels + static_cast<ptrdiff_t>(y) * pitch;
        double* out = &wide[static_cast<size_t>(y) * rowValues];
        for (int32_t i = 0; i < outWidth; ++i) {
            for (const Tap& tap : across[static_cast<size_t>(i)]) {
                for (int32_t c = 0; c < channels; ++c) {
                    out[i * channels + c] += tap.weight * in[tap.source * channels + c];
                }
            }
        }
    }
    std::vector<uint8_t> result(static_cast<size_t>(outRows) * rowValues, 0);
    for (int32_t j = 0; j < outRows; ++j) {
        for (size_t v = 0; v < rowValues; ++v) {
            double sum = 0;
            for (const Tap& tap : down[static_cast<size_t>(j)]) {
                sum += tap.weight * wide[static_cast<size_t>(tap.source) * rowValues + v];
            }
            // The weights of one result pixel add up to at most 1, so sums stay within 0 to 255
            // apart from rounding, which the clamp absorbs.
            result[static_cast<size_t>(j) * rowValues + v] =
                static_cast<uint8_t>(std::clamp<long>(std::lround(sum), 0, 255));
        }
    }
    return result;
}

}  // namespace glyphgrid
