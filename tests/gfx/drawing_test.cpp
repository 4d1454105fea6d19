// Exact pixels of the drawing layer on tiny back buffers: textured quads, the mask threshold,
// rectangles, rotation, blend modes and the viewport.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "gfx/d3d9/d3d9_draw_driver.h"
#include "gfx/d3d9/d3d9_graphics.h"
#include "gfx/d3d9/d3d9_image_frame.h"
#include "gfx_test_util.h"

namespace glyphgrid {
namespace {

using testing_gfx::At;
using testing_gfx::Fill;
using testing_gfx::GrabAll;
using testing_gfx::MakePixmap;
using testing_gfx::OpenSmall;

// Opaque black and white in ARGB. The tests expect a freshly opened back buffer to read as kBlack
// everywhere and the default drawing colour to come out as kWhite.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Every pixel of the grab, checked against expect(x, y).
template <typename F>
void ExpectPixels(const TPixmap& grab, F expect) {
    // ASSERT_EQ returns from this function at the first mismatch, so a broken draw reports one
    // coordinate and not every pixel after it.
    for (int32_t y = 0; y < grab.height; ++y) {
        for (int32_t x = 0; x < grab.width; ++x) {
            ASSERT_EQ(At(grab, x, y), expect(x, y)) << "pixel (" << x << ", " << y << ")";
        }
    }
}

// The seed is fixed, so each run gets the same texels. Only the low 24 bits come from the
// generator, and the alpha byte is always 0xFF.
std::vector<uint32_t> RandomOpaque(int32_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(static_cast<size_t>(count));
    for (auto& p : v) p = 0xFF000000u | (rng() & 0xFFFFFFu);
    return v;
}

// The name becomes the instantiation's suffix, and the flags go straight to TImage::Load.
struct FilterCase {
    const char* name;
    int32_t flags;
};

// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.name;
}

class TexelsAtUnitScale : public ::testing::TestWithParam<FilterCase> {};

// A 7x5 image is drawn at (3, 4) at its own size. With any filter flags, each covered pixel must
// equal exactly one texel: pixel (5, 6) is texel (2, 2), at index 2 * 7 + 2 = 16. Every other
// pixel stays black.
TEST_P(TexelsAtUnitScale, ReproduceTheTexturesTexels) {
    OpenSmall(16, 12);
    const int32_t w = 7, h = 5, tx = 3, ty = 4;
    auto texels = RandomOpaque(w * h, 7);
    auto image = TImage::Load(MakePixmap(w, h, FORMAT_RGBA32, texels), GetParam().flags, 0, 0, 0);
    SetBlend(BlendOpaque);
    auto frame = image->Frame(0);
    ASSERT_NE(frame, nullptr);
    // The size arguments all equal the image's, which keeps the draw at unit scale, and tx, ty
    // place its top-left corner.
    frame->Draw(0, 0, w, h, tx, ty, 0, 0, w, h);
    ExpectPixels(*GrabAll(), [&](int32_t x, int32_t y) {
        bool inside = x >= tx && x < tx + w && y >= ty && y < ty + h;
        return inside ? texels[static_cast<size_t>((y - ty) * w + (x - tx))] : kBlack;
    });
}

// The lambda names each instantiation after FilterCase::name, for example
// Filters/TexelsAtUnitScale/linear.
INSTANTIATE_TEST_SUITE_P(
    Filters, TexelsAtUnitScale,
    ::testing::Values(FilterCase{"point", 0}, FilterCase{"linear", ImageFiltered},
                      FilterCase{"linear_mipmapped", ImageFiltered | ImageMipmapped},
                      FilterCase{"point_mipmapped", ImageMipmapped}),
    [](const auto& info) { return std::string(info.param.name); });

// Coverage is a hard threshold, not a blend: 127 at x = 2 and x = 7 stays black, while 128 at x =
// 3 is fully white. Only row 2 is drawn.
TEST(Drawing, GlyphCoverageAtLeast128LightsAPixel) {
    OpenSmall(8, 4);
    // One row of coverage values, as a glyph pixmap holds them.
    const std::vector<uint32_t> coverage = {0, 1, 127, 128, 129, 200, 255, 127};
    std::vector<uint32_t> argb;
    // Coverage becomes the alpha byte over white, for example 200 becomes 0xC8FFFFFF.
    for (uint32_t c : coverage) argb.push_back((c << 24) | 0xFFFFFFu);
    auto image = TImage::Load(MakePixmap(8, 1, FORMAT_ALPHA8, argb), 0, 0, 0, 0);
    // The threshold only holds under BlendMasked, which is the mode in effect here without any
    // SetBlend call.
    ASSERT_EQ(GetBlend(), BlendMasked);
    image->Frame(0)->Draw(0, 0, 8, 1, 0, 2, 0, 0, 8, 1);
    ExpectPixels(*GrabAll(), [&](int32_t x, int32_t y) {
        return y == 2 && coverage[static_cast<size_t>(x)] >= 128 ? kWhite : kBlack;
    });
}

// Both faint texels, at alpha 0x7F and 0x00, fall below the threshold. They write nothing, so the
// earlier white pixels at x = 1 and 2 are not darkened or cleared.
TEST(Drawing, AWhiteGlyphOverAnEarlierOneKeepsItsPixelsBelowTheThreshold) {
    OpenSmall(4, 1);
    auto solid =
        TImage::Load(MakePixmap(2, 1, FORMAT_ALPHA8, {0xFFFFFFFF, 0xFFFFFFFF}), 0, 0, 0, 0);
    auto faint =
        TImage::Load(MakePixmap(2, 1, FORMAT_ALPHA8, {0x7FFFFFFF, 0x00FFFFFF}), 0, 0, 0, 0);
    solid->Frame(0)->Draw(0, 0, 2, 1, 1, 0, 0, 0, 2, 1);
    faint->Frame(0)->Draw(0, 0, 2, 1, 1, 0, 0, 0, 2, 1);
    ExpectPixels(*GrabAll(), [](int32_t x, int32_t) { return x == 1 || x == 2 ? kWhite : kBlack; });
}

// A draw alpha of 0.5 pushes both the opaque white image and the rectangle under the mask
// threshold, so every pixel stays black.
TEST(Drawing, HalfAlphaUnderTheMaskDrawsNothing) {
    OpenSmall(6, 6);
    auto image = TImage::Load(MakePixmap(4, 4, FORMAT_RGBA32, std::vector<uint32_t>(16, kWhite)), 0,
                              0, 0, 0);
    SetAlpha(0.5f);
    image->Frame(0)->Draw(0, 0, 4, 4, 1, 1, 0, 0, 4, 4);
    DrawRect(0, 0, 6, 6);
    ExpectPixels(*GrabAll(), [](int32_t, int32_t) { return kBlack; });
    // The same image at full alpha is drawn.
    SetAlpha(1.0f);
    image->Frame(0)->Draw(0, 0, 4, 4, 1, 1, 0, 0, 4, 4);
    EXPECT_EQ(At(*GrabAll(), 1, 1), kWhite);
}

// A 5x3 image gets an 8x4 texture. _uscale = 1/8 and _vscale = 1/4 turn image pixels into texture
// coordinates, and with no flags _magfilter is 1.
TEST(Drawing, FiveByThreeImageGetsAnEightByFourTextureWithRepeatedEdges) {
    OpenSmall(10, 6);
    const int32_t w = 5, h = 3;
    auto texels = RandomOpaque(w * h, 11);
    auto pixmap = MakePixmap(w, h, FORMAT_RGB24, texels);
    auto frame = std::dynamic_pointer_cast<TD3D9ImageFrame>(
        GetD3D9DrawDriver()->CreateFrameFromPixmap(pixmap, 0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->_uscale, 1.0f / 8.0f);
    EXPECT_EQ(frame->_vscale, 1.0f / 4.0f);
    EXPECT_EQ(frame->_magfilter, 1);
    // Without ImageMipmapped the texture has a single level.
    ASSERT_EQ(frame->_texture->GetLevelCount(), 1u);
    std::shared_ptr<softdevice::IDirect3DSurface9> level;
    ASSERT_EQ(frame->_texture->GetSurfaceLevel(0, &level), softdevice::D3D_OK);
    EXPECT_EQ(level->Width(), 8u);
    EXPECT_EQ(level->Height(), 4u);
    softdevice::D3DLOCKED_RECT locked{};
    ASSERT_EQ(level->LockRect(&locked, nullptr, softdevice::D3DLOCK_READONLY), softdevice::D3D_OK);
    // Rows are Pitch bytes apart, and that may be more than 8 * 4. The row offset is therefore
    // added in bytes before indexing 32-bit texels.
    auto texel = [&](int32_t x, int32_t y) {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                 y * locked.Pitch)[x];
    };
    // The loops run to x == w and y == h, one column and one row past the image. std::min maps
    // those back to the edge, so texel (5, 3) must equal texels[2 * 5 + 4] = texels[14]. Columns 6
    // and 7 are not checked.
    for (int32_t y = 0; y <= h; ++y) {
        for (int32_t x = 0; x <= w; ++x) {
            int32_t sx = std::min(x, w - 1), sy = std::min(y, h - 1);
            EXPECT_EQ(texel(x, y), texels[static_cast<size_t>(sy * w + sx)]) << x << "," << y;
        }
    }
    level->UnlockRect();

    // Both the point and the filtered draw at (2, 1) must still reproduce the texels exactly, so
    // the padding column and row never show.
    SetBlend(BlendOpaque);
    for (int32_t flags : {0, ImageFiltered}) {
        // Clears back to black between passes, since the expectation is black outside the image.
        Fill(0x000000);
        auto image = TImage::Load(pixmap, flags, 0, 0, 0);
        image->Frame(0)->Draw(0, 0, w, h, 2, 1, 0, 0, w, h);
        ExpectPixels(*GrabAll(), [&](int32_t x, int32_t y) {
            bool inside = x >= 2 && x < 2 + w && y >= 1 && y < 1 + h;
            return inside ? texels[static_cast<size_t>((y - 1) * w + (x - 2))] : kBlack;
        });
    }
}

// With ImageMipmapped | ImageFiltered, both the min and the mip filter are 2. Each level must
// equal the previous expected level halved by ScalePixmap.
TEST(Drawing, MipChainIsMadeByHalvingThePixmap) {
    OpenSmall(4, 4);
    auto texels = RandomOpaque(8 * 4, 5);
    auto pixmap = MakePixmap(8, 4, FORMAT_BGRA32, texels);
    auto frame = std::dynamic_pointer_cast<TD3D9ImageFrame>(
        GetD3D9DrawDriver()->CreateFrameFromPixmap(pixmap, ImageMipmapped | ImageFiltered));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->_minfilter, 2);
    EXPECT_EQ(frame->_mipfilter, 2);
    // Four levels come from 8x4: 4x2, 2x1, then 1x1.
    ASSERT_EQ(frame->_texture->GetLevelCount(), 4u);  // 8x4, 4x2, 2x1, 1x1
    auto expected = pixmap;
    for (uint32_t l = 0; l < 4; ++l) {
        std::shared_ptr<softdevice::IDirect3DSurface9> level;
        ASSERT_EQ(frame->_texture->GetSurfaceLevel(l, &level), softdevice::D3D_OK);
        ASSERT_EQ(level->Width(), static_cast<uint32_t>(expected->width));
        ASSERT_EQ(level->Height(), static_cast<uint32_t>(expected->height));
        softdevice::D3DLOCKED_RECT locked{};
        ASSERT_EQ(level->LockRect(&locked, nullptr, softdevice::D3DLOCK_READONLY), softdevice::D3D_OK);
        for (int32_t y = 0; y < expected->height; ++y) {
            for (int32_t x = 0; x < expected->width; ++x) {
                uint32_t got = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
                EXPECT_EQ(got, At(*expected, x, y)) << "level " << l;
            }
        }
        level->UnlockRect();
        // Each side is halved down to no less than 1: 2x1 becomes max(1, 1) x max(0, 1) = 1x1, the
        // last of the four levels.
        expected = ScalePixmap(expected, std::max(expected->width / 2, 1),
                               std::max(expected->height / 2, 1));
    }
}

