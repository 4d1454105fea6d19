// Coverage tests of the software device: which pixels triangles, lines and points light,
// through the device API with the back end's projection.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gfx/softdevice/device.h"
#include "device_test_support.h"

namespace glyphgrid::softdevice::testing {
namespace {

constexpr uint32_t kOne = 0x000001;  // a colour that counts coverage under additive blending

// Makes every draw add its colour, so a pixel's blue value counts how often it was drawn.
void CountCoverage(Canvas& c) {
    c.Clear(0);
    c.Device().SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    c.Device().SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    c.Device().SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}

struct RectCase {
    float x0, y0, x1, y1;
};

class WholeNumberRect : public ::testing::TestWithParam<std::array<uint32_t, 2>> {};

TEST_P(WholeNumberRect, CoversExactlyThePixelsInside) {
    const auto [w, h] = GetParam();
    Canvas c(w, h);
    const RectCase cases[] = {{0, 0, 1, 1},   {2, 3, 7, 5},   {0, 0, 13, 9},
                              {-3, -2, 4, 3}, {5, 1, 40, 30}, {7, 6, 2, 1} /* mirrored */,
                              {4, 4, 4, 8}};
    for (const RectCase& r : cases) {
        CountCoverage(c);
        c.Rect(r.x0, r.y0, r.x1, r.y1, kOne);
        const std::vector<uint32_t> px = c.Pixels();
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const bool inside = x >= std::min(r.x0, r.x1) && x < std::max(r.x0, r.x1) &&
                                    y >= std::min(r.y0, r.y1) && y < std::max(r.y0, r.y1);
                ASSERT_EQ(px[y * w + x], inside ? 1u : 0u)
                    << "rect " << r.x0 << "," << r.y0 << " - " << r.x1 << "," << r.y1 << " pixel "
                    << x << "," << y;
            }
        }
    }
}

// A power-of-two size makes the projection exact; the others leave float error that the
// device's sub-pixel snapping has to absorb.
INSTANTIATE_TEST_SUITE_P(BackBufferSizes, WholeNumberRect,
                         ::testing::Values(std::array<uint32_t, 2>{16, 16},
                                           std::array<uint32_t, 2>{13, 9},
                                           std::array<uint32_t, 2>{800 / 40, 600 / 40},
                                           std::array<uint32_t, 2>{37, 23}),
                         [](const auto& info) {
                             return std::to_string(info.param[0]) + "x" +
                                    std::to_string(info.param[1]);
                         });

TEST(DeviceRaster, NeighbouringWholeNumberQuadsNeitherOverlapNorLeaveGaps) {
    Canvas c(23, 17);
    CountCoverage(c);
    // Uneven columns and rows covering more than the back buffer, drawn both as the back
    // end's rectangles and as its image quads.
    const float xs[] = {-2, 0, 1, 4, 5, 9, 16, 22, 23, 30};
    const float ys[] = {-1, 0, 3, 4, 10, 11, 17, 20};
    int n = 0;
    for (size_t i = 0; i + 1 < std::size(xs); ++i) {
        for (size_t j = 0; j + 1 < std::size(ys); ++j, ++n) {
            if (n % 2 == 0) {
                c.Rect(xs[i], ys[j], xs[i + 1], ys[j + 1], kOne);
            } else {
                c.Image(xs[i], ys[j], xs[i + 1], ys[j + 1], 0, 0, 1, 1, kOne);
            }
        }
    }
    for (uint32_t v : c.Pixels()) ASSERT_EQ(v, 1u);
}

