// The pixel operations of glyph effects on plain coverage blocks: straight-alpha "over" against
// exact rational values, the disc of a dilation, the box blur's sums and growth, and laying a
// layer onto RGBA pixels.
#include "image/glyph_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>

namespace glyphgrid {
namespace {

Coverage Dot(int32_t x, int32_t y, uint8_t value) {
    Coverage c;
    c.x = x, c.y = y, c.w = 1, c.h = 1;
    c.pixels = {value};
    return c;
}

int32_t Count(const Coverage& c) {
    int32_t n = 0;
    for (const uint8_t v : c.pixels) n += v != 0;
    return n;
}

// "Over" for every pair of a grid of colours is the exact straight-alpha value rounded to
// nearest, worked out here in doubles.
TEST(GlyphLayersOver, IsTheExactStraightAlphaValueRoundedToNearest) {
    const int values[] = {0, 1, 37, 128, 200, 254, 255};
    for (const int ta : values) {
        for (const int ba : values) {
            for (const int tc : {0, 90, 255}) {
                for (const int bc : {0, 180, 255}) {
                    const RgbaColour top{static_cast<uint8_t>(tc), 10, 250,
                                         static_cast<uint8_t>(ta)};
                    const RgbaColour bottom{static_cast<uint8_t>(bc), 240, 3,
                                            static_cast<uint8_t>(ba)};
                    const RgbaColour got = Over(top, bottom);
                    if (ta == 0) {
                        EXPECT_EQ(got, bottom);
                        continue;
                    }
                    const double a = ta / 255.0 + ba / 255.0 * (1 - ta / 255.0);
                    const double c = (tc * (ta / 255.0) + bc * (ba / 255.0) * (1 - ta / 255.0)) / a;
                    EXPECT_EQ(got.a, std::lround(a * 255)) << ta << " over " << ba;
                    EXPECT_EQ(got.r, std::lround(c))
                        << tc << "," << ta << " over " << bc << "," << ba;
                }
            }
        }
    }
}

// A dilation by radius r covers exactly the whole-pixel offsets within the disc.
struct DiscCase {
    const char* name;
    int32_t radius64;
    int32_t pixels;  // offsets (dx, dy) with dx^2 + dy^2 <= r^2
};

void PrintTo(const DiscCase& c, std::ostream* out) {
    *out << c.name;
}

class GlyphLayersDilate : public ::testing::TestWithParam<DiscCase> {};

TEST_P(GlyphLayersDilate, ADotGrowsIntoTheDiscOfItsRadius) {
    const DiscCase& c = GetParam();
    const Coverage grown = DilateCoverage(Dot(5, -3, 200), c.radius64);
    EXPECT_EQ(Count(grown), c.pixels);
    const int32_t reach = c.radius64 / 64;
    EXPECT_EQ(grown.x, 5 - reach);
    EXPECT_EQ(grown.w, 2 * reach + 1);
    for (int32_t y = grown.y; y < grown.y + grown.h; ++y) {
        for (int32_t x = grown.x; x < grown.x + grown.w; ++x) {
            const int64_t d2 =
                int64_t{64 * (x - 5)} * (64 * (x - 5)) + int64_t{64 * (y + 3)} * (64 * (y + 3));
            EXPECT_EQ(grown.At(x, y), d2 <= int64_t{c.radius64} * c.radius64 ? 200 : 0)
                << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Radii, GlyphLayersDilate,
                         ::testing::Values(DiscCase{"Half", 32, 1}, DiscCase{"One", 64, 5},
                                           DiscCase{"OneAndAHalf", 96, 9}, DiscCase{"Two", 128, 13},
                                           DiscCase{"ThreeAndAQuarter", 208, 37}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GlyphLayersBlur, GrowsByThreeRadiiKeepsTheSumAndIsSymmetric) {
    Coverage block;
    block.x = 10, block.y = 20, block.w = 4, block.h = 3;
    block.pixels.assign(12, 255);
    const Coverage blurred = BoxBlur3(block, 2);
    EXPECT_EQ(blurred.x, 4);
    EXPECT_EQ(blurred.y, 14);
    EXPECT_EQ(blurred.w, 16);
    EXPECT_EQ(blurred.h, 15);
    const int64_t sum = std::accumulate(blurred.pixels.begin(), blurred.pixels.end(), int64_t{0});
    // Each pass rounds each mean: the total stays within a few units per pixel of 12 * 255.
    EXPECT_NEAR(static_cast<double>(sum), 12.0 * 255.0, 0.5 * blurred.w * blurred.h);
    for (int32_t y = 0; y < blurred.h; ++y) {
        for (int32_t x = 0; x < blurred.w; ++x) {
            EXPECT_EQ(blurred.At(blurred.x + x, blurred.y + y),
                      blurred.At(blurred.x + blurred.w - 1 - x, blurred.y + blurred.h - 1 - y));
        }
    }
    // The centre stays the brightest, the corners fade to nothing.
    EXPECT_GT(blurred.At(11, 21), blurred.At(8, 21));
    EXPECT_EQ(blurred.At(4, 14), 0);
    EXPECT_EQ(BoxBlur3(block, 0).pixels, block.pixels);
}

TEST(GlyphLayersBlur, OnePassOfOneIsTheRoundedMeanOfThree) {
    // Radius 1: the first pass gives 255/3 = 85 beside the dot; three passes spread it 3 pixels.
    const Coverage blurred = BoxBlur3(Dot(0, 0, 255), 1);
    EXPECT_EQ(blurred.w, 7);
    EXPECT_EQ(blurred.At(-3, 0), blurred.At(3, 0));
    EXPECT_GT(blurred.At(-3, 0), 0);
    EXPECT_EQ(blurred.At(-3, -3), 0);  // (255/3/3/3/3/3/3) rounds to 0 at the far corner
    EXPECT_EQ(ShiftCoverage(blurred, 4, -1).At(4, -1), blurred.At(0, 0));
}

TEST(GlyphLayersLay, LaysTheLayerWithItsCoverageTimesTheColoursAlpha) {
    uint8_t page[2 * 4] = {10, 20, 30, 255, 0, 0, 0, 0};
    Coverage layer;
    layer.x = 7, layer.y = 3, layer.w = 2, layer.h = 1;
    layer.pixels = {255, 128};
    LayCoverage(page, 8, 7, 3, 2, 1, layer, {200, 100, 0, 128});
    // Pixel 0: alpha 128 over opaque; pixel 1: alpha round(128 * 128 / 255) = 64 over nothing.
    EXPECT_EQ(Over({200, 100, 0, 128}, {10, 20, 30, 255}),
              (RgbaColour{page[0], page[1], page[2], page[3]}));
    EXPECT_EQ(LayerAlpha(128, 128), 64);
    EXPECT_EQ((RgbaColour{page[4], page[5], page[6], page[7]}), (RgbaColour{200, 100, 0, 64}));
    EXPECT_EQ(ThresholdCoverage(layer, 128).pixels, (std::vector<uint8_t>{255, 255}));
    EXPECT_EQ(ThresholdCoverage(layer, 129).pixels, (std::vector<uint8_t>{255, 0}));
}

TEST(GlyphLayersMax, HoldsBothBlocksAndTheLargerValue) {
    const Coverage both = MaxCoverage(Dot(0, 0, 100), Dot(3, 2, 50));
    EXPECT_EQ(both.w, 4);
    EXPECT_EQ(both.h, 3);
    EXPECT_EQ(both.At(0, 0), 100);
    EXPECT_EQ(both.At(3, 2), 50);
    EXPECT_EQ(MaxCoverage(Dot(1, 1, 100), Dot(1, 1, 150)).At(1, 1), 150);
    EXPECT_EQ(Count(both), 2);
}

}  // namespace
}  // namespace glyphgrid
