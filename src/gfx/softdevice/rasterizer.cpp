#include "gfx/softdevice/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace glyphgrid::softdevice {

namespace {

// Positions are fixed point with 8 fractional bits, as on hardware: edge functions are then
// exact integers and the fill rule decides every sample on an edge the same way for both
// triangles that share it.
constexpr int kSubpixelBits = 8;
constexpr int64_t kSubpixels = int64_t{1} << kSubpixelBits;

// Primitives reaching beyond +-2^20 pixels are first cut to that box (far outside any render
// target), which keeps every product of the edge functions within 64 bits.
constexpr double kGuardBand = 1048576.0;

int64_t Snap(double value) {
    return static_cast<int64_t>(std::floor(value * kSubpixels + 0.5));
}

// Floor and ceiling of a / b for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

bool Finite(const ScreenVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool InsideGuardBand(const ScreenVertex& v) {
    return std::abs(v.x) <= kGuardBand && std::abs(v.y) <= kGuardBand;
}

ScreenVertex Mix(const ScreenVertex& a, const ScreenVertex& b, double t) {
    const auto m = [t](double p, double q) { return p + (q - p) * t; };
    return {m(a.x, b.x), m(a.y, b.y), m(a.r, b.r), m(a.g, b.g),
            m(a.b, b.b), m(a.a, b.a), m(a.u, b.u), m(a.v, b.v)};
}

// The plane through three (x, y, value) points; `area` is twice the signed triangle area.
Plane PlaneThrough(const double x[3], const double y[3], double a0, double a1, double a2,
                   double area) {
    Plane p;
    p.dx = ((a1 - a0) * (y[2] - y[0]) - (a2 - a0) * (y[1] - y[0])) / area;
    p.dy = ((a2 - a0) * (x[1] - x[0]) - (a1 - a0) * (x[2] - x[0])) / area;
    p.base = a0 - p.dx * x[0] - p.dy * y[0];
    return p;
}

Interpolants ConstantAttributes(const ScreenVertex& v) {
    Interpolants in;
    in.r.base = v.r;
    in.g.base = v.g;
    in.b.base = v.b;
    in.a.base = v.a;
    in.u.base = v.u;
    in.v.base = v.v;
    return in;
}

}  // namespace

Rasterizer::Rasterizer(const RenderTarget& target, PixelPipeline& pipeline, uint32_t cullMode)
    : target_(target), pipeline_(pipeline), cullMode_(cullMode) {}

void Rasterizer::DrawTriangle(const ScreenVertex& v0, const ScreenVertex& v1,
                              const ScreenVertex& v2) {
    if (!Finite(v0) || !Finite(v1) || !Finite(v2)) return;
    if (InsideGuardBand(v0) && InsideGuardBand(v1) && InsideGuardBand(v2)) {
        FillTriangle(v0, v1, v2);
        return;
    }
    // Cut the triangle to the guard band (Sutherland-Hodgman) and fill the convex remainder
    // as a fan; the fan keeps the winding, so culling decides the same way.
    ScreenVertex polygon[8] = {v0, v1, v2};
    int count = 3;
    for (int side = 0; side < 4 && count >= 3; ++side) {
        const auto inside = [side](const ScreenVertex& v) {
            switch (side) {
                case 0:
                    return v.x >= -kGuardBand;
                case 1:
                    return v.x <= kGuardBand;
                case 2:
                    return v.y >= -kGuardBand;
                default:
                    return v.y <= kGuardBand;
            }
        };
        const auto crossing = [side](const ScreenVertex& a, const ScreenVertex& b) {
            const double limit = (side == 0 || side == 2) ? -kGuardBand : kGuardBand;
            const double pa = side < 2 ? a.x : a.y, pb = side < 2 ? b.x : b.y;
            return (limit - pa) / (pb - pa);
        };
        ScreenVertex out[8];
        int outCount = 0;
        for (int i = 0; i < count; ++i) {
            const ScreenVertex& a = polygon[i];
            const ScreenVertex& b = polygon[(i + 1) % count];
            if (inside(a)) out[outCount++] = a;
            if (inside(a) != inside(b)) out[outCount++] = Mix(a, b, crossing(a, b));
        }
        std::copy(out, out + outCount, polygon);
        count = outCount;
    }
    for (int i = 1; i + 1 < count; ++i) FillTriangle(polygon[0], polygon[i], polygon[i + 1]);
}

void Rasterizer::FillTriangle(const ScreenVertex& v0, const ScreenVertex& v1,
                              const ScreenVertex& v2) {
    const ScreenVertex* v[3] = {&v0, &v1, &v2};
    int64_t px[3], py[3];
    for (int i = 0; i < 3; ++i) {
        px[i] = Snap(v[i]->x);
        py[i] = Snap(v[i]->y);
    }
    int64_t area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    if (area == 0) return;
    // With y pointing down, a positive area is a clockwise triangle on screen.
    if ((cullMode_ == D3DCULL_CW && area > 0) || (cullMode_ == D3DCULL_CCW && area < 0)) return;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(px[1], px[2]);
        std::swap(py[1], py[2]);
        area = -area;
    }