TEST(DeviceRaster, JitteredMeshCoversEveryPixelExactlyOnce) {
    // A mesh of triangles with vertices on a quarter-pixel grid: many edges pass exactly
    // through pixel centres, and the fill rule must give each such pixel to one triangle.
    std::mt19937 random(7);
    for (const auto& [w, h] : {std::array<uint32_t, 2>{24, 20}, std::array<uint32_t, 2>{19, 13}}) {
        Canvas c(w, h);
        CountCoverage(c);
        constexpr int kCells = 8;
        const float cellW = (w + 8.0f) / kCells, cellH = (h + 8.0f) / kCells;
        std::uniform_int_distribution<int> jitter(-4, 4);
        std::array<std::array<std::array<float, 2>, kCells + 1>, kCells + 1> grid;
        for (int i = 0; i <= kCells; ++i) {
            for (int j = 0; j <= kCells; ++j) {
                float x = std::round((-4 + i * cellW) * 4) / 4;
                float y = std::round((-4 + j * cellH) * 4) / 4;
                if (i > 0 && i < kCells) x += jitter(random) * 0.25f;
                if (j > 0 && j < kCells) y += jitter(random) * 0.25f;
                grid[i][j] = {x, y};
            }
        }
        std::vector<Vertex> list;
        for (int i = 0; i < kCells; ++i) {
            for (int j = 0; j < kCells; ++j) {
                const auto& a = grid[i][j];
                const auto& b = grid[i + 1][j];
                const auto& d = grid[i][j + 1];
                const auto& e = grid[i + 1][j + 1];
                const auto vtx = [](const std::array<float, 2>& p) {
                    return Vertex{p[0], p[1], 0, kOne, 0, 0};
                };
                if ((i + j) % 3 == 0) {
                    list.insert(list.end(), {vtx(a), vtx(b), vtx(e), vtx(a), vtx(e), vtx(d)});
                } else if ((i + j) % 3 == 1) {
                    list.insert(list.end(), {vtx(a), vtx(b), vtx(d), vtx(b), vtx(e), vtx(d)});
                } else {
                    const Vertex strip[4] = {vtx(a), vtx(b), vtx(d), vtx(e)};
                    ASSERT_EQ(
                        c.Device().DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)),
                        D3D_OK);
                }
            }
        }
        ASSERT_EQ(
            c.Device().DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<uint32_t>(list.size() / 3),
                                       list.data(), sizeof(Vertex)),
            D3D_OK);
        const std::vector<uint32_t> px = c.Pixels();
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(px[y * w + x], 1u) << x << "," << y;
        }
    }
}

// --- The reference for rotated quads: exact point-in-polygon in integers ------------------

// Coordinates in units of 1/512 pixel, so that pixel centres and the test's vertices (on a
// 1/256 grid) are whole numbers.
using Point = std::array<int64_t, 2>;

int64_t Cross(const Point& a, const Point& b, const Point& p) {
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
}

// Crossing-number test for a point on no edge.
bool StrictlyInside(const std::vector<Point>& poly, const Point& p) {
    bool inside = false;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Point& a = poly[i];
        const Point& b = poly[(i + 1) % poly.size()];
        if ((a[1] > p[1]) != (b[1] > p[1])) {
            // p[0] < a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1])
            const int64_t dy = b[1] - a[1];
            const int64_t lhs = (p[0] - a[0]) * dy, rhs = (p[1] - a[1]) * (b[0] - a[0]);
            if (dy > 0 ? lhs < rhs : lhs > rhs) inside = !inside;
        }
    }
    return inside;
}

// Whether p lies on the edge a-b (not at its ends) and the edge is a top or a left edge of
// the polygon: the interior is found by probing just beside the edge's middle.
enum class OnEdge { kNo, kTopLeft, kOther };
OnEdge EdgeAt(const std::vector<Point>& poly, size_t i, const Point& p) {
    const Point& a = poly[i];
    const Point& b = poly[(i + 1) % poly.size()];
    if (Cross(a, b, p) != 0) return OnEdge::kNo;
    if (p[0] < std::min(a[0], b[0]) || p[0] > std::max(a[0], b[0]) || p[1] < std::min(a[1], b[1]) ||
        p[1] > std::max(a[1], b[1])) {
        return OnEdge::kNo;
    }
    // Scale the polygon up so that the middle of the edge moved by one normal length stays
    // integral and very close to the edge.
    constexpr int64_t kScale = 1 << 16;
    std::vector<Point> big;
    for (const Point& q : poly) big.push_back({q[0] * 2 * kScale, q[1] * 2 * kScale});
    const Point normal = {-(b[1] - a[1]), b[0] - a[0]};
    const Point probe = {(a[0] + b[0]) * kScale + normal[0], (a[1] + b[1]) * kScale + normal[1]};
    const int side = StrictlyInside(big, probe) ? 1 : -1;
    const int64_t interiorX = side * normal[0], interiorY = side * normal[1];
    const bool horizontal = a[1] == b[1];
    const bool topLeft = horizontal ? interiorY > 0 : interiorX > 0;
    return topLeft ? OnEdge::kTopLeft : OnEdge::kOther;
}

