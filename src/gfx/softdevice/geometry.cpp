/*
 * Turns vertices stored in user memory into screen-space points, lines and triangles for the
 * rasteriser. DescribeVertexFormat works out from a format code where the colour and texture
 * coordinates sit inside a vertex. Draw uses that layout to fetch each vertex, transforms it by
 * the combined matrix into transformed_, and assembles primitives by type. Triangle and Line clip
 * in clip space against the depth range and the eye plane. Only after that does ToScreen divide by
 * w and map into viewport_, which Draw sets before any ToScreen call.
 */
#include "gfx/softdevice/geometry.h"

#include <algorithm>
#include <cstring>

namespace glyphgrid::softdevice {

namespace {

constexpr uint32_t kPositionMask = 0x400E;
constexpr uint32_t kNormal = 0x10;
constexpr uint32_t kPointSize = 0x20;
constexpr uint32_t kSecondColor = 0x80;  // the second (highlight) colour word
constexpr uint32_t kTexCountMask = 0xF00;
constexpr int kTexCountShift = 8;

// A vertex whose w is this small sits on the eye plane; it is clipped away so that the
// division by w never divides by zero.
constexpr double kMinW = 1e-9;

float ReadFloat(const unsigned char* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

uint32_t ReadWord(const unsigned char* p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

}  // namespace

bool DescribeVertexFormat(uint32_t fvf, VertexLayout* layout) {
    const uint32_t known =
        kPositionMask | kNormal | kPointSize | D3DFVF_DIFFUSE | kSecondColor | kTexCountMask;
    // The position bits must equal D3DFVF_XYZ exactly, and no bit outside the known parts may be
    // set.
    if ((fvf & kPositionMask) != D3DFVF_XYZ || (fvf & ~known) != 0) return false;
    const uint32_t texCount = (fvf & kTexCountMask) >> kTexCountShift;
    // The count field can hold up to 15, but at most 8 coordinate sets are accepted.
    if (texCount > 8) return false;
    VertexLayout l;
    // Parts follow the three position floats in a fixed order: normal (12 bytes), point size,
    // diffuse, second colour, then texture coordinates. For example, XYZ plus diffuse plus one
    // coordinate set gives diffuse 12, texCoords 16 and size 24.
    uint32_t offset = 12;
    if (fvf & kNormal) offset += 12;
    if (fvf & kPointSize) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = static_cast<int32_t>(offset);
        offset += 4;
    }
    if (fvf & kSecondColor) offset += 4;
    if (texCount > 0) l.texCoords = static_cast<int32_t>(offset);
    // Each coordinate set is two floats, 8 bytes; only the first set's offset is recorded.
    offset += 8 * texCount;
    l.size = offset;
    *layout = l;
    return true;
}

uint64_t GeometryPipeline::VertexCount(D3DPRIMITIVETYPE type, uint32_t count) {
    // The count is widened to 64 bits so that 3 * count cannot overflow near 2^32. For example, a
    // strip of 4 triangles uses 4 + 2 = 6 vertices.
    const uint64_t n = count;
    if (n == 0) return 0;
    switch (type) {
        case D3DPT_POINTLIST:
            return n;
        case D3DPT_LINELIST:
            return 2 * n;
        case D3DPT_LINESTRIP:
            return n + 1;
        case D3DPT_TRIANGLELIST:
            return 3 * n;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return n + 2;
        default:
            return 0;
    }
}

void GeometryPipeline::Draw(D3DPRIMITIVETYPE type, uint32_t count, const void* vertices,
                            uint32_t stride, const VertexLayout& layout, const GeometryState& state,
                            Rasterizer& rasterizer) {
    const uint64_t vertexCount = VertexCount(type, count);
    if (vertexCount == 0) return;
    // The viewport is copied first because ToScreen, called during assembly, reads viewport_
    // rather than state.
    viewport_ = state.viewport;
    transformed_.resize(vertexCount);
    const double* m = state.matrix;
    const auto* bytes = static_cast<const unsigned char*>(vertices);
    for (uint64_t i = 0; i < vertexCount; ++i) {
        const unsigned char* p = bytes + i * stride;
        const double x = ReadFloat(p), y = ReadFloat(p + 4), z = ReadFloat(p + 8);
        // A format without diffuse colour draws opaque white.
        const uint32_t color = layout.diffuse >= 0 ? ReadWord(p + layout.diffuse) : 0xFFFFFFFFu;
        ClipVertex& v = transformed_[i];
        // Row vector times matrix: output component j sums x, y and z times m[j], m[4 + j] and m[8
        // + j], plus m[12 + j].
        v.x = x * m[0] + y * m[4] + z * m[8] + m[12];
        v.y = x * m[1] + y * m[5] + z * m[9] + m[13];
        v.z = x * m[2] + y * m[6] + z * m[10] + m[14];
        v.w = x * m[3] + y * m[7] + z * m[11] + m[15];
        v.a = static_cast<double>(color >> 24);
        // Lighting zeroes red, green and blue but keeps the vertex alpha.
        if (state.lighting) {
            v.r = v.g = v.b = 0;
        } else {
            v.r = static_cast<double>((color >> 16) & 0xFF);
            v.g = static_cast<double>((color >> 8) & 0xFF);
            v.b = static_cast<double>(color & 0xFF);
        }
        if (layout.texCoords >= 0) {
            v.u = ReadFloat(p + layout.texCoords);
            v.v = ReadFloat(p + layout.texCoords + 4);
        } else {
            v.u = v.v = 0;
        }
    }

    const ClipVertex* v = transformed_.data();
    switch (type) {
        case D3DPT_POINTLIST:
            for (uint64_t i = 0; i < vertexCount; ++i) {
                // A point is never partially clipped: it is drawn only when it lies inside all
                // three planes, which also keeps w away from zero for ToScreen.
                if (v[i].z >= 0 && v[i].z <= v[i].w && v[i].w >= kMinW) {
                    rasterizer.DrawPoint(ToScreen(v[i]));
                }
            }
            break;
        case D3DPT_LINELIST:
            for (uint64_t i = 0; i + 1 < vertexCount; i += 2) Line(v[i], v[i + 1], rasterizer);
            break;
        case D3DPT_LINESTRIP:
            for (uint64_t i = 0; i + 1 < vertexCount; ++i) Line(v[i], v[i + 1], rasterizer);
            break;
        case D3DPT_TRIANGLELIST:
            for (uint64_t i = 0; i + 2 < vertexCount; i += 3) {
                Triangle(v[i], v[i + 1], v[i + 2], rasterizer);
            }
            break;
        case D3DPT_TRIANGLESTRIP:
            // Every second triangle of a strip runs the other way round; swapping its first
            // two vertices gives all of them the winding of the first for culling.
            for (uint64_t i = 0; i + 2 < vertexCount; ++i) {
                if (i % 2 == 0) {
                    Triangle(v[i], v[i + 1], v[i + 2], rasterizer);
                } else {
                    Triangle(v[i + 1], v[i], v[i + 2], rasterizer);
                }
            }
            break;
        case D3DPT_TRIANGLEFAN:
            // Each fan triangle shares the first vertex: vertices 0,1,2 form the first triangle,
            // 0,2,3 the second, and so on.
            for (uint64_t i = 1; i + 1 < vertexCount; ++i) {
                Triangle(v[0], v[i], v[i + 1], rasterizer);
            }
            break;
    }
}

ScreenVertex GeometryPipeline::ToScreen(const ClipVertex& v) const {
    // Callers pass only vertices with w >= kMinW, so this division is bounded.
    const double nx = v.x / v.w, ny = v.y / v.w;
    ScreenVertex s;
    s.x = viewport_.X + (nx + 1.0) * viewport_.Width * 0.5;
    // Clip-space y grows upwards while screen rows grow downwards, hence 1 - ny. So ny = 1 maps to
    // viewport Y and ny = -1 maps to Y + Height.
    s.y = viewport_.Y + (1.0 - ny) * viewport_.Height * 0.5;
    s.r = v.r;
    s.g = v.g;
    s.b = v.b;
    s.a = v.a;
    s.u = v.u;
    s.v = v.v;
    return s;
}

namespace {

// Signed distances to the three planes a vertex must lie on the inner side of: the near and
// far ends of the depth range (0 <= z <= w) and the eye plane.
double PlaneDistance(int plane, double z, double w) {
    // A non-negative distance means the vertex is on the inner side of that plane.
    switch (plane) {
        case 0:
            return z;
        case 1:
            return w - z;
        default:
            return w - kMinW;
    }
}

}  // namespace

void GeometryPipeline::Triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                                Rasterizer& rasterizer) {
    const auto inside = [](const ClipVertex& v) { return v.z >= 0 && v.z <= v.w && v.w >= kMinW; };
    // A triangle that lies wholly inside skips clipping and keeps its exact vertices.
    if (inside(a) && inside(b) && inside(c)) {
        rasterizer.DrawTriangle(ToScreen(a), ToScreen(b), ToScreen(c));
        return;
    }
    // Clipping a convex polygon against one plane adds at most one vertex, so three planes grow a
    // triangle to at most 6 vertices (3 to 4 to 5 to 6).
    ClipVertex polygon[6] = {a, b, c};
    int count = 3;
    // Once fewer than three vertices remain, nothing is drawable and the remaining planes are
    // skipped.
    for (int plane = 0; plane < 3 && count >= 3; ++plane) {
        ClipVertex out[6];
        int outCount = 0;
        for (int i = 0; i < count; ++i) {
            const ClipVertex& p = polygon[i];
            const ClipVertex& q = polygon[(i + 1) % count];
            const double dp = PlaneDistance(plane, p.z, p.w), dq = PlaneDistance(plane, q.z, q.w);
            if (dp >= 0) out[outCount++] = p;
            if ((dp >= 0) != (dq >= 0)) {
                // The signs of dp and dq differ, so the denominator is nonzero. t is where the
                // distance reaches 0; for example, dp = 2 and dq = -6 give t = 0.25.
                const double t = dp / (dp - dq);
                const auto m = [t](double s, double e) { return s + (e - s) * t; };
                out[outCount++] = {m(p.x, q.x), m(p.y, q.y), m(p.z, q.z), m(p.w, q.w), m(p.r, q.r),
                                   m(p.g, q.g), m(p.b, q.b), m(p.a, q.a), m(p.u, q.u), m(p.v, q.v)};
            }
        }
        std::copy(out, out + outCount, polygon);
        count = outCount;
    }
    if (count < 3) return;
    const ScreenVertex first = ToScreen(polygon[0]);
    // The clipped polygon stays convex, so a fan from its first vertex covers it.
    for (int i = 1; i + 1 < count; ++i) {
        rasterizer.DrawTriangle(first, ToScreen(polygon[i]), ToScreen(polygon[i + 1]));
    }
}

void GeometryPipeline::Line(const ClipVertex& a, const ClipVertex& b, Rasterizer& rasterizer) {
    // The segment is kept as a parameter range [t0, t1] along a to b and narrowed plane by plane.
    double t0 = 0, t1 = 1;
    for (int plane = 0; plane < 3; ++plane) {
        const double da = PlaneDistance(plane, a.z, a.w), db = PlaneDistance(plane, b.z, b.w);
        if (da < 0 && db < 0) return;
        // When a is outside, the crossing point becomes the new start; for example, da = -1 and db
        // = 3 give t = 0.25.
        if (da < 0) t0 = std::max(t0, da / (da - db));
        if (db < 0) t1 = std::min(t1, da / (da - db));
    }
    // A start past the end means no part of the segment is inside every plane.
    if (t0 > t1) return;
    const auto at = [&](double t) {
        const auto m = [t](double s, double e) { return s + (e - s) * t; };
        return ClipVertex{m(a.x, b.x), m(a.y, b.y), m(a.z, b.z), m(a.w, b.w), m(a.r, b.r),
                          m(a.g, b.g), m(a.b, b.b), m(a.a, b.a), m(a.u, b.u), m(a.v, b.v)};
    };
    // Unclipped ends use the original vertices, so they are not recomputed through interpolation.
    rasterizer.DrawLine(t0 == 0 ? ToScreen(a) : ToScreen(at(t0)),
                        t1 == 1 ? ToScreen(b) : ToScreen(at(t1)));
}

}  // namespace glyphgrid::softdevice