    const int64_t minY = std::min({py[0], py[1], py[2]}), maxY = std::max({py[0], py[1], py[2]});
    const int64_t minX = std::min({px[0], px[1], px[2]}), maxX = std::max({px[0], px[1], px[2]});
    const int64_t rowBegin = std::max<int64_t>(target_.clipTop, CeilDiv(minY, kSubpixels));
    const int64_t rowEnd = std::min<int64_t>(target_.clipBottom, FloorDiv(maxY, kSubpixels) + 1);
    const int64_t colBegin = std::max<int64_t>(target_.clipLeft, CeilDiv(minX, kSubpixels));
    const int64_t colEnd = std::min<int64_t>(target_.clipRight, FloorDiv(maxX, kSubpixels) + 1);
    if (rowBegin >= rowEnd || colBegin >= colEnd) return;

    // Attributes are planes over the snapped positions, so both triangles of a parallelogram
    // get the same planes and a whole-pixel quad maps pixel centres to texel centres.
    double x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = static_cast<double>(px[i]) / kSubpixels;
        y[i] = static_cast<double>(py[i]) / kSubpixels;
    }
    const double areaPixels = static_cast<double>(area) / (kSubpixels * kSubpixels);
    const auto plane = [&](double ScreenVertex::*member) {
        return PlaneThrough(x, y, v[0]->*member, v[1]->*member, v[2]->*member, areaPixels);
    };
    Interpolants in;
    in.r = plane(&ScreenVertex::r);
    in.g = plane(&ScreenVertex::g);
    in.b = plane(&ScreenVertex::b);
    in.a = plane(&ScreenVertex::a);
    in.u = plane(&ScreenVertex::u);
    in.v = plane(&ScreenVertex::v);
    pipeline_.BeginPrimitive(in, true);

    // Edge a -> b has the function E(i, j) = (bx - ax)(256j - ay) - (by - ay)(256i - ax),
    // positive inside. A sample on the edge (E = 0) belongs to the triangle only when the
    // edge is a left edge (going up) or a top edge (horizontal, going right).
    struct Edge {
        int64_t stepX, stepY, origin, threshold;
    } edges[3];
    for (int e = 0; e < 3; ++e) {
        const int a = e, b = (e + 1) % 3;
        const int64_t dx = px[b] - px[a], dy = py[b] - py[a];
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        edges[e] = {-dy * kSubpixels, dx * kSubpixels, dy * px[a] - dx * py[a], topLeft ? 0 : 1};
    }

    for (int64_t j = rowBegin; j < rowEnd; ++j) {
        int64_t first = colBegin, last = colEnd;  // half-open span of covered columns
        bool empty = false;
        for (const Edge& e : edges) {
            // Covered columns satisfy row + stepX * i >= threshold.
            const int64_t row = e.origin + e.stepY * j;
            if (e.stepX > 0) {
                first = std::max(first, CeilDiv(e.threshold - row, e.stepX));
            } else if (e.stepX < 0) {
                last = std::min(last, FloorDiv(row - e.threshold, -e.stepX) + 1);
            } else if (row < e.threshold) {
                empty = true;
            }
        }
        if (!empty && first < last) {
            pipeline_.ShadeSpan(target_, static_cast<int32_t>(j), static_cast<int32_t>(first),
                                static_cast<int32_t>(last));
        }
    }
}

