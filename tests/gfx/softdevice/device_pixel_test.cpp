// Pixel-value tests of the software device: texturing, filtering, mip selection, texture
// stage operations, the alpha test and blending.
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

// Creates a managed A8R8G8B8 texture. If creation fails, the test is marked failed and whatever
// was left in t is returned.
std::shared_ptr<IDirect3DTexture9> MakeTexture(Canvas& c, uint32_t w, uint32_t h, uint32_t levels) {
    std::shared_ptr<IDirect3DTexture9> t;
    EXPECT_EQ(c.Device().CreateTexture(w, h, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
              D3D_OK);
    return t;
}

// One parameter set: the texture filter, the mip filter and the back-buffer size. The same texels
// are checked on even and odd buffer sizes.
struct UnitScaleCase {
    uint32_t filter;
    uint32_t mipFilter;
    uint32_t width, height;  // back buffer
};

// The name of a texture filter value (D3DTEXF_NONE, POINT or LINEAR).
const char* FilterName(uint32_t filter) {
    // Any value other than NONE and POINT prints as Linear.
    return filter == D3DTEXF_NONE ? "None" : filter == D3DTEXF_POINT ? "Point" : "Linear";
}

// gtest uses this overload to print a parameter in failure messages.
void PrintTo(const UnitScaleCase& k, std::ostream* os) {
    *os << FilterName(k.filter) << " filter, " << FilterName(k.mipFilter) << " mip filter, "
        << k.width << " x " << k.height;
}

class UnitScaleTexture : public ::testing::TestWithParam<UnitScaleCase> {};

TEST_P(UnitScaleTexture, ReproducesItsTexelsExactly) {
    const UnitScaleCase k = GetParam();
    Canvas c(k.width, k.height);
    // An 8 x 4 texture holding a 5 x 3 image, with a full mip chain whose smaller levels
    // hold other values: any use of them would show.
    std::mt19937 random(99);
    auto texture = MakeTexture(c, 8, 4, 0);
    // Level count 0 requests the full chain: 8x4, 4x2, 2x1 and 1x1 make 4 levels.
    ASSERT_EQ(texture->GetLevelCount(), 4u);
    std::vector<uint32_t> texels(32);
    for (uint32_t& t : texels) t = static_cast<uint32_t>(random());
    FillLevel(*texture, 0, [&](uint32_t x, uint32_t y) { return texels[y * 8 + x]; });
    for (uint32_t level = 1; level < 4; ++level) {
        FillLevel(*texture, level, [](uint32_t, uint32_t) { return 0x80FF00FFu; });
    }
    c.BindTexture(texture, k.filter, k.mipFilter);

    // The positions include negative ones and ones beyond the buffer, so the image is clipped at
    // the top left and at the bottom right. (9,7) runs past both edges of the 13 x 11 buffer.
    for (const auto& [px, py] : {std::array<int, 2>{3, 2}, std::array<int, 2>{0, 0},
                                 std::array<int, 2>{-2, -1}, std::array<int, 2>{9, 7}}) {
        // Colour from the texture.
        c.Clear(0);
        c.SetStage(D3DTOP_SELECTARG1);
        // Texture coordinates of 5/8 and 3/4 cover exactly 5 x 3 texels of the 8 x 4 level, one
        // texel per pixel.
        c.Image(px, py, px + 5.0f, py + 3.0f, 0, 0, 5 / 8.0f, 3 / 4.0f);
        std::vector<uint32_t> pixels = c.Pixels();
        for (int y = 0; y < static_cast<int>(k.height); ++y) {
            for (int x = 0; x < static_cast<int>(k.width); ++x) {
                const int tx = x - px, ty = y - py;
                const bool in = tx >= 0 && tx < 5 && ty >= 0 && ty < 3;
                // Alpha is masked off the expected texel because the canvas pixels carry RGB only.
                ASSERT_EQ(pixels[y * k.width + x], in ? texels[ty * 8 + tx] & 0xFFFFFFu : 0u)
                    << "at " << x << "," << y << " drawn at " << px << "," << py;
            }
        }
        // Alpha from the texture: white scaled by it (source alpha, zero).
        c.Clear(0);
        // The colour becomes the second argument. The expected a * 0x010101 shows it is white
        // here, so the blend puts the texel alpha into every channel.
        c.Device().SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        c.Device().SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        c.Device().SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        c.Device().SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        c.Image(px, py, px + 5.0f, py + 3.0f, 0, 0, 5 / 8.0f, 3 / 4.0f);
        // Blending is switched off again so that the next position's first pass draws unblended.
        c.Device().SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        pixels = c.Pixels();
        for (int ty = 0; ty < 3; ++ty) {
            for (int tx = 0; tx < 5; ++tx) {
                const int x = px + tx, y = py + ty;
                if (x < 0 || y < 0 || x >= static_cast<int>(k.width) ||
                    y >= static_cast<int>(k.height)) {
                    continue;
                }
                const uint32_t a = texels[ty * 8 + tx] >> 24;
                // For example, a texel alpha of 9C must give 9C9C9C.
                ASSERT_EQ(pixels[y * k.width + x], a * 0x010101u) << tx << "," << ty;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, UnitScaleTexture,
                         ::testing::Values(UnitScaleCase{D3DTEXF_POINT, D3DTEXF_NONE, 16, 16},
                                           UnitScaleCase{D3DTEXF_LINEAR, D3DTEXF_NONE, 16, 16},
                                           UnitScaleCase{D3DTEXF_POINT, D3DTEXF_POINT, 16, 16},
                                           UnitScaleCase{D3DTEXF_LINEAR, D3DTEXF_LINEAR, 16, 16},
                                           UnitScaleCase{D3DTEXF_POINT, D3DTEXF_POINT, 13, 11},
                                           UnitScaleCase{D3DTEXF_LINEAR, D3DTEXF_LINEAR, 13, 11},
                                           UnitScaleCase{D3DTEXF_LINEAR, D3DTEXF_LINEAR, 800 / 50,
                                                         600 / 50}),
                         [](const auto& info) {
                             // This gives names like LinearMipNone_16x16. Every case differs in
                             // filters or size, so the names are unique, as gtest requires.
                             const UnitScaleCase& k = info.param;
                             return std::string(FilterName(k.filter)) + "Mip" +
                                    FilterName(k.mipFilter) + "_" + std::to_string(k.width) +
                                    "x" + std::to_string(k.height);
                         });

TEST(DevicePixels, TexelCoordinatesAHairOffTheCentresStillHitThem) {
    // Interpolation leaves texture coordinates like k + 0.5 +- epsilon; positions and
    // coordinates are quantised to 1/256 so that such errors vanish under both filters.
    const float offsets[] = {-2e-6f, 2e-6f};
    const float shifts[] = {-1e-3f, 1e-3f};
    for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        Canvas c(8, 8);
        std::mt19937 random(5);
        auto texture = MakeTexture(c, 8, 8, 1);
        std::vector<uint32_t> texels(64);
        for (uint32_t& t : texels) t = static_cast<uint32_t>(random()) | 0xFF000000u;
        FillLevel(*texture, 0, [&](uint32_t x, uint32_t y) { return texels[y * 8 + x]; });
        c.BindTexture(texture, filter, D3DTEXF_NONE);
        c.SetStage(D3DTOP_SELECTARG1);
        for (float du : offsets) {
            for (float dx : shifts) {
                c.Clear(0);
                // The rectangle is shifted by dx and the texture window by du, in opposite
                // directions on the two axes, so rounding is approached from both sides. Pixels
                // 1..6 by 2..7 must still show texels 0..5 by 0..5.
                c.Image(1 + dx, 2 - dx, 7 + dx, 8 - dx, du, -du, 6 / 8.0f + du, 6 / 8.0f - du);
                for (uint32_t y = 2; y < 8; ++y) {
                    for (uint32_t x = 1; x < 7; ++x) {
                        ASSERT_EQ(c.Pixel(x, y), texels[(y - 2) * 8 + (x - 1)] & 0xFFFFFFu)
                            << "filter " << filter << " offsets " << du << "," << dx << " at " << x
                            << "," << y;
                    }
                }
            }
        }
    }
}

TEST(DevicePixels, LinearFilteringBlendsNeighboursAtQuarterTexelOffsets) {
    Canvas c(4, 1);
    auto texture = MakeTexture(c, 2, 1, 1);
    FillLevel(*texture, 0, [](uint32_t x, uint32_t) { return x == 0 ? 0xFF000000u : 0xFFC9C9C9u; });
    c.BindTexture(texture, D3DTEXF_LINEAR, D3DTEXF_NONE);
    c.SetStage(D3DTOP_SELECTARG1);
    // Four pixels across two texels: the centres fall at texel coordinates 0.25, 0.75, 1.25
    // and 1.75, that is before the first centre, a quarter and three quarters of the way
    // between the two, and after the second; the blends round to nearest.
    c.Image(0, 0, 4, 1, 0, 0, 1, 1);
    EXPECT_EQ(c.Pixel(0, 0), 0u);         // clamped below texel 0's centre
    EXPECT_EQ(c.Pixel(1, 0), 0x323232u);  // 201 / 4 = 50.25
    EXPECT_EQ(c.Pixel(2, 0), 0x979797u);  // 201 * 3 / 4 = 150.75
    EXPECT_EQ(c.Pixel(3, 0), 0xC9C9C9u);
    // At a level of detail of 0 (v is at unit scale here) the magnification filter decides;
    // minified, the minification filter.
    c.Device().SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    c.Image(0, 0, 4, 1, 0, 0, 1, 1);
    EXPECT_EQ(c.Pixel(1, 0), 0u);
    EXPECT_EQ(c.Pixel(2, 0), 0xC9C9C9u);
    auto wide = MakeTexture(c, 8, 1, 1);
    // Blue alternates between 0 and FF. A pixel covering two texels averages them under linear
    // minification and takes a single texel under point sampling.
    FillLevel(*wide, 0, [](uint32_t x, uint32_t) { return 0xFF000000u | (x % 2) * 0xFFu; });
    c.BindTexture(wide, D3DTEXF_POINT, D3DTEXF_NONE);
    c.Device().SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    c.Image(0, 0, 4, 1, 0, 0, 1, 1);  // two texels per pixel: linear averages them
    // (0 + 255) / 2 = 127.5, which rounds to 128 = 0x80.
    EXPECT_EQ(c.Pixel(0, 0), 0x000080u);
    c.Device().SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    c.Image(0, 0, 4, 1, 0, 0, 1, 1);
    // Pixel 0's centre maps to texel coordinate 1.0, the edge between texels 0 and 1, and point
    // sampling picks texel 1.
    EXPECT_EQ(c.Pixel(0, 0), 0x0000FFu);
}

TEST(DevicePixels, ClampAddressingRepeatsTheEdgeTexels) {
    for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        Canvas c(12, 12);
        auto texture = MakeTexture(c, 4, 4, 1);
        // Each texel stores its x in red and its y in blue, so a pixel shows which texel it came
        // from.
        FillLevel(*texture, 0, [](uint32_t x, uint32_t y) { return 0xFF000000u | (x << 16) | y; });
        c.BindTexture(texture, filter, D3DTEXF_NONE);
        c.SetStage(D3DTOP_SELECTARG1);
        // u and v run from -1 to 2 over 12 pixels: one texel per pixel, starting 4 texels
        // before the texture.
        c.Image(0, 0, 12, 12, -1, -1, 2, 2);
        for (uint32_t y = 0; y < 12; ++y) {
            for (uint32_t x = 0; x < 12; ++x) {
                // Pixels 0..3 clamp to texel 0 and pixels 8..11 clamp to texel 3 on each axis.
                const uint32_t tx = std::clamp<int>(static_cast<int>(x) - 4, 0, 3);
                const uint32_t ty = std::clamp<int>(static_cast<int>(y) - 4, 0, 3);
                ASSERT_EQ(c.Pixel(x, y), (tx << 16) | ty) << filter << " at " << x << "," << y;
            }
        }
        // Wrapping, for contrast, repeats the whole texture.
        c.Device().SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        c.Device().SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        c.Image(0, 0, 12, 12, -1, -1, 2, 2);
        // Pixel (1,2) samples texel (-3,-2), which wraps to (1,2). Pixel (10,11) samples (6,7),
        // which wraps to (2,3).
        EXPECT_EQ(c.Pixel(1, 2), (1u << 16) | 2u);
        EXPECT_EQ(c.Pixel(10, 11), (2u << 16) | 3u);
        // Far from the origin too.
        c.Image(0, 0, 4, 4, 100000, -50000, 100001, -49999);
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(c.Pixel(x, y), (x << 16) | y);
        }
    }
}

TEST(DevicePixels, MipLevelFollowsTheDrawnSize) {
    const uint32_t levelColors[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    struct Case {
        float w, h;
        uint32_t mipFilter;
        uint32_t want;  // RGB, or 0 for the blended case checked separately
    };
    // An 8 x 8 texture drawn at 4 x 4 gives level of detail 1, which is green. With mip filter
    // NONE only level 0, red, is used. 8 x 2 follows the larger ratio 4, giving level 2, blue. 6 x
    // 6 (0.415) takes level 0 under point mip filtering and 5 x 5 (0.678) takes level 1. 0.75
    // stops at the last level, white.
    const Case cases[] = {
        {16, 16, D3DTEXF_POINT, 0xFF0000},        {8, 8, D3DTEXF_POINT, 0xFF0000},
        {8, 8, D3DTEXF_LINEAR, 0xFF0000},         {4, 4, D3DTEXF_POINT, 0x00FF00},
        {4, 4, D3DTEXF_LINEAR, 0x00FF00},         {4, 4, D3DTEXF_NONE, 0xFF0000},
        {2, 2, D3DTEXF_POINT, 0x0000FF},          {2, 2, D3DTEXF_LINEAR, 0x0000FF},
        {1, 1, D3DTEXF_POINT, 0xFFFFFF},          {8, 2, D3DTEXF_POINT, 0x0000FF},
        {6, 6, D3DTEXF_POINT, 0xFF0000},          {5, 5, D3DTEXF_POINT, 0x00FF00},
        {0.75f, 0.75f, D3DTEXF_LINEAR, 0xFFFFFF},
    };
    for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        for (const Case& k : cases) {
            Canvas c(16, 16);
            auto texture = MakeTexture(c, 8, 8, 0);
            for (uint32_t level = 0; level < 4; ++level) {
                FillLevel(*texture, level, [&](uint32_t, uint32_t) { return levelColors[level]; });
            }
            c.BindTexture(texture, filter, k.mipFilter);
            c.SetStage(D3DTOP_SELECTARG1);
            // The clear colour matches no level, so an undrawn pixel fails the check.
            c.Clear(0x123456);
            c.Image(0, 0, k.w, k.h, 0, 0, 1, 1);
            EXPECT_EQ(c.Pixel(0, 0), k.want) << k.w << "x" << k.h << " mip " << k.mipFilter;
        }
    }
    // Between levels, linear mip filtering mixes the two nearest: at 6 x 6 the level of
    // detail is log2(8 / 6) = 0.415, so red falls to about 58.5 % and green rises to 41.5 %.
    Canvas c(8, 8);
    auto texture = MakeTexture(c, 8, 8, 0);
    for (uint32_t level = 0; level < 4; ++level) {
        FillLevel(*texture, level, [&](uint32_t, uint32_t) { return levelColors[level]; });
    }
    c.BindTexture(texture, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    c.SetStage(D3DTOP_SELECTARG1);
    c.Image(0, 0, 6, 6, 0, 0, 1, 1);
    const double lod = std::log2(8.0 / 6.0);
    const uint32_t p = c.Pixel(2, 3);
    EXPECT_NEAR(static_cast<double>(p >> 16), 255 * (1 - lod), 1.0);
    EXPECT_NEAR(static_cast<double>((p >> 8) & 0xFF), 255 * lod, 1.0);
    // Blue stays 0 because only levels 0 and 1 are mixed.
    EXPECT_EQ(p & 0xFF, 0u);
}

TEST(DevicePixels, AlphaTestComparesWithTheReference) {
    // Coverage values around the back end's threshold of 128, as a texture of white texels.
    const uint32_t alphas[] = {0, 127, 128, 129, 255};
    struct Case {
        uint32_t func;
        bool (*passes)(uint32_t a);
    };
    const Case cases[] = {
        {D3DCMP_NEVER, [](uint32_t) { return false; }},
        {D3DCMP_LESS, [](uint32_t a) { return a < 0x80; }},
        {D3DCMP_EQUAL, [](uint32_t a) { return a == 0x80; }},
        {D3DCMP_LESSEQUAL, [](uint32_t a) { return a <= 0x80; }},
        {D3DCMP_GREATER, [](uint32_t a) { return a > 0x80; }},
        {D3DCMP_NOTEQUAL, [](uint32_t a) { return a != 0x80; }},
        {D3DCMP_GREATEREQUAL, [](uint32_t a) { return a >= 0x80; }},
        {D3DCMP_ALWAYS, [](uint32_t) { return true; }},
    };
    for (const Case& k : cases) {
        Canvas c(5, 1);
        auto texture = MakeTexture(c, 8, 1, 1);
        FillLevel(*texture, 0, [&](uint32_t x, uint32_t) {
            // std::min repeats the last alpha, 255, on texels 5..7 beyond the five drawn. Linear
            // filtering clamped at the window's edge therefore reads no other value.
            return (alphas[std::min(x, 4u)] << 24) | 0xFFFFFFu;
        });
        c.BindTexture(texture, D3DTEXF_LINEAR, D3DTEXF_NONE);
        // The expected results show that modulating by the default image colour leaves the texel
        // alpha unchanged for the test.
        c.SetStage(D3DTOP_MODULATE);
        c.Device().SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        c.Device().SetRenderState(D3DRS_ALPHAFUNC, k.func);
        c.Clear(0);
        c.Image(0, 0, 5, 1, 0, 0, 5 / 8.0f, 1);
        for (uint32_t x = 0; x < 5; ++x) {
            // A passing pixel draws white, and a failing one keeps the cleared 0.
            EXPECT_EQ(c.Pixel(x, 0), k.passes(alphas[x]) ? 0xFFFFFFu : 0u)
                << "function " << k.func << " alpha " << alphas[x];
        }
    }
}

TEST(DevicePixels, ModulatedDiffuseAlphaDecidesTheAlphaTest) {
    // The back end's SetAlpha(0.5) gives a diffuse alpha of 127: an opaque texel times it is
    // 127 and fails the test; 128 passes.
    for (const auto& [diffuseAlpha, drawn] :
         {std::pair<uint32_t, bool>{127, false}, std::pair<uint32_t, bool>{128, true}}) {
        Canvas c(2, 2);
        auto texture = MakeTexture(c, 2, 2, 1);
        FillLevel(*texture, 0, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
        c.BindTexture(texture, D3DTEXF_POINT, D3DTEXF_NONE);
        c.SetStage(D3DTOP_MODULATE);
        c.Device().SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        c.Clear(0);
        // 255 * 127 / 255 stays 127, below the threshold, and 128 stays 128, which passes.
        c.Image(0, 0, 2, 2, 0, 0, 1, 1, (diffuseAlpha << 24) | 0xFFFFFF);
        EXPECT_EQ(c.Pixel(1, 1), drawn ? 0xFFFFFFu : 0u) << diffuseAlpha;
    }
}

TEST(DevicePixels, ModulateIsExactForFullIntensityAndRoundsOtherwise) {
    Canvas c(256, 1);
    auto texture = MakeTexture(c, 256, 1, 1);
    // Texel x holds grey level x, so one row covers every input value from 0 to 255.
    FillLevel(*texture, 0, [](uint32_t x, uint32_t) { return 0xFF000000u | x * 0x010101u; });
    c.BindTexture(texture, D3DTEXF_LINEAR, D3DTEXF_NONE);
    c.SetStage(D3DTOP_MODULATE);
    for (uint32_t diffuse : {255u, 254u, 128u, 127u, 1u, 0u}) {
        c.Clear(0);
        c.Image(0, 0, 256, 1, 0, 0, 1, 1, 0xFF000000u | diffuse * 0x010101u);
        const std::vector<uint32_t> px = c.Pixels();
        for (uint32_t x = 0; x < 256; ++x) {
            // The reference is x * diffuse / 255 rounded to nearest. With diffuse 255 it is x
            // itself. For x = 200 and diffuse 128 it is 100.39, so 100.
            const auto want = static_cast<uint32_t>(std::lround(x * diffuse / 255.0));
            ASSERT_EQ(px[x], want * 0x010101u) << x << " x " << diffuse;
        }
    }
}

// Pixel 0 uses MODULATE with the white texture argument, which keeps the diffuse RGB. Pixel 1 uses
// SELECTARG1, which reads the absent texture as opaque white and ignores the diffuse's zero alpha.
TEST(DevicePixels, WithoutATextureTheTextureArgumentReadsOpaqueWhite) {
    Canvas c(2, 1);
    c.SetStage(D3DTOP_MODULATE);
    c.Rect(0, 0, 1, 1, 0xFF345678);
    c.SetStage(D3DTOP_SELECTARG1);
    c.Rect(1, 0, 2, 1, 0x00345678);
    EXPECT_EQ(c.Pixel(0, 0), 0x345678u);
    EXPECT_EQ(c.Pixel(1, 0), 0xFFFFFFu);
}

// With lighting on and no lights, the colour turns black but the vertex alpha still reaches the
// alpha test. A failing pixel keeps the white clear.
TEST(DevicePixels, LightingWithoutLightsLeavesOnlyTheAlpha) {
    Canvas c(2, 1);
    c.Clear(0xFFFFFF);
    c.Device().SetRenderState(D3DRS_LIGHTING, 1);
    c.Device().SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    c.Rect(0, 0, 1, 1, 0x80FF8040);  // alpha 128 passes, colour black
    c.Rect(1, 0, 2, 1, 0x7FFF8040);  // alpha 127 fails
    EXPECT_EQ(c.Pixel(0, 0), 0u);
    EXPECT_EQ(c.Pixel(1, 0), 0xFFFFFFu);
}

// --- Blending ---------------------------------------------------------------------------

// A blend factor on the 0..1 scale for one colour channel, written out from its definition.
double Factor(uint32_t factor, double s, double sa, double d) {
    switch (factor) {
        case D3DBLEND_ZERO:
            return 0;
        case D3DBLEND_ONE:
            return 1;
        case D3DBLEND_SRCCOLOR:
            return s;
        case D3DBLEND_INVSRCCOLOR:
            return 1 - s;
        case D3DBLEND_SRCALPHA:
            return sa;
        case D3DBLEND_INVSRCALPHA:
            return 1 - sa;
        case D3DBLEND_DESTALPHA:
            return 1;  // no destination alpha: it reads 1
        case D3DBLEND_INVDESTALPHA:
            return 0;
        case D3DBLEND_DESTCOLOR:
            return d;
        case D3DBLEND_INVDESTCOLOR:
            return 1 - d;
    }
    // A factor outside this set fails the test and yields 0.
    ADD_FAILURE() << "unknown factor " << factor;
    return 0;
}

TEST(DevicePixels, BlendingFollowsTheFactorFormulas) {
    // The pairs cover the common blends together with every destination factor, including both
    // that read the missing destination alpha.
    const std::array<uint32_t, 2> pairs[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},  // translucent
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE},          // additive
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},         // multiply
        {D3DBLEND_ONE, D3DBLEND_ZERO},
        {D3DBLEND_INVSRCCOLOR, D3DBLEND_DESTCOLOR},
        {D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCALPHA},
        {D3DBLEND_SRCCOLOR, D3DBLEND_INVDESTCOLOR},
    };
    // The sources cover opaque, 80, just under half (7F), fully transparent and C0 alpha.
    const uint32_t sources[] = {0xFFFFFFFFu, 0x80FF8000u, 0x7F204060u, 0x00FFFFFFu, 0xC0123456u};
    const uint32_t dests[] = {0x000000u, 0xFFFFFFu, 0x80C040u, 0x0A141Eu};
    Canvas c(1, 1);
    c.Device().SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    for (const auto& [sf, df] : pairs) {
        c.Device().SetRenderState(D3DRS_SRCBLEND, sf);
        c.Device().SetRenderState(D3DRS_DESTBLEND, df);
        for (uint32_t src : sources) {
            for (uint32_t dst : dests) {
                // Clear sets the destination, and Rect then draws the source over it through the
                // blend.
                c.Clear(dst);
                c.Rect(0, 0, 1, 1, src);
                const double sa = (src >> 24) / 255.0;
                uint32_t want = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const double s = ((src >> shift) & 0xFF) / 255.0;
                    const double d = ((dst >> shift) & 0xFF) / 255.0;
                    // The output is s times the source factor plus d times the destination factor.
                    // For translucent blending of 80FF8000 over black, red is 1 * 128/255 = 0.502,
                    // which gives 128, and green is 0.502 * 0.502, which gives 64.
                    const double out = s * Factor(sf, s, sa, d) + d * Factor(df, s, sa, d);
                    // std::min caps sums above 1, such as additive white over white, at 255.
                    want |= static_cast<uint32_t>(std::lround(std::min(1.0, out) * 255)) << shift;
                }
                ASSERT_EQ(c.Pixel(0, 0), want) << "factors " << sf << "," << df << " source "
                                               << std::hex << src << " dest " << dst;
            }
        }
    }
}

