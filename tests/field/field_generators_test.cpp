// The generators on shapes whose distances are known: a square's true distances byte for byte,
// the multi-channel field's median giving the same side everywhere, the four-channel field's
// alpha being the true field, orientation, clash correction, and calls from several threads.
#include "field/field_generators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "field/edge_colouring.h"
#include "field/error_correction.h"

namespace glyphgrid::field {
namespace {

// A clockwise square (y up) from (2, 2) to (8, 8): filled inside.
Shape Square() {
    Shape shape;
    Contour c;
    const Vec2 p[4] = {{2, 2}, {2, 8}, {8, 8}, {8, 2}};
    for (int i = 0; i < 4; ++i) c.edges.push_back(EdgeSegment::Line(p[i], p[(i + 1) % 4]));
    shape.contours.push_back(c);
    return shape;
}

// The exact signed distance to that square, positive inside.
double SquareDistance(double x, double y) {
    const double dx = std::max(2.0 - x, x - 8.0), dy = std::max(2.0 - y, y - 8.0);
    if (dx <= 0 && dy <= 0) return -std::max(dx, dy);
    return -std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
}

FieldGrid Grid() {
    FieldGrid grid;
    grid.width = 10;
    grid.height = 10;
    grid.left = 0.0;
    grid.top = 10.0;
    grid.range = 4.0;
    return grid;
}

uint8_t Stored(double d, double range) {
    return static_cast<uint8_t>(std::lround(255.0 * std::clamp(0.5 + d / range, 0.0, 1.0)));
}

TEST(FieldGeneratorsTest, SdfOfASquareIsItsTrueDistance) {
    const FieldGrid grid = Grid();
    const std::vector<uint8_t> sdf = GenerateSdf(Square(), grid);
    ASSERT_EQ(sdf.size(), 100u);
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            const double d = SquareDistance(x + 0.5, 10.0 - y - 0.5);
            EXPECT_EQ(sdf[static_cast<size_t>(y * grid.width + x)], Stored(d, grid.range))
                << x << "," << y;
        }
    }
}

TEST(FieldGeneratorsTest, ReversedContourTurnsTheFieldInsideOut) {
    Shape reversed = Square();
    reversed.contours[0].Reverse();
    const std::vector<uint8_t> sdf = GenerateSdf(Square(), Grid());
    const std::vector<uint8_t> flipped = GenerateSdf(reversed, Grid());
    for (size_t i = 0; i < sdf.size(); ++i) EXPECT_EQ(sdf[i] + flipped[i], 255) << i;
}

uint8_t Median3(const uint8_t* p) {
    return std::max(std::min(p[0], p[1]), std::min(std::max(p[0], p[1]), p[2]));
}

TEST(FieldGeneratorsTest, MsdfMedianIsTheSquare) {
    Shape shape = Square();
    ColourEdges(shape);
    const FieldGrid grid = Grid();
    const std::vector<uint8_t> msdf = GenerateMsdf(shape, grid);
    ASSERT_EQ(msdf.size(), 300u);
    bool channelsDiffer = false;
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            const uint8_t* p = &msdf[static_cast<size_t>(y * grid.width + x) * 3];
            const double d = SquareDistance(x + 0.5, 10.0 - y - 0.5);
            // Along the sides (away from the corners) the median is the true distance.
            if (std::fabs(d) < 2.0) {
                EXPECT_EQ(Median3(p) >= 128, d > 0) << x << "," << y;
            }
            const bool nearSide = (x + 0.5 > 2 && x + 0.5 < 8) || (9.5 - y > 2 && 9.5 - y < 8);
            if (nearSide) {
                EXPECT_EQ(Median3(p), Stored(d, grid.range)) << x << "," << y;
            }
            channelsDiffer = channelsDiffer || p[0] != p[1] || p[1] != p[2];
        }
    }
    // Beyond the corners the channels part: the pseudo-distances of the sides' lines.
    EXPECT_TRUE(channelsDiffer);
}

TEST(FieldGeneratorsTest, MtsdfIsTheMsdfWithTheTrueDistanceInAlpha) {
    Shape shape = Square();
    ColourEdges(shape);
    const std::vector<uint8_t> msdf = GenerateMsdf(shape, Grid());
    const std::vector<uint8_t> mtsdf = GenerateMtsdf(shape, Grid());
    const std::vector<uint8_t> sdf = GenerateSdf(shape, Grid());
    ASSERT_EQ(mtsdf.size(), 400u);
    for (size_t i = 0; i < 100; ++i) {
        EXPECT_EQ(mtsdf[i * 4 + 0], msdf[i * 3 + 0]);
        EXPECT_EQ(mtsdf[i * 4 + 1], msdf[i * 3 + 1]);
        EXPECT_EQ(mtsdf[i * 4 + 2], msdf[i * 3 + 2]);
        EXPECT_EQ(mtsdf[i * 4 + 3], sdf[i]);
    }
}

TEST(ErrorCorrectionTest, ClashingPixelBecomesItsMedian) {
    FieldPixels field;
    field.width = 2;
    field.height = 1;
    // Both pixels are inside by their medians, red and green cross the outline between them
    // by far more than the threshold, and the left one's blue is the farther from 0.5.
    field.values = {0.9f, 0.1f, 0.95f, 0.1f, 0.9f, 0.6f};
    CorrectClashes(field, 0.25);
    EXPECT_EQ(field.values[0], 0.9f);
    EXPECT_EQ(field.values[1], 0.9f);
    EXPECT_EQ(field.values[2], 0.9f);
    // The right pixel is the smaller artifact and stays.
    EXPECT_EQ(field.values[3], 0.1f);
    EXPECT_EQ(field.values[4], 0.9f);
    EXPECT_EQ(field.values[5], 0.6f);
}

TEST(ErrorCorrectionTest, SmallDifferencesAreNoClash) {
    FieldPixels field;
    field.width = 2;
    field.height = 1;
    field.values = {0.55f, 0.45f, 0.9f, 0.45f, 0.55f, 0.8f};
    const std::vector<float> before = field.values;
    CorrectClashes(field, 0.25);
    EXPECT_EQ(field.values, before);
}

TEST(FieldGeneratorsTest, ThreadsGiveTheSameBytes) {
    Shape shape;
    Contour blob;
    blob.edges = {EdgeSegment::Cubic({1, 1}, {1, 9}, {9, 9}, {9, 5}),
                  EdgeSegment::Quadratic({9, 5}, {9, 1}, {5, 3}),
                  EdgeSegment::Line({5, 3}, {1, 1})};
    shape.contours.push_back(blob);
    ColourEdges(shape);
    const std::vector<uint8_t> alone = GenerateMtsdf(shape, Grid());
    std::vector<std::vector<uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&shape, &result] { result = GenerateMtsdf(shape, Grid()); });
    }
    for (std::thread& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, alone);
}

}  // namespace
}  // namespace glyphgrid::field
