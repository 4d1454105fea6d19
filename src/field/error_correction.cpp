// Clash detection between neighbouring pixels of a multi-channel field and their correction.
#include "field/error_correction.h"

#include <cmath>
#include <utility>

namespace glyphgrid::field {

namespace {

bool Flips(float a, float b) {
    return (a > 0.5f) != (b > 0.5f) && (a < 0.5f) != (b < 0.5f);
}

// True when pixel a clashes with its neighbour b and a is the one to correct: both are on the
// same side of the outline by their medians, neither is wholly inside or outside, exactly two
// channels cross the outline between them by at least threshold each, and a's third channel
// is the farther from the outline (so its median is the one an artifact gives).
bool Clashes(const float* a, const float* b, double threshold) {
    const bool aIn = (a[0] > 0.5f) + (a[1] > 0.5f) + (a[2] > 0.5f) >= 2;
    const bool bIn = (b[0] > 0.5f) + (b[1] > 0.5f) + (b[2] > 0.5f) >= 2;
    if (aIn != bIn) return false;
    const auto whole = [](const float* p) {
        return (p[0] > 0.5f && p[1] > 0.5f && p[2] > 0.5f) ||
               (p[0] < 0.5f && p[1] < 0.5f && p[2] < 0.5f);
    };
    if (whole(a) || whole(b)) return false;
    int first, second, third;
    if (Flips(a[0], b[0])) {
        first = 0;
        if (Flips(a[1], b[1])) {
            second = 1;
            third = 2;
        } else if (Flips(a[2], b[2])) {
            second = 2;
            third = 1;
        } else {
            return false;
        }
    } else if (Flips(a[1], b[1]) && Flips(a[2], b[2])) {
        first = 1;
        second = 2;
        third = 0;
    } else {
        return false;
    }
    return std::fabs(a[first] - b[first]) >= threshold &&
           std::fabs(a[second] - b[second]) >= threshold &&
           std::fabs(a[third] - 0.5f) >= std::fabs(b[third] - 0.5f);
}

// Flattens the listed pixels to their medians, after every one was found, so that a correction
// never changes what a later comparison sees.
void Flatten(FieldPixels& field, std::vector<std::pair<int32_t, int32_t>>& clashes) {
    for (const auto& [x, y] : clashes) {
        float* p = field.At(x, y);
        const float m = Median(p[0], p[1], p[2]);
        p[0] = p[1] = p[2] = m;
    }
    clashes.clear();
}

}  // namespace

void CorrectClashes(FieldPixels& field, double threshold) {
    const int32_t w = field.width, h = field.height;
    std::vector<std::pair<int32_t, int32_t>> clashes;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const float* p = field.At(x, y);
            if ((x > 0 && Clashes(p, field.At(x - 1, y), threshold)) ||
                (x < w - 1 && Clashes(p, field.At(x + 1, y), threshold)) ||
                (y > 0 && Clashes(p, field.At(x, y - 1), threshold)) ||
                (y < h - 1 && Clashes(p, field.At(x, y + 1), threshold))) {
                clashes.emplace_back(x, y);
            }
        }
    }
    Flatten(field, clashes);
    // A diagonal neighbour lies farther away, so its channels may differ by more.
    const double diagonal = 2.0 * threshold;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const float* p = field.At(x, y);
            if ((x > 0 && y > 0 && Clashes(p, field.At(x - 1, y - 1), diagonal)) ||
                (x < w - 1 && y > 0 && Clashes(p, field.At(x + 1, y - 1), diagonal)) ||
                (x > 0 && y < h - 1 && Clashes(p, field.At(x - 1, y + 1), diagonal)) ||
                (x < w - 1 && y < h - 1 && Clashes(p, field.At(x + 1, y + 1), diagonal))) {
                clashes.emplace_back(x, y);
            }
        }
    }
    Flatten(field, clashes);
}

}  // namespace glyphgrid::field