// The expected coverage of a convex polygon given in drawing coordinates on a 1/256 grid;
// counts the pixel centres that lie exactly on an edge into `onEdge`.
std::vector<uint32_t> ExpectedCoverage(const std::vector<std::array<float, 2>>& corners, uint32_t w,
                                       uint32_t h, int* onEdge) {
    std::vector<Point> poly;
    for (const auto& c : corners) {
        poly.push_back({static_cast<int64_t>(std::llround(c[0] * 512)),
                        static_cast<int64_t>(std::llround(c[1] * 512))});
    }
    std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const Point p = {int64_t{x} * 512 + 256, int64_t{y} * 512 + 256};
            bool onAnyEdge = false, lit = true;
            for (size_t i = 0; i < poly.size(); ++i) {
                const OnEdge e = EdgeAt(poly, i, p);
                if (e == OnEdge::kNo) continue;
                onAnyEdge = true;
                lit = lit && e == OnEdge::kTopLeft;
            }
            out[y * w + x] = (onAnyEdge ? lit : StrictlyInside(poly, p)) ? 1 : 0;
            if (onAnyEdge) ++*onEdge;
        }
    }
    return out;
}

bool CornerOnPixelCentre(const std::vector<std::array<float, 2>>& corners) {
    for (const auto& c : corners) {
        if (c[0] - std::floor(c[0]) == 0.5f && c[1] - std::floor(c[1]) == 0.5f) return true;
    }
    return false;
}

// Returns the number of pixel centres on the quad's edges, the cases the fill rule decides.
int ExpectQuadCoverage(Canvas& c, const std::vector<std::array<float, 2>>& q,
                       const std::string& what) {
    EXPECT_FALSE(CornerOnPixelCentre(q)) << what;
    int onEdge = 0;
    const std::vector<uint32_t> expected = ExpectedCoverage(q, c.Width(), c.Height(), &onEdge);
    // As a fan (diagonal 0-2) and as a strip (diagonal 1-3): the same pixels either way.
    CountCoverage(c);
    c.Polygon(q, kOne);
    EXPECT_EQ(c.Pixels(), expected) << what << " as a fan";
    CountCoverage(c);
    const Vertex strip[4] = {{q[0][0], q[0][1], 0, kOne, 0, 0},
                             {q[1][0], q[1][1], 0, kOne, 0, 0},
                             {q[3][0], q[3][1], 0, kOne, 0, 0},
                             {q[2][0], q[2][1], 0, kOne, 0, 0}};
    EXPECT_EQ(c.Device().DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)), D3D_OK);
    EXPECT_EQ(c.Pixels(), expected) << what << " as a strip";
    return onEdge;
}

TEST(DeviceRaster, RotatedQuadsLightThePixelsWhoseCentresTheyContain) {
    const std::vector<std::vector<std::array<float, 2>>> quads = {
        // 45 degrees: every edge runs through pixel centres.
        {{8, 2}, {14, 8}, {8, 14}, {2, 8}},
        {{8, 2}, {2, 8}, {8, 14}, {14, 8}},  // the other winding
        // A square turned by atan(3/7), with centres on its edges.
        {{13, 10}, {6, 13}, {3, 6}, {10, 3}},
        // Horizontal edges on a row of pixel centres, slanted sides through centres.
        {{3.25f, 2.5f}, {11.75f, 2.5f}, {13.75f, 9.5f}, {1.25f, 9.5f}},
        // Vertical edges on a column of centres.
        {{4.5f, 1.25f}, {9.5f, 3.75f}, {9.5f, 12.25f}, {4.5f, 14.75f}},
        // A thin sliver.
        {{1.0f, 1.0f}, {14.0f, 6.0f}, {14.0f, 7.0f}, {1.0f, 1.5f}},
    };
    for (const auto& [w, h] : {std::array<uint32_t, 2>{16, 16}, std::array<uint32_t, 2>{21, 19}}) {
        Canvas c(w, h);
        for (size_t i = 0; i < quads.size(); ++i) {
            EXPECT_GT(ExpectQuadCoverage(c, quads[i], "quad " + std::to_string(i)), 0)
                << "quad " << i << " has no pixel centre on an edge";
        }
    }
}

