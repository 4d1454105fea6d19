// The outline model: signed distances and pseudo-distances of lines and curves against
// distances measured by dense sampling, the cubic equation's roots, splitting in thirds, and
// edge colouring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "field/edge_colouring.h"
#include "field/shape.h"

namespace glyphgrid::field {
namespace {

struct DistanceCase {
    const char* name;
    EdgeSegment edge;
};

void PrintTo(const DistanceCase& c, std::ostream* os) {
    *os << c.name;
}

// The distance from p to the segment by sampling it densely, and the side p lies on relative
// to the nearest sample's direction (positive on the right).
double SampledDistance(const EdgeSegment& e, Vec2 p, double& side) {
    double best = 1e300;
    constexpr int kSamples = 20000;
    for (int i = 0; i <= kSamples; ++i) {
        const double t = static_cast<double>(i) / kSamples;
        const double d = Length(e.Point(t) - p);
        if (d < best) {
            best = d;
            side = Cross(p - e.Point(t), e.Direction(t));
        }
    }
    return best;
}

class EdgeDistanceTest : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(EdgeDistanceTest, MatchesDenseSamplingInSizeAndSide) {
    const EdgeSegment& e = GetParam().edge;
    int checked = 0;
    for (double x = -3.0; x <= 13.0; x += 0.73) {
        for (double y = -3.0; y <= 13.0; y += 0.61) {
            const Vec2 p{x, y};
            double side = 0.0, param = 0.0;
            const double sampled = SampledDistance(e, p, side);
            const SignedDistance d = e.Distance(p, param);
            ASSERT_NEAR(std::fabs(d.distance), sampled, 2e-3) << x << "," << y;
            // Away from the ends the sign is the side of the nearest point's direction.
            if (param > 0.01 && param < 0.99 && sampled > 1e-3) {
                EXPECT_EQ(d.distance > 0, side > 0) << x << "," << y;
                EXPECT_EQ(d.dot, 0.0);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, EdgeDistanceTest,
    ::testing::Values(
        DistanceCase{"Line", EdgeSegment::Line({1, 2}, {9, 7})},
        DistanceCase{"Quadratic", EdgeSegment::Quadratic({0, 0}, {5, 12}, {10, 1})},
        DistanceCase{"FlatQuadratic", EdgeSegment::Quadratic({0, 5}, {5, 5.001}, {10, 5})},
        DistanceCase{"Cubic", EdgeSegment::Cubic({0, 0}, {2, 10}, {8, -4}, {10, 6})},
        DistanceCase{"LoopingCubic", EdgeSegment::Cubic({1, 1}, {12, 9}, {-2, 9}, {9, 1})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EdgeDistanceTest, LineSignsAndEnds) {
    // Upward along x = 0: the right (positive) side is x > 0.
    const EdgeSegment up = EdgeSegment::Line({0, 0}, {0, 10});
    double param = 0.0;
    EXPECT_EQ(up.Distance({3, 5}, param).distance, 3.0);
    EXPECT_EQ(param, 0.5);
    EXPECT_EQ(up.Distance({-2, 4}, param).distance, -2.0);
    // Beyond the end: the distance to the end point, and a parameter past 1.
    SignedDistance beyond = up.Distance({1, 13}, param);
    EXPECT_DOUBLE_EQ(beyond.distance, std::sqrt(10.0));
    EXPECT_GT(param, 1.0);
    // Its pseudo-distance is to the line continued: 1 to the right.
    up.ToPseudoDistance(beyond, {1, 13}, param);
    EXPECT_DOUBLE_EQ(beyond.distance, 1.0);
    // Before the start, on the left.
    SignedDistance before = up.Distance({-2, -4}, param);
    EXPECT_LT(param, 0.0);
    up.ToPseudoDistance(before, {-2, -4}, param);
    EXPECT_DOUBLE_EQ(before.distance, -2.0);
}

TEST(SolveCubicTest, RootsOfKnownPolynomials) {
    double x[3];
    // (x - 1)(x - 2)(x - 3)
    ASSERT_EQ(SolveCubic(x, 1, -6, 11, -6), 3);
    std::sort(x, x + 3);
    EXPECT_NEAR(x[0], 1.0, 1e-9);
    EXPECT_NEAR(x[1], 2.0, 1e-9);
    EXPECT_NEAR(x[2], 3.0, 1e-9);
    // x^3 + x + 10 = (x + 2)(x^2 - 2x + 5): one real root.
    ASSERT_EQ(SolveCubic(x, 1, 0, 1, 10), 1);
    EXPECT_NEAR(x[0], -2.0, 1e-9);
    // No cubic term: 2x^2 - 8 = 0.
    ASSERT_EQ(SolveCubic(x, 0, 2, 0, -8), 2);
    EXPECT_NEAR(std::max(x[0], x[1]), 2.0, 1e-12);
    EXPECT_NEAR(std::min(x[0], x[1]), -2.0, 1e-12);
}

TEST(SplitInThirdsTest, PartsTraceTheWholeSegment) {
    for (const EdgeSegment& e :
         {EdgeSegment::Line({0, 0}, {3, 9}), EdgeSegment::Quadratic({0, 0}, {5, 12}, {10, 1}),
          EdgeSegment::Cubic({0, 0}, {2, 10}, {8, -4}, {10, 6})}) {
        EdgeSegment parts[3];
        e.SplitInThirds(parts[0], parts[1], parts[2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(parts[k].kind, e.kind);
            for (double t = 0.0; t <= 1.0; t += 0.125) {
                const Vec2 a = parts[k].Point(t), b = e.Point((k + t) / 3.0);
                EXPECT_NEAR(a.x, b.x, 1e-9);
                EXPECT_NEAR(a.y, b.y, 1e-9);
            }
        }
    }
}

// A clockwise (y up) polygon of straight edges through the points.
Contour Polygon(const std::vector<Vec2>& points) {
    Contour c;
    for (size_t i = 0; i < points.size(); ++i) {
        c.edges.push_back(EdgeSegment::Line(points[i], points[(i + 1) % points.size()]));
    }
    return c;
}

int Channels(uint8_t colour) {
    return (colour & 1) + (colour >> 1 & 1) + (colour >> 2 & 1);
}

TEST(EdgeColouringTest, CornersShareExactlyOneChannel) {
    Shape shape;
    shape.contours.push_back(Polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
    shape.contours.push_back(Polygon({{2, 2}, {5, 8}, {8, 2}}));
    ColourEdges(shape);
    for (const Contour& c : shape.contours) {
        const size_t n = c.edges.size();
        for (size_t i = 0; i < n; ++i) {
            const uint8_t a = c.edges[i].colour, b = c.edges[(i + 1) % n].colour;
            EXPECT_EQ(Channels(a), 2) << "edge " << i;
            EXPECT_EQ(Channels(a & b), 1) << "corner after edge " << i;
        }
    }
}

TEST(EdgeColouringTest, SmoothContourIsWhite) {
    // A circle of four quadratic arcs meeting tangentially.
    Shape shape;
    Contour circle;
    circle.edges = {EdgeSegment::Quadratic({0, 5}, {0, 10}, {5, 10}),
                    EdgeSegment::Quadratic({5, 10}, {10, 10}, {10, 5}),
                    EdgeSegment::Quadratic({10, 5}, {10, 0}, {5, 0}),
                    EdgeSegment::Quadratic({5, 0}, {0, 0}, {0, 5})};
    shape.contours.push_back(circle);
    ColourEdges(shape);
    for (const EdgeSegment& e : shape.contours[0].edges) EXPECT_EQ(e.colour, kWhite);
}

TEST(EdgeColouringTest, OneCornerMakesThreeRuns) {
    // A teardrop of one curve from a corner back to it: split in thirds into three runs, the
    // middle one white, the first and last two-channel colours sharing one channel, so that
    // the corner between them is kept.
    Shape shape;
    Contour drop;
    drop.edges = {EdgeSegment::Cubic({0, 0}, {-10, 10}, {10, 10}, {0, 0})};
    shape.contours.push_back(drop);
    ColourEdges(shape);
    const auto& edges = shape.contours[0].edges;
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_EQ(Channels(edges[0].colour), 2);
    EXPECT_EQ(edges[1].colour, kWhite);
    EXPECT_EQ(Channels(edges[2].colour), 2);
    EXPECT_EQ(Channels(edges[0].colour & edges[2].colour), 1);
}

}  // namespace
}  // namespace glyphgrid::field