// --- Shortcuts against the general path --------------------------------------------------

// Draws a scene that exercises the one-colour span and unit-scale texture shortcuts under
// many states.
std::vector<uint32_t> DrawShortcutScene(bool generalOnly) {
    Canvas c(24, 16);
    // This selects the general pixel path or the shortcuts, and the switch is expected to succeed.
    EXPECT_TRUE(UseGeneralPixelPath(&c.Device(), generalOnly));
    auto texture = MakeTexture(c, 4, 4, 0);
    // Level 0 texels have alpha 9F, green x * 50 and blue y. The other levels keep the contents
    // they were created with.
    FillLevel(*texture, 0, [](uint32_t x, uint32_t y) { return 0x9F000000u | (x * 50 << 8) | y; });
    c.Clear(0x102030);
    c.Rect(0, 0, 24, 16, 0xFF000000);
    c.Rect(1, 1, 9, 7, 0xFFFFFFFF);
    c.Device().SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    c.Rect(3, 2, 20, 5, 0x7FFF0000);  // fails the test
    c.Rect(4, 6, 21, 9, 0x80FF0000);  // passes
    c.Polygon({{2.25f, 9.5f}, {12.75f, 8.0f}, {15.0f, 15.5f}, {3.0f, 14.0f}}, 0xC000FF00);
    c.BindTexture(texture, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    c.Rect(10, 10, 23, 15, 0xFF0000FF);  // texture bound but not used by the stage
    c.SetStage(D3DTOP_MODULATE);
    c.Image(12, 1, 20, 9, 0, 0, 1, 1);
    // Textures at unit scale, the glyph shortcut: running off the texture on both sides
    // (clamped, then wrapped), with a colour gradient, at a half-texel offset (which linear
    // filtering must blend) and under point sampling.
    for (uint32_t filter : {D3DTEXF_LINEAR, D3DTEXF_POINT}) {
        c.BindTexture(texture, filter, D3DTEXF_POINT);
        // Twelve pixels span three texture widths, one texel per pixel. They run from 3 texels
        // before the texture to 5 after it, and the left 3 pixels fall outside the buffer.
        c.Image(-3, 10, 9, 13, -0.75f, 0.25f, 2.25f, 1.0f);
        c.Device().SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        // With u wrapping, 10 pixels cover 2.5 widths starting half a texture to the left, again
        // one texel per pixel.
        c.Image(13, 9, 23, 11, -0.5f, 0, 2.0f, 0.5f);
        // Clamping is restored so that the gradient and the next image are clamped.
        c.Device().SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        // The vertex colours and alphas differ, so the diffuse varies across the quad while u and
        // v keep one texel per pixel: 4 pixels for 4 texels, and 2 for 2.
        const Vertex gradient[4] = {{1, 13, 0, 0xFF2040FFu, 0, 0},
                                    {5, 13, 0, 0x80FF8000u, 1, 0},
                                    {5, 15, 0, 0xC0FFFFFFu, 1, 0.5f},
                                    {1, 15, 0, 0xFF000000u, 0, 0.5f}};
        EXPECT_EQ(c.Device().DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, gradient, sizeof(Vertex)),
                  D3D_OK);
        // An offset of 0.125 of the texture is half a texel of a 4-texel level, placing pixel
        // centres between texels.
        c.Image(6, 12, 10, 16, 0.125f, 0.125f, 1.125f, 1.125f);
    }
    c.SetStage(D3DTOP_SELECTARG2);
    c.Device().SetTexture(0, nullptr);
    c.Device().SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);  // white
    // Alpha 80 passes the still-enabled alpha test, so this draws white.
    c.Rect(0, 12, 5, 16, 0x80000000);
    c.Device().SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    c.Device().SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    c.Device().SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    c.Device().SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // A translucent grey is laid over much of the earlier drawing, so blending is compared on top
    // of every shortcut's output.
    c.Rect(6, 0, 18, 12, 0x60808080);
    return c.Pixels();
}

TEST(DevicePixels, ShortcutsMatchTheGeneralPath) {
    // Both scenes must agree pixel for pixel, so any shortcut that rounds, clips or samples
    // differently from the general path shows up here.
    EXPECT_EQ(DrawShortcutScene(false), DrawShortcutScene(true));
}

}  // namespace
}  // namespace glyphgrid::softdevice::testing