TEST(DeviceRaster, RandomRotatedRectanglesMatchThePointInPolygonCount) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> centre(2.0, 14.0), size(1.0, 8.0), angle(0, 6.3);
    Canvas c(16, 16);
    int drawn = 0, onEdge = 0;
    while (drawn < 200) {
        const double cx = centre(random), cy = centre(random);
        const double hw = size(random), hh = size(random), a = angle(random);
        const double ca = std::cos(a), sa = std::sin(a);
        std::vector<std::array<float, 2>> q;
        for (const auto& [sx, sy] : {std::array<int, 2>{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            const double x = cx + sx * hw * ca - sy * hh * sa;
            const double y = cy + sx * hw * sa + sy * hh * ca;
            // Every other rectangle lies on a half-pixel grid, where edges through pixel
            // centres are common; the others on a 1/64 grid, which is nearly general.
            const double grid = drawn % 2 == 0 ? 2 : 64;
            q.push_back({static_cast<float>(std::round(x * grid) / grid),
                         static_cast<float>(std::round(y * grid) / grid)});
        }
        if (CornerOnPixelCentre(q)) continue;
        onEdge += ExpectQuadCoverage(c, q, "rectangle " + std::to_string(drawn));
        ++drawn;
    }
    // The fill rule must actually have been put to the test.
    EXPECT_GT(onEdge, 60);
}

TEST(DeviceRaster, HugeAndInvalidCoordinatesAreClippedOrDropped) {
    Canvas c(9, 7);
    CountCoverage(c);
    c.Rect(-1e7f, -3e6f, 5e7f, 4e6f, kOne);
    for (uint32_t v : c.Pixels()) ASSERT_EQ(v, 1u);
    // A triangle with one corner far away still lights exactly the pixels of its near part:
    // everything left of x = 4 and above y = 3 here, with the far corner making the other
    // edges nearly straight through whole-number lines.
    CountCoverage(c);
    c.Polygon({{0, 0}, {4, 0}, {4, 3}, {-1e9f, 3}}, kOne);
    const std::vector<uint32_t> px = c.Pixels();
    for (uint32_t y = 0; y < 7; ++y) {
        for (uint32_t x = 0; x < 9; ++x) EXPECT_EQ(px[y * 9 + x], x < 4 && y < 3 ? 1u : 0u);
    }
    CountCoverage(c);
    const float nan = std::nanf("");
    c.Polygon({{0, 0}, {nan, 0}, {4, 3}}, kOne);
    c.Polygon({{0, 0}, {INFINITY, 0}, {4, 3}}, kOne);
    for (uint32_t v : c.Pixels()) EXPECT_EQ(v, 0u);
}

TEST(DeviceRaster, CullModeRemovesTrianglesByTheirWindingOnScreen) {
    struct Case {
        uint32_t cull;
        bool clockwiseDrawn, counterClockwiseDrawn;
    };
    for (const Case& k : {Case{D3DCULL_NONE, true, true}, Case{D3DCULL_CW, false, true},
                          Case{D3DCULL_CCW, true, false}}) {
        Canvas c(8, 8);
        c.Device().SetRenderState(D3DRS_CULLMODE, k.cull);
        c.Clear(0);
        // Clockwise as seen on screen (y grows downwards): right, then down.
        c.Polygon({{0, 0}, {4, 0}, {0, 4}}, 0xFF0000);
        c.Polygon({{8, 8}, {4, 8}, {8, 4}}, 0x00FF00);  // also clockwise
        c.Polygon({{4, 0}, {4, 4}, {8, 0}}, 0x0000FF);  // counter-clockwise
        EXPECT_EQ(c.Pixel(0, 0), k.clockwiseDrawn ? 0xFF0000u : 0u) << k.cull;
        EXPECT_EQ(c.Pixel(7, 7), k.clockwiseDrawn ? 0x00FF00u : 0u) << k.cull;
        EXPECT_EQ(c.Pixel(4, 0), k.counterClockwiseDrawn ? 0x0000FFu : 0u) << k.cull;
    }
}

TEST(DeviceRaster, StripOddTrianglesKeepTheWindingOfTheFirst) {
    Canvas c(8, 4);
    c.Device().SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    c.Clear(0);
    // A strip of four triangles whose first is clockwise: none may be culled.
    const Vertex strip[6] = {{0, 0, 0, 0xFF, 0, 0}, {2, 0, 0, 0xFF, 0, 0}, {0, 4, 0, 0xFF, 0, 0},
                             {2, 4, 0, 0xFF, 0, 0}, {0, 8, 0, 0xFF, 0, 0}, {2, 8, 0, 0xFF, 0, 0}};
    ASSERT_EQ(c.Device().DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 4, strip, sizeof(Vertex)), D3D_OK);
    const Vertex turned[4] = {{2, 0, 0, 0xFF00, 0, 0},
                              {6, 0, 0, 0xFF00, 0, 0},
                              {2, 4, 0, 0xFF00, 0, 0},
                              {6, 4, 0, 0xFF00, 0, 0}};
    ASSERT_EQ(c.Device().DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, turned, sizeof(Vertex)), D3D_OK);
    const std::vector<uint32_t> px = c.Pixels();
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(px[y * 8 + x], x < 2 ? 0xFFu : x < 6 ? 0xFF00u : 0u) << x << "," << y;
        }
    }
}

