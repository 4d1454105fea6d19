// The generators: for every pixel, the nearest edge of each channel (and of all), turned into
// stored bytes. An edge is only measured when the box of its points could be nearer than what
// the channels it feeds already have, which skips most edges of a glyph for most pixels.
#include "field/field_generators.h"

#include <algorithm>
#include <cmath>

#include "field/error_correction.h"

namespace glyphgrid::field {

namespace {

// An edge with the box of its points, made once per field.
struct BoxedEdge {
    const EdgeSegment* edge = nullptr;
    double left = 0.0, bottom = 0.0, right = 0.0, top = 0.0;

    // No point of the edge is nearer to p than this.
    double LowerBound(Vec2 p) const {
        const double dx = std::max({left - p.x, 0.0, p.x - right});
        const double dy = std::max({bottom - p.y, 0.0, p.y - top});
        return std::sqrt(dx * dx + dy * dy);
    }
};

// The nearest edge found so far for one channel, with the parameter of its nearest point.
struct Nearest {
    SignedDistance distance;
    const EdgeSegment* edge = nullptr;
    double param = 0.0;

    void Offer(const SignedDistance& d, const EdgeSegment& e, double t) {
        if (Nearer(d, distance)) {
            distance = d;
            edge = &e;
            param = t;
        }
    }
    // The channel's pseudo-distance: its edge's line continued past the nearest end.
    double Pseudo(Vec2 origin) const {
        SignedDistance d = distance;
        if (edge) edge->ToPseudoDistance(d, origin, param);
        return d.distance;
    }
};

enum class Kind { Sdf, Msdf, Mtsdf };

FieldPixels Measure(const Shape& shape, const FieldGrid& grid, Kind kind) {
    std::vector<BoxedEdge> edges;
    edges.reserve(shape.EdgeCount());
    for (const Contour& contour : shape.contours) {
        for (const EdgeSegment& e : contour.edges) {
            BoxedEdge boxed;
            boxed.edge = &e;
            e.Bounds(boxed.left, boxed.bottom, boxed.right, boxed.top);
            edges.push_back(boxed);
        }
    }
    FieldPixels field;
    field.width = grid.width;
    field.height = grid.height;
    field.channels = kind == Kind::Sdf ? 1 : kind == Kind::Msdf ? 3 : 4;
    field.values.resize(static_cast<size_t>(grid.width) * grid.height * field.channels);
    const bool channels = kind != Kind::Sdf;
    const bool whole = kind != Kind::Msdf;
    const double scale = 1.0 / grid.range;
    for (int32_t y = 0; y < grid.height; ++y) {
        for (int32_t x = 0; x < grid.width; ++x) {
            const Vec2 origin{grid.left + x + 0.5, grid.top - y - 0.5};
            Nearest nearest[3], all;
            for (const BoxedEdge& boxed : edges) {
                const EdgeSegment& e = *boxed.edge;
                // The farthest of the distances this edge could still improve.
                double limit = 0.0;
                if (channels) {
                    for (int c = 0; c < 3; ++c) {
                        if ((e.colour >> c) & 1) {
                            limit = std::max(limit, std::fabs(nearest[c].distance.distance));
                        }
                    }
                }
                if (whole) limit = std::max(limit, std::fabs(all.distance.distance));
                if (boxed.LowerBound(origin) > limit) continue;
                double param = 0.0;
                const SignedDistance d = e.Distance(origin, param);
                if (channels) {
                    for (int c = 0; c < 3; ++c) {
                        if ((e.colour >> c) & 1) nearest[c].Offer(d, e, param);
                    }
                }
                if (whole) all.Offer(d, e, param);
            }
            float* out = field.At(x, y);
            if (channels) {
                for (int c = 0; c < 3; ++c) {
                    out[c] = static_cast<float>(nearest[c].Pseudo(origin) * scale + 0.5);
                }
            }
            if (whole) {
                out[field.channels - 1] = static_cast<float>(all.distance.distance * scale + 0.5);
            }
        }
    }
    if (channels) CorrectClashes(field, kEdgeThreshold / grid.range);
    return field;
}

std::vector<uint8_t> Bytes(const FieldPixels& field) {
    std::vector<uint8_t> bytes(field.values.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const double v = std::clamp(static_cast<double>(field.values[i]), 0.0, 1.0);
        bytes[i] = static_cast<uint8_t>(std::lround(255.0 * v));
    }
    return bytes;
}

}  // namespace

std::vector<uint8_t> GenerateSdf(const Shape& shape, const FieldGrid& grid) {
    return Bytes(Measure(shape, grid, Kind::Sdf));
}

std::vector<uint8_t> GenerateMsdf(const Shape& shape, const FieldGrid& grid) {
    return Bytes(Measure(shape, grid, Kind::Msdf));
}

std::vector<uint8_t> GenerateMtsdf(const Shape& shape, const FieldGrid& grid) {
    return Bytes(Measure(shape, grid, Kind::Mtsdf));
}

}  // namespace glyphgrid::field