// A 1x1 pixmap needs no padding, so _uscale is 1, and ImageMipmapped adds no levels beyond the
// first.
TEST(Drawing, OneByOnePixmapHasOneLevelEvenWhenMipmapped) {
    OpenSmall(4, 4);
    auto frame =
        std::dynamic_pointer_cast<TD3D9ImageFrame>(GetD3D9DrawDriver()->CreateFrameFromPixmap(
            MakePixmap(1, 1, FORMAT_RGBA32, {kWhite}), ImageMipmapped));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->_texture->GetLevelCount(), 1u);
    EXPECT_EQ(frame->_uscale, 1.0f);
}

// The mask colour is (255, 0, 255). The magenta pixels at x = 0 and x = 2 become transparent, and
// only the green middle pixel is drawn.
TEST(Drawing, MaskedImagesMakeTheMaskColourTransparent) {
    OpenSmall(3, 1);
    auto pixmap = MakePixmap(3, 1, FORMAT_RGB24, {0xFFFF00FF, 0xFF00FF00, 0xFFFF00FF});
    auto image = TImage::Load(pixmap, ImageMasked, 255, 0, 255);
    // An RGB24 source is replaced by an RGBA32 copy that holds the mask's alpha.
    EXPECT_EQ(image->pixmaps[0]->format, FORMAT_RGBA32);  // the masked copy, not the source
    image->Frame(0)->Draw(0, 0, 3, 1, 0, 0, 0, 0, 3, 1);
    ExpectPixels(*GrabAll(), [](int32_t x, int32_t) { return x == 1 ? 0xFF00FF00u : kBlack; });
    // A pixmap with alpha of its own is kept as it is.
    auto withAlpha = MakePixmap(1, 1, FORMAT_RGBA32, {0xFFFF00FF});
    // An RGBA32 source comes back as the very same shared pointer.
    EXPECT_EQ(TImage::Load(withAlpha, ImageMasked, 255, 0, 255)->pixmaps[0], withAlpha);
}