TEST(DeviceRaster, ScissorAndViewportLimitDrawingAndClearing) {
    Canvas c(10, 8);
    c.Clear(0);
    const RECT scissor{1, 2, 4, 5};
    c.Device().SetScissorRect(&scissor);
    c.Device().SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    c.Rect(-5, -5, 50, 50, 0xFF);
    ASSERT_EQ(c.Device().Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF00, 1, 0), D3D_OK);
    c.Device().SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    std::vector<uint32_t> px = c.Pixels();
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 10; ++x) {
            const bool in = x >= 1 && x < 4 && y >= 2 && y < 5;
            EXPECT_EQ(px[y * 10 + x], in ? 0x00FF00u : 0u) << x << "," << y;
        }
    }

    // A viewport maps the projection onto its own rectangle and clips there.
    c.Clear(0);
    const D3DVIEWPORT9 vp{2, 1, 5, 4, 0, 1};
    ASSERT_EQ(c.Device().SetViewport(&vp), D3D_OK);
    const auto projection = BackEndProjection(5, 4);
    c.Device().SetTransform(D3DTS_PROJECTION, projection.data());
    c.Rect(0, 0, 2, 2, 0xFF);        // viewport pixels (0..1, 0..1)
    c.Rect(4, 3, 20, 20, 0xFF0000);  // runs out of the viewport
    px = c.Pixels();
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 10; ++x) {
            uint32_t want = 0;
            if (x >= 2 && x < 4 && y >= 1 && y < 3) want = 0xFF;
            if (x == 6 && y == 4) want = 0xFF0000;
            EXPECT_EQ(px[y * 10 + x], want) << x << "," << y;
        }
    }
    // Clearing with a viewport clears the viewport only; a viewport outside the back buffer
    // is refused.
    ASSERT_EQ(c.Device().Clear(0, nullptr, D3DCLEAR_TARGET, 0x123456, 1, 0), D3D_OK);
    px = c.Pixels();
    EXPECT_EQ(px[1 * 10 + 2], 0x123456u);
    EXPECT_EQ(px[4 * 10 + 6], 0x123456u);
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(px[5 * 10 + 7], 0u);
    const D3DVIEWPORT9 outside{6, 0, 5, 4, 0, 1};
    EXPECT_EQ(c.Device().SetViewport(&outside), D3DERR_INVALIDCALL);
}

TEST(DeviceRaster, ClearRectanglesAreClippedToTheBackBuffer) {
    Canvas c(6, 5);
    c.Clear(0);
    const RECT rects[2] = {{-3, -3, 2, 1}, {4, 3, 60, 60}};
    ASSERT_EQ(c.Device().Clear(2, rects, D3DCLEAR_TARGET, 0xABCDEF, 1, 0), D3D_OK);
    const std::vector<uint32_t> px = c.Pixels();
    for (uint32_t y = 0; y < 5; ++y) {
        for (uint32_t x = 0; x < 6; ++x) {
            const bool in = (x < 2 && y < 1) || (x >= 4 && y >= 3);
            EXPECT_EQ(px[y * 6 + x], in ? 0xABCDEFu : 0u) << x << "," << y;
        }
    }
    EXPECT_EQ(c.Device().Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(c.Device().Clear(0, nullptr, D3DCLEAR_TARGET | 2, 0, 1, 0), D3DERR_INVALIDCALL);
}

// --- Points and lines ----------------------------------------------------------------------

std::vector<std::array<uint32_t, 2>> LitPixels(Canvas& c) {
    std::vector<std::array<uint32_t, 2>> lit;
    const std::vector<uint32_t> px = c.Pixels();
    for (uint32_t y = 0; y < c.Height(); ++y) {
        for (uint32_t x = 0; x < c.Width(); ++x) {
            EXPECT_LE(px[y * c.Width() + x], 1u) << "pixel lit twice at " << x << "," << y;
            if (px[y * c.Width() + x] != 0) lit.push_back({x, y});
        }
    }
    return lit;
}

TEST(DeviceRaster, PointsLightThePixelThatContainsThem) {
    Canvas c(8, 8);
    struct Case {
        float x, y;
        uint32_t px, py;
    };
    for (const Case& k : {Case{2.5f, 3.5f, 2, 3}, Case{2.0f, 3.0f, 2, 3}, Case{2.99f, 3.01f, 2, 3},
                          Case{0.0f, 0.0f, 0, 0}, Case{7.9f, 7.5f, 7, 7}}) {
        CountCoverage(c);
        const Vertex v{k.x, k.y, 0, kOne, 0, 0};
        ASSERT_EQ(c.Device().DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof v), D3D_OK);
        const std::vector<std::array<uint32_t, 2>> want = {{k.px, k.py}};
        EXPECT_EQ(LitPixels(c), want) << k.x << "," << k.y;
    }
    CountCoverage(c);
    const Vertex outside[2] = {{-0.5f, 2, 0, kOne, 0, 0}, {8.0f, 2, 0, kOne, 0, 0}};
    ASSERT_EQ(c.Device().DrawPrimitiveUP(D3DPT_POINTLIST, 2, outside, sizeof(Vertex)), D3D_OK);
    EXPECT_TRUE(LitPixels(c).empty());
}