void Rasterizer::DrawLine(const ScreenVertex& from, const ScreenVertex& to) {
    if (!Finite(from) || !Finite(to)) return;
    ScreenVertex a = from, b = to;
    if (!InsideGuardBand(a) || !InsideGuardBand(b)) {
        // Liang-Barsky against the guard band; the parts kept keep their attributes.
        double t0 = 0, t1 = 1;
        const double d[2] = {b.x - a.x, b.y - a.y}, p[2] = {a.x, a.y};
        for (int axis = 0; axis < 2; ++axis) {
            for (double limit : {-kGuardBand, kGuardBand}) {
                const bool lower = limit < 0;
                if (d[axis] == 0) {
                    if (lower ? p[axis] < limit : p[axis] > limit) return;
                    continue;
                }
                const double t = (limit - p[axis]) / d[axis];
                const bool entering = lower ? d[axis] > 0 : d[axis] < 0;
                if (entering) {
                    t0 = std::max(t0, t);
                } else {
                    t1 = std::min(t1, t);
                }
            }
        }
        if (t0 >= t1) return;
        const ScreenVertex start = Mix(from, to, t0), end = Mix(from, to, t1);
        a = start;
        b = end;
    }

    const int64_t ax = Snap(a.x), ay = Snap(a.y), bx = Snap(b.x), by = Snap(b.y);
    const int64_t dx = bx - ax, dy = by - ay;
    if (dx == 0 && dy == 0) return;
    // Step along the major axis through the sample columns (or rows) from the start,
    // inclusive, to the end, exclusive, so that the segments of a strip meet without
    // lighting their shared pixel twice; on the minor axis take the nearest pixel, halves
    // going to the larger coordinate.
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int64_t major0 = xMajor ? ax : ay, majorD = xMajor ? dx : dy;
    const int64_t minor0 = xMajor ? ay : ax, minorD = xMajor ? dy : dx;
    int64_t begin, end;
    if (majorD > 0) {
        begin = CeilDiv(major0, kSubpixels);
        end = CeilDiv(major0 + majorD, kSubpixels);
    } else {
        begin = FloorDiv(major0 + majorD, kSubpixels) + 1;
        end = FloorDiv(major0, kSubpixels) + 1;
    }
    begin = std::max<int64_t>(begin, xMajor ? target_.clipLeft : target_.clipTop);
    end = std::min<int64_t>(end, xMajor ? target_.clipRight : target_.clipBottom);
    const int64_t sign = majorD > 0 ? 1 : -1;
    const int64_t denominator = majorD * sign * kSubpixels;
    for (int64_t k = begin; k < end; ++k) {
        const int64_t along = (k * kSubpixels - major0) * sign;  // 0 .. |majorD|
        const int64_t numerator =
            (minor0 * majorD + (k * kSubpixels - major0) * minorD) * sign + majorD * sign * 128;
        const int64_t m = FloorDiv(numerator, denominator);
        const int64_t i = xMajor ? k : m, j = xMajor ? m : k;
        if (i < target_.clipLeft || i >= target_.clipRight || j < target_.clipTop ||
            j >= target_.clipBottom) {
            continue;
        }
        const double t = static_cast<double>(along) / static_cast<double>(majorD * sign);
        ShadePixel(static_cast<int32_t>(i), static_cast<int32_t>(j), Mix(a, b, t));
    }
}

void Rasterizer::DrawPoint(const ScreenVertex& point) {
    if (!Finite(point) || !InsideGuardBand(point)) return;
    const int64_t i = FloorDiv(Snap(point.x) + kSubpixels / 2, kSubpixels);
    const int64_t j = FloorDiv(Snap(point.y) + kSubpixels / 2, kSubpixels);
    if (i < target_.clipLeft || i >= target_.clipRight || j < target_.clipTop ||
        j >= target_.clipBottom) {
        return;
    }
    ShadePixel(static_cast<int32_t>(i), static_cast<int32_t>(j), point);
}

void Rasterizer::ShadePixel(int32_t x, int32_t y, const ScreenVertex& attributes) {
    pipeline_.BeginPrimitive(ConstantAttributes(attributes), false);
    pipeline_.ShadeSpan(target_, y, x, x + 1);
}

}  // namespace glyphgrid::softdevice