// Load keeps the given pixmap with seq 0, and it has no frame until Frame(0) builds one.
TEST(Drawing, ImageKeepsItsPixmapAndLockForWritingDropsTheFrame) {
    OpenSmall(4, 4);
    auto pixmap = MakePixmap(2, 2, FORMAT_RGBA32, std::vector<uint32_t>(4, kWhite));
    auto image = TImage::Load(pixmap, 0, 0, 0, 0);
    EXPECT_EQ(image->pixmaps[0], pixmap);
    EXPECT_EQ(image->seqs[0], 0);
    EXPECT_EQ(image->frames[0], nullptr);
    auto frame = image->Frame(0);
    ASSERT_NE(frame, nullptr);
    // With last argument 0, Lock returns the pixmap and keeps the cached frame. With 1, which is
    // writing according to the test name, it drops the frame but leaves seq at 0.
    EXPECT_EQ(image->Lock(0, 1, 0), pixmap);
    EXPECT_EQ(image->frames[0], frame);
    EXPECT_EQ(image->Lock(0, 1, 1), pixmap);
    EXPECT_EQ(image->frames[0], nullptr);
    EXPECT_EQ(image->seqs[0], 0);

    // Create with a frame count of 2 gives two seqs and no pixmaps. Lock(1, 0, 1) then makes a 3x2
    // RGBA32 pixmap for frame 1.
    auto empty = TImage::Create(3, 2, 2, 0, 0, 0, 0);
    EXPECT_EQ(empty->seqs, (std::vector<int32_t>{0, 0}));
    auto made = empty->Lock(1, 0, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->format, FORMAT_RGBA32);
    EXPECT_EQ(made->width, 3);
    EXPECT_EQ(made->height, 2);
    // A null pixmap loads as a null image, and an out-of-range frame index gives a null frame.
    EXPECT_EQ(TImage::Load(nullptr, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(empty->Frame(5), nullptr);
}

// D3D9AutoReleaseCount counts the textures on the device's list. Drawing a new image adds one, and
// destroying the image removes it even though its texture is still bound.
TEST(Drawing, DiscardedFramesReleaseTheirTextureOnlyInTheirOwnSequence) {
    OpenSmall(4, 4);
    size_t before = D3D9AutoReleaseCount();
    auto image =
        TImage::Load(MakePixmap(2, 2, FORMAT_RGBA32, std::vector<uint32_t>(4, kWhite)), 0, 0, 0, 0);
    image->Frame(0)->Draw(0, 0, 2, 2, 0, 0, 0, 0, 2, 2);
    EXPECT_EQ(D3D9AutoReleaseCount(), before + 1);
    image.reset();  // the bound texture is unbound and released at once
    EXPECT_EQ(D3D9AutoReleaseCount(), before);
    // Drawing goes on with another texture after the bound one went away.
    auto other = TImage::Load(MakePixmap(1, 1, FORMAT_RGBA32, {0xFF123456}), 0, 0, 0, 0);
    SetBlend(BlendOpaque);
    other->Frame(0)->Draw(0, 0, 1, 1, 3, 3, 0, 0, 1, 1);
    EXPECT_EQ(At(*GrabAll(), 3, 3), 0xFF123456u);

    // After the sequence moves, a discarded frame leaves the device's list alone.
    size_t count = D3D9AutoReleaseCount();
    // Reselecting the driver moves the graphics sequence on, so other's frame now belongs to an
    // earlier sequence.
    SelectGraphicsDriver(GetD3D9DrawDriver(), GraphicsBackBuffer);
    other.reset();
    EXPECT_EQ(D3D9AutoReleaseCount(), count);
}

// A negative width extends the rectangle leftward from x: 10 + (-4) = 6, so columns 6 to 9 are
// filled.
TEST(Drawing, RectangleWithNegativeWidthFillsTheMirroredRectangle) {
    OpenSmall(12, 6);
    DrawRect(10, 2, -4, 3);
    ExpectPixels(*GrabAll(), [](int32_t x, int32_t y) {
        return x >= 6 && x < 10 && y >= 2 && y < 5 ? kWhite : kBlack;
    });
}

// Origin adds and handle subtracts: x = 3 + 2 - 1 = 4 and y = 3 + 1 - 1 = 3, giving pixels 4 to 5
// by 3 to 4.
TEST(Drawing, RectangleHonoursOriginAndHandle) {
    OpenSmall(12, 8);
    SetDrawOrigin(2, 1);
    SetDrawHandle(1, 1);  // the rectangle's point (1, 1) goes to (x, y)
    DrawRect(3, 3, 2, 2);
    ExpectPixels(*GrabAll(), [](int32_t x, int32_t y) {
        return x >= 4 && x < 6 && y >= 3 && y < 5 ? kWhite : kBlack;
    });
}

// 300 clamps to 255 and -5 to 0, while 128 stays, giving 0xFFFF0080.
TEST(Drawing, ColourIsClampedByTheDriver) {
    OpenSmall(4, 4);
    SetBlend(BlendOpaque);
    SetColor(300, -5, 128);
    DrawRect(0, 0, 4, 4);
    EXPECT_EQ(At(*GrabAll(), 2, 2), 0xFFFF0080u);
}

// Counts the centres (i + 0.5, j + 0.5) inside a convex polygon, computed independently of
// the drawing code.
bool Inside(const std::vector<std::pair<double, double>>& poly, double px, double py) {
    bool in = false;
    // This is an even-odd ray cast. j starts at the last vertex, so the closing edge is counted
    // too. The y test skips horizontal edges, so the division never divides by zero, and an edge
    // flips the result only when it crosses the point's row to the right of px.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        auto [xi, yi] = poly[i];
        auto [xj, yj] = poly[j];
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

// The test uses four angles and a non-integer rectangle at a non-integer position. Each pixel must
// be lit exactly when its centre lies in the rotated rectangle, checked against Inside, which is
// independent of the drawing code.
TEST(Drawing, RotatedQuadLightsExactlyThePixelsWhoseCentresItContains) {
    const int32_t size = 40;
    for (float degrees : {30.0f, 63.0f, -17.0f, 135.0f}) {
        // Reopening gives a fresh black buffer for each angle.
        OpenSmall(size, size);
        SetDrawRotation(degrees);
        const float w = 17.3f, h = 9.7f, x = 20.1f, y = 19.6f;
        DrawRect(x, y, w, h);
        // The polygon turns the rectangle about its corner (x, y). Since y grows downward,
        // positive degrees turn clockwise on screen.
        double r = degrees * std::numbers::pi / 180.0;
        double c = std::cos(r), s = std::sin(r);
        std::vector<std::pair<double, double>> poly;
        for (auto [lx, ly] : {std::pair{0.0, 0.0}, std::pair{double(w), 0.0},
                              std::pair{double(w), double(h)}, std::pair{0.0, double(h)}}) {
            poly.push_back({lx * c - ly * s + x, lx * s + ly * c + y});
        }
        auto grab = GrabAll();
        int32_t lit = 0, expected = 0;
        for (int32_t j = 0; j < size; ++j) {
            for (int32_t i = 0; i < size; ++i) {
                bool in = Inside(poly, i + 0.5, j + 0.5);
                expected += in;
                lit += At(*grab, i, j) == kWhite;
                ASSERT_EQ(At(*grab, i, j), in ? kWhite : kBlack)
                    << degrees << " degrees, pixel (" << i << ", " << j << ")";
            }
        }
        EXPECT_EQ(lit, expected);
        // The area is about 17.3 * 9.7 ≈ 168 pixels, so this rejects a draw that lit nothing,
        // which the loop above would accept.
        EXPECT_GT(lit, 100);
    }
}

// Returns the byte at bit offset shift: 16 for red, 8 for green, 0 for blue.
uint32_t Channel(uint32_t v, int shift) {
    return (v >> shift) & 255u;
}

struct BlendCase {
    int32_t mode;
    const char* name;
};

void PrintTo(const BlendCase& c, std::ostream* out) {
    *out << c.name;
}

class BlendModes : public ::testing::TestWithParam<BlendCase> {};

// Each channel is within 1 of the formula on the 0..1 scale (the device's rounding of the
// products is its own).
TEST_P(BlendModes, FollowTheirFormulas) {
    const uint32_t dst = 0x40C080u;
    const uint32_t src = 0xE03010u;
    OpenSmall(4, 4);
    Fill(dst);
    SetBlend(GetParam().mode);
    SetAlpha(0.6f);
    // a is read back from the alpha byte of the driver's packed colour, so the formulas use the
    // alpha the device actually gets. 0.6 * 255 = 153 gives 153/255 = 0.6.
    const double a = (GetD3D9DrawDriver()->DrawColour() >> 24) / 255.0;
    EXPECT_NEAR(a, 0.6, 0.005);
    SetColor(static_cast<int32_t>(Channel(src, 16)), static_cast<int32_t>(Channel(src, 8)),
             static_cast<int32_t>(Channel(src, 0)));
    DrawRect(1, 1, 2, 2);
    auto grab = GrabAll();
    EXPECT_EQ(At(*grab, 0, 0), 0xFF000000u | dst);
    for (int shift : {16, 8, 0}) {
        double s = Channel(src, shift) / 255.0;
        double d = Channel(dst, shift) / 255.0;
        double expected = 0;
        switch (GetParam().mode) {
            case BlendOpaque:
                expected = s;
                break;
            case BlendTranslucent:
                expected = s * a + d * (1 - a);
                break;
            case BlendAdditive:
                expected = std::min(1.0, s * a + d);
                break;
            case BlendMultiply:
                expected = d * s;
                break;
        }
        double got = Channel(At(*grab, 1, 1), shift);
        EXPECT_NEAR(got, expected * 255.0, 1.0) << "channel shift " << shift;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BlendModes,
                         ::testing::Values(BlendCase{BlendOpaque, "opaque"},
                                           BlendCase{BlendTranslucent, "translucent"},
                                           BlendCase{BlendAdditive, "additive"},
                                           BlendCase{BlendMultiply, "multiply"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Mode 9 is stored and reported back, but drawing keeps the previous opaque blend, so an alpha of
// 0.1 still gives full white.
TEST(Drawing, UnknownBlendModeIsRecordedButChangesNothing) {
    OpenSmall(4, 4);
    SetBlend(BlendOpaque);
    SetBlend(9);
    EXPECT_EQ(GetBlend(), 9);
    SetAlpha(0.1f);
    DrawRect(0, 0, 4, 4);  // still opaque
    EXPECT_EQ(At(*GrabAll(), 0, 0), kWhite);
}

// The viewport at (2, 3) of size 4x2 clips the full-screen rectangle to x 2 to 5 and y 3 to 4.
// After the viewport is reset, Cls fills the whole buffer with blue, 0xFF0000FF.
TEST(Drawing, ViewportClipsDrawingAndClearing) {
    OpenSmall(8, 8);
    SetViewport(2, 3, 4, 2);
    DrawRect(0, 0, 8, 8);
    ExpectPixels(*GrabAll(), [](int32_t x, int32_t y) {
        return x >= 2 && x < 6 && y >= 3 && y < 5 ? kWhite : kBlack;
    });
    SetViewport(0, 0, 8, 8);
    SetClsColor(0, 0, 255);
    Cls();
    ExpectPixels(*GrabAll(), [](int32_t, int32_t) { return 0xFF0000FFu; });
}

TEST(Drawing, VirtualResolutionScalesDrawing) {
    OpenSmall(8, 8);
    SetVirtualSize(4, 4);
    DrawRect(1, 1, 2, 1);
    // Device pixel i is sampled at drawing x = i * 4 / 8 + 0.5: the half-pixel shift is one
    // virtual half pixel.
    ExpectPixels(*GrabAll(), [](int32_t x, int32_t y) {
        // Pixel 1 samples at 1.0 and pixel 4 at 2.5, both inside [1, 3), while pixels 0 and 5
        // sample at 0.5 and 3.0, outside it. Rows 1 and 2 sample at 1.0 and 1.5, inside [1, 2).
        return x >= 1 && x < 5 && y >= 1 && y < 3 ? kWhite : kBlack;
    });
    auto g = TDrawGraphics::Current();
    // Virtual 4 over device 8 gives a mouse scale of 0.5.
    EXPECT_EQ(g->vres_mousexscale, 0.5f);
}

// The shapes are checked in turn: a single plotted pixel, a one-pixel line on row 2, and a width-4
// line centred on row 8 that covers rows 6 to 9. Then a filled oval that reaches its left edge but
// not its bounding corners, a polygon that fills exactly like a rectangle, and a pixmap copied
// 1:1.
TEST(Drawing, PlotLineOvalPolyAndPixmapLightTheirShapes) {
    OpenSmall(16, 16);
    SetBlend(BlendOpaque);
    Plot(3, 4);
    auto grab = GrabAll();
    EXPECT_EQ(At(*grab, 3, 4), kWhite);
    EXPECT_EQ(At(*grab, 4, 4), kBlack);

    Fill(0);
    DrawLine(1, 2, 10, 2);
    grab = GrabAll();
    EXPECT_EQ(At(*grab, 5, 2), kWhite);
    EXPECT_EQ(At(*grab, 5, 3), kBlack);
    EXPECT_EQ(At(*grab, 5, 1), kBlack);

    Fill(0);
    SetLineWidth(4);
    DrawLine(2, 8, 14, 8);
    grab = GrabAll();
    for (int32_t y = 6; y < 10; ++y) EXPECT_EQ(At(*grab, 8, y), kWhite) << y;
    EXPECT_EQ(At(*grab, 8, 5), kBlack);
    EXPECT_EQ(At(*grab, 8, 10), kBlack);
    SetLineWidth(1);

    Fill(0);
    DrawOval(2, 2, 12, 12);
    grab = GrabAll();
    EXPECT_EQ(At(*grab, 8, 8), kWhite);
    EXPECT_EQ(At(*grab, 2, 8), kWhite);
    EXPECT_EQ(At(*grab, 2, 2), kBlack);
    EXPECT_EQ(At(*grab, 13, 13), kBlack);

    Fill(0);
    DrawPoly({2, 2, 10, 2, 10, 6, 2, 6});
    ExpectPixels(*GrabAll(), [](int32_t x, int32_t y) {
        return x >= 2 && x < 10 && y >= 2 && y < 6 ? kWhite : kBlack;
    });

    Fill(0);
    auto pixmap = MakePixmap(2, 2, FORMAT_RGBA32, {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC});
    DrawPixmap(pixmap, 5, 7);
    grab = GrabAll();
    EXPECT_EQ(At(*grab, 5, 7), 0xFF112233u);
    EXPECT_EQ(At(*grab, 6, 7), 0xFF445566u);
    EXPECT_EQ(At(*grab, 5, 8), 0xFF778899u);
    EXPECT_EQ(At(*grab, 6, 8), 0xFFAABBCCu);
    EXPECT_EQ(At(*grab, 7, 7), kBlack);
}

// An image at x = -1 is clipped, not shifted. Image columns 1 and 2 land on 0 and 1, and rows 0
// and 1 land on 2 and 3, while row 2 falls off the bottom.
TEST(Drawing, ImagePartlyOutsideTheBackBufferShowsItsVisiblePart) {
    OpenSmall(4, 4);
    auto image =
        TImage::Load(MakePixmap(3, 3, FORMAT_ALPHA8, std::vector<uint32_t>(9, kWhite)), 0, 0, 0, 0);
    image->Frame(0)->Draw(0, 0, 3, 3, -1, 2, 0, 0, 3, 3);
    ExpectPixels(*GrabAll(),
                 [](int32_t x, int32_t y) { return x < 2 && y >= 2 ? kWhite : kBlack; });
}

TEST(Drawing, DriverMessagesGoToStandardOutput) {
    ::testing::internal::CaptureStdout();
    D3D9DriverMessage("Unable to create texture");
    // The message gets a "D3DERR: " prefix and ends with two newlines.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "D3DERR: Unable to create texture\n\n");
}

}  // namespace
}  // namespace glyphgrid