TEST(DeviceRaster, LinesLightTheirStartButNotTheirEnd) {
    Canvas c(8, 8);
    using Pixels = std::vector<std::array<uint32_t, 2>>;
    struct Case {
        float x0, y0, x1, y1;
        Pixels want;
    };
    // Ends at pixel centres, as the back end's DrawLine shifts them by half a pixel.
    const Case cases[] = {
        {0.5f, 0.5f, 4.5f, 0.5f, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {4.5f, 0.5f, 0.5f, 0.5f, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {1.5f, 1.5f, 1.5f, 4.5f, {{1, 1}, {1, 2}, {1, 3}}},
        {0.5f, 0.5f, 3.5f, 3.5f, {{0, 0}, {1, 1}, {2, 2}}},
        {0.5f, 0.5f, 6.5f, 3.5f, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}}},
        {-3.5f,
         2.5f,
         20.5f,
         2.5f,
         {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}},
    };
    for (const Case& k : cases) {
        CountCoverage(c);
        const Vertex v[2] = {{k.x0, k.y0, 0, kOne, 0, 0}, {k.x1, k.y1, 0, kOne, 0, 0}};
        ASSERT_EQ(c.Device().DrawPrimitiveUP(D3DPT_LINELIST, 1, v, sizeof(Vertex)), D3D_OK);
        EXPECT_EQ(LitPixels(c), k.want) << k.x0 << "," << k.y0 << " - " << k.x1 << "," << k.y1;
    }
}

TEST(DeviceRaster, LineStripsLightEveryJointOnce) {
    Canvas c(8, 8);
    CountCoverage(c);
    const Vertex v[5] = {{0.5f, 0.5f, 0, kOne, 0, 0},
                         {5.5f, 0.5f, 0, kOne, 0, 0},
                         {5.5f, 5.5f, 0, kOne, 0, 0},
                         {0.5f, 5.5f, 0, kOne, 0, 0},
                         {0.5f, 0.5f, 0, kOne, 0, 0}};
    ASSERT_EQ(c.Device().DrawPrimitiveUP(D3DPT_LINESTRIP, 4, v, sizeof(Vertex)), D3D_OK);
    // LitPixels fails on any pixel drawn twice; the closed square has 20 pixels.
    const auto lit = LitPixels(c);
    EXPECT_EQ(lit.size(), 20u);
    for (const auto& p : lit) EXPECT_TRUE(p[0] == 0 || p[0] == 5 || p[1] == 0 || p[1] == 5);
}

TEST(DeviceRaster, ColoursInterpolateLinearlyAcrossScreenSpace) {
    Canvas c(17, 2);
    c.Clear(0);
    // Red rises by 10 per pixel: 0 at x = 0, 170 at x = 17, so pixel i (centre i + 0.5)
    // reads 5 + 10 i. Blue falls the same way along the strip's other side.
    const Vertex v[4] = {{0, 0, 0, 0xFF0000AA, 0, 0},
                         {17, 0, 0, 0xFFAA0000, 0, 0},
                         {0, 2, 0, 0xFF0000AA, 0, 0},
                         {17, 2, 0, 0xFFAA0000, 0, 0}};
    ASSERT_EQ(c.Device().DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 17; ++x) {
            const uint32_t red = 5 + 10 * x, blue = 170 - red;
            EXPECT_EQ(c.Pixel(x, y), (red << 16) | blue) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace glyphgrid::softdevice::testing
