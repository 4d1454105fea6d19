// The back ends beside Direct3D 9: the Direct3D 7 back end on the shared software device, and
// the choice between the back ends that GLYPHGRID_BACKEND makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "gfx/d3d7/d3d7_draw_driver.h"
#include "gfx/d3d7/d3d7_graphics.h"
#include "gfx/d3d9/d3d9_draw_driver.h"
#include "gfx/d3d9/d3d9_graphics.h"
#include "gfx/gl/gl_draw_driver.h"
#include "gfx/window.h"
#include "gfx_test_util.h"

namespace glyphgrid {
namespace {

using testing_gfx::At;

std::string ReadMaps() {
    std::ifstream in("/proc/self/maps");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens a context of width x height on the Direct3D 7 2D driver, whatever the start order
// would pick.
std::shared_ptr<TD3D7Graphics> OpenD3D7(int32_t width, int32_t height) {
    auto driver = GetD3D7DrawDriver();
    if (!driver) return nullptr;
    SelectGraphicsDriver(driver, GraphicsBackBuffer);
    SetPacingClock({});
    auto g = std::dynamic_pointer_cast<TDrawGraphics>(OpenGraphics(width, height, 0, 0, 0));
    return g ? std::dynamic_pointer_cast<TD3D7Graphics>(g->_graphics) : nullptr;
}

TEST(Direct3D7, GrabIsBgr24ReadWithAlpha255) {
    ASSERT_NE(OpenD3D7(10, 6), nullptr);
    EXPECT_EQ(CurrentGraphicsDriver(), GetD3D7DrawDriver());
    SetBlend(BlendOpaque);
    SetColor(0, 0, 0);
    DrawRect(0, 0, 10, 6);
    SetAlpha(0.0f);  // the render surface has no alpha: the grab reads 255 whatever was drawn
    SetColor(0x12, 0x34, 0x56);
    DrawRect(2, 1, 3, 2);
    auto grab = GrabPixmap(0, 0, 10, 6);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->format, FORMAT_BGR24);
    EXPECT_EQ(grab->pitch, 32);  // 30 bytes of pixels, rows aligned to 4
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
            bool drawn = x >= 2 && x < 5 && y >= 1 && y < 3;
            ASSERT_EQ(At(*grab, x, y), drawn ? 0xFF123456u : 0xFF000000u) << x << "," << y;
        }
    }
    const uint8_t* p = grab->PixelPtr(2, 1);
    EXPECT_EQ(p[0], 0x56);  // blue first
    EXPECT_EQ(p[2], 0x12);
}

// A glyph-like image: one row of FORMAT_ALPHA8 coverage values.
std::shared_ptr<TImage> CoverageRow(std::initializer_list<uint8_t> coverage) {
    auto row = TPixmap::Create(static_cast<int32_t>(coverage.size()), 1, FORMAT_ALPHA8, 4);
    std::copy(coverage.begin(), coverage.end(), row->PixelPtr(0, 0));
    return TImage::Load(row, 0, 0, 0, 0);
}

TEST(Direct3D7, GlyphImagesDrawAsUnderDirect3D9) {
    // A coverage ramp under the initial masked blend: 128 and more writes white.
    auto image = CoverageRow({0, 127, 128, 255});
    ASSERT_NE(OpenD3D7(8, 4), nullptr);
    auto frame = image->Frame(0);
    ASSERT_NE(std::dynamic_pointer_cast<TD3D7ImageFrame>(frame), nullptr);
    frame->Draw(0, 0, 4, 1, 1, 2, 0, 0, 4, 1);
    auto grab = GrabPixmap(0, 0, 8, 4);
    EXPECT_EQ(At(*grab, 1, 2), 0xFF000000u);
    EXPECT_EQ(At(*grab, 2, 2), 0xFF000000u);
    EXPECT_EQ(At(*grab, 3, 2), 0xFFFFFFFFu);
    EXPECT_EQ(At(*grab, 4, 2), 0xFFFFFFFFu);
}

TEST(Direct3D7, FlipCopiesTheRenderSurfaceAndWaitsForTheBlankOnlyWhenSynced) {
    auto g = OpenD3D7(6, 4);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->_hwnd, nullptr);
    int32_t shown = g->_hwnd->FramesShown();
    int32_t waits = g->VerticalBlankWaits();
    Flip(0);
    EXPECT_EQ(g->_hwnd->FramesShown(), shown + 1);
    EXPECT_EQ(g->VerticalBlankWaits(), waits);
    Flip(1);
    EXPECT_EQ(g->_hwnd->FramesShown(), shown + 2);
    EXPECT_EQ(g->VerticalBlankWaits(), waits + 1);
    // The render surface keeps its contents across the flips.
    SetColor(255, 255, 255);
    SetBlend(BlendOpaque);
    DrawRect(0, 0, 1, 1);
    Flip(0);
    EXPECT_EQ(At(*GrabPixmap(0, 0, 6, 4), 0, 0), 0xFFFFFFFFu);
}

// Opens a headless context of width x height on the OpenGL 2D driver.
std::shared_ptr<TGLGraphics> OpenGL(int32_t width, int32_t height) {
    auto driver = GetGLDrawDriver();
    if (!driver) return nullptr;
    SelectGraphicsDriver(driver, GraphicsBackBuffer);
    SetPacingClock({});
    auto g = std::dynamic_pointer_cast<TDrawGraphics>(OpenGraphics(width, height, 0, 0, 0));
    return g ? std::dynamic_pointer_cast<TGLGraphics>(g->_graphics) : nullptr;
}

struct BlendCase {
    const char* name;
    int32_t mode;
    uint32_t expected;  ///< a (0x80, 0x40, 0xC0) rectangle at alpha 0.5 on (0x20, 0x60, 0xA0)
};

void PrintTo(const BlendCase& c, std::ostream* out) {
    *out << c.name;
}

class OpenGLBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(OpenGLBlend, ModeGivesItsPixel) {
    ASSERT_NE(OpenGL(4, 4), nullptr);
    testing_gfx::Fill(0x2060A0);
    SetBlend(GetParam().mode);
    SetAlpha(0.5f);  // alpha byte 127
    SetColor(0x80, 0x40, 0xC0);
    DrawRect(1, 1, 2, 2);
    auto grab = GrabPixmap(0, 0, 4, 4);
    const uint32_t got = At(*grab, 1, 1);
    const uint32_t want = GetParam().expected;
    // Blending rounds in the implementation's own way: one step either side is accepted.
    for (int shift : {0, 8, 16}) {
        int g = static_cast<int>((got >> shift) & 255);
        int w = static_cast<int>((want >> shift) & 255);
        EXPECT_NEAR(g, w, 1) << std::hex << got << " want " << want;
    }
    EXPECT_EQ(At(*grab, 0, 0), 0xFF2060A0u);  // outside the rectangle
    EXPECT_EQ(GetBlend(), GetParam().mode);   // the grab put the mode back
}

// dst (0x20, 0x60, 0xA0), src (0x80, 0x40, 0xC0), a = 127 / 255.
INSTANTIATE_TEST_SUITE_P(
    Modes, OpenGLBlend,
    ::testing::Values(
        BlendCase{"Masked", BlendMasked, 0xFF2060A0u},  // alpha 127 fails the test
        BlendCase{"Opaque", BlendOpaque, 0xFF8040C0u},
        BlendCase{"Translucent", BlendTranslucent, 0xFF5050B0u},  // src * a + dst * (1 - a)
        BlendCase{"Additive", BlendAdditive, 0xFF5F80FFu},        // src * a + dst, saturated
        BlendCase{"Multiply", BlendMultiply, 0xFF101878u},        // dst * src colour
        BlendCase{"Unknown9", 9, 0xFF8040C0u}),                   // outside 1 to 5: opaque
    [](const auto& info) { return std::string(info.param.name); });

// Opens a headless context of width x height on the Direct3D 9 2D driver.
bool OpenD3D9(int32_t width, int32_t height) {
    auto driver = GetD3D9DrawDriver();
    if (!driver) return false;
    SelectGraphicsDriver(driver, GraphicsBackBuffer);
    SetPacingClock({});
    return OpenGraphics(width, height, 0, 0, 0) != nullptr;
}

struct ViewportCase {
    const char* name;
    bool (*open)(int32_t width, int32_t height);
};

void PrintTo(const ViewportCase& c, std::ostream* out) {
    *out << c.name;
}

class ViewportOnEveryBackEnd : public ::testing::TestWithParam<ViewportCase> {};

// Every pixel of the grab is `inside` within the rectangle and `outside` beyond it.
void ExpectRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t inside,
                     uint32_t outside) {
    int32_t w = 0, h = 0, d = 0, hz = 0, f = 0;
    CurrentGraphicsSettings(w, h, d, hz, f);
    auto grab = GrabPixmap(0, 0, w, h);
    ASSERT_NE(grab, nullptr);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const bool in = x >= left && x < right && y >= top && y < bottom;
            ASSERT_EQ(At(*grab, x, y), in ? inside : outside) << "pixel (" << x << ", " << y << ")";
        }
    }
}

// A viewport nearer the top than the bottom and the left than the right: a back end that
// counts its rows from the bottom must turn it over, and the drawing and the clearing both
// stay inside it.
TEST_P(ViewportOnEveryBackEnd, ClipsDrawingAndClearingWhereItLies) {
    ASSERT_TRUE(GetParam().open(8, 6));
    SetBlend(BlendOpaque);
    SetColor(255, 255, 255);
    SetViewport(1, 1, 3, 2);
    DrawRect(0, 0, 8, 6);
    ExpectRectangle(1, 1, 4, 3, 0xFFFFFFFFu, 0xFF000000u);
    SetClsColor(0, 0, 255);
    Cls();
    ExpectRectangle(1, 1, 4, 3, 0xFF0000FFu, 0xFF000000u);
    SetViewport(0, 0, 8, 6);
    Cls();
    ExpectRectangle(0, 0, 8, 6, 0xFF0000FFu, 0xFF0000FFu);
}

INSTANTIATE_TEST_SUITE_P(
    BackEnds, ViewportOnEveryBackEnd,
    ::testing::Values(
        ViewportCase{"D3D9", OpenD3D9},
        ViewportCase{"D3D7", [](int32_t w, int32_t h) { return OpenD3D7(w, h) != nullptr; }},
        ViewportCase{"OpenGL", [](int32_t w, int32_t h) { return OpenGL(w, h) != nullptr; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenGL, AlphaTestPassesAt128AndFailsAt127) {
    auto image = CoverageRow({127, 128, 0, 255});
    ASSERT_NE(OpenGL(6, 3), nullptr);
    auto frame = image->Frame(0);
    ASSERT_NE(std::dynamic_pointer_cast<TGLImageFrame>(frame), nullptr);
    frame->Draw(0, 0, 4, 1, 1, 1, 0, 0, 4, 1);
    auto grab = GrabPixmap(0, 0, 6, 3);
    EXPECT_EQ(At(*grab, 1, 1), 0xFF000000u);
    EXPECT_EQ(At(*grab, 2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(At(*grab, 3, 1), 0xFF000000u);
    EXPECT_EQ(At(*grab, 4, 1), 0xFFFFFFFFu);
    EXPECT_EQ(At(*grab, 0, 1), 0xFF000000u);
    EXPECT_EQ(At(*grab, 2, 0), 0xFF000000u);
    EXPECT_EQ(At(*grab, 2, 2), 0xFF000000u);
}

TEST(OpenGL, GrabIsRgba32TopRowFirst) {
    ASSERT_NE(OpenGL(5, 4), nullptr);
    SetBlend(BlendOpaque);
    SetColor(0x11, 0x22, 0x33);
    DrawRect(0, 0, 5, 1);  // the top row
    SetColor(0x44, 0x55, 0x66);
    DrawRect(0, 3, 5, 1);  // the bottom row
    SetBlend(BlendMasked);
    auto grab = GrabPixmap(0, 0, 5, 4);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->format, FORMAT_RGBA32);
    EXPECT_EQ(grab->pitch, 20);
    EXPECT_EQ(At(*grab, 0, 0), 0xFF112233u);
    EXPECT_EQ(At(*grab, 4, 3), 0xFF445566u);
    EXPECT_EQ(At(*grab, 2, 1), 0xFF000000u);
    const uint8_t* p = grab->PixelPtr(0, 0);
    EXPECT_EQ(p[0], 0x11);  // red first
    EXPECT_EQ(p[2], 0x33);
    EXPECT_EQ(p[3], 0xFF);  // the back buffer has no alpha channel
    // A rectangle lower down counts its rows from the top as well.
    auto lower = GrabPixmap(1, 2, 3, 2);
    EXPECT_EQ(At(*lower, 0, 0), 0xFF000000u);
    EXPECT_EQ(At(*lower, 0, 1), 0xFF445566u);
    EXPECT_EQ(GetBlend(), BlendMasked);
}

TEST(OpenGL, TextureTooLargeIsHalvedWithItsPixmap) {
    ASSERT_NE(OpenGL(8, 8), nullptr);
    auto graphics = GetGLDrawDriver()->Graphics();
    GLint largest = 0;
    graphics->GL().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    // One texel wider than the largest texture: its power of two is twice the largest.
    auto wide = TPixmap::Create(largest + 1, 1, FORMAT_ALPHA8, 4);
    wide->ClearPixels(-1);
    auto frame =
        std::dynamic_pointer_cast<TGLImageFrame>(GetGLDrawDriver()->CreateFrameFromPixmap(wide, 0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->_width, largest);
    EXPECT_EQ(frame->_height, 1);
    // Image pixels still span the image: the halved pixmap covers half as many texels.
    EXPECT_FLOAT_EQ(frame->_uscale * static_cast<float>(largest + 1),
                    static_cast<float>((largest + 1) / 2) / static_cast<float>(largest));
    frame->Draw(0, 0, 8, 1, 0, 0, 0, 0, 8, 1);
    EXPECT_EQ(At(*GrabPixmap(0, 0, 8, 1), 0, 0), 0xFFFFFFFFu);
}

TEST(OpenGL, TextureSizeIsHalvedUntilItFitsAndFailsAtOneByOne) {
    struct Case {
        int32_t w2, h2, max, halvings, fitW, fitH;
    };
    for (const Case& c : {Case{64, 16, 64, 0, 64, 16}, Case{128, 16, 64, 1, 64, 8},
                          Case{32768, 1, 16384, 1, 16384, 1}, Case{8, 256, 4, 6, 1, 4}}) {
        int32_t w = c.w2, h = c.h2;
        EXPECT_EQ(FitTextureSize(w, h, c.max), c.halvings) << c.w2 << "x" << c.h2;
        EXPECT_EQ(w, c.fitW);
        EXPECT_EQ(h, c.fitH);
    }
    int32_t w = 4, h = 2;
    try {
        FitTextureSize(w, h, 0);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to calculate tex size");
    }
}

TEST(OpenGL, LibrariesAreNotLoadedUntilAContextIsOpened) {
    // A fresh process: this one may have loaded them already, and a fork of a process with
    // a context would inherit none of its driver's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing_gfx::OpenSmall(8, 8);  // Direct3D 9
            std::string maps = ReadMaps();
            bool before = maps.find("libEGL") != std::string::npos;
            OpenGL(8, 8);
            bool after = ReadMaps().find("libEGL") != std::string::npos;
            std::exit((before ? 1 : 0) + (after ? 2 : 0));
        },
        ::testing::ExitedWithCode(2), "");
}

// Each selection runs in a process of its own: the accessors keep what they found, and the
// variable is read when they first run.
class BackEndSelection : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exit codes of a child that started the graphics modules: which 2D driver is current.
enum Picked { kNone = 10, kD3D9 = 11, kD3D7 = 12, kGL = 13, kOther = 14 };

[[noreturn]] void StartAndReport(const char* value) {
    if (value) {
        setenv("GLYPHGRID_BACKEND", value, 1);
    } else {
        unsetenv("GLYPHGRID_BACKEND");
    }
    StartGraphicsModules();
    auto current = CurrentGraphicsDriver();
    int code = !current                                            ? kNone
               : current == GetD3D9DrawDriver()                    ? kD3D9
               : current == GetD3D7DrawDriver()                    ? kD3D7
               : GetGLDrawDriver() && current == GetGLDrawDriver() ? kGL
                                                                   : kOther;
    std::exit(code);
}

TEST_F(BackEndSelection, UnsetPicksDirect3D9) {
    EXPECT_EXIT(StartAndReport(nullptr), ::testing::ExitedWithCode(kD3D9), "^$");
}

TEST_F(BackEndSelection, EmptyPicksDirect3D9AsUnset) {
    EXPECT_EXIT(StartAndReport(""), ::testing::ExitedWithCode(kD3D9), "^$");
}

TEST_F(BackEndSelection, D3d9PicksDirect3D9) {
    EXPECT_EXIT(StartAndReport("d3d9"), ::testing::ExitedWithCode(kD3D9), "^$");
}

TEST_F(BackEndSelection, GlPicksOpenGL) {
    EXPECT_EXIT(StartAndReport("gl"), ::testing::ExitedWithCode(kGL), "^$");
}

TEST_F(BackEndSelection, D3d7PicksDirect3D7) {
    EXPECT_EXIT(StartAndReport("d3d7"), ::testing::ExitedWithCode(kD3D7), "^$");
}

TEST_F(BackEndSelection, UnknownValueIsWarnedAboutOnceAndIgnored) {
    EXPECT_EXIT(StartAndReport("vulkan"), ::testing::ExitedWithCode(kD3D9),
                "^glyphgrid: GLYPHGRID_BACKEND: unknown back end \"vulkan\" ignored; the known "
                "back ends are d3d9, d3d7 and gl\n$");
}

TEST_F(BackEndSelection, NamedBackEndIsAnnouncedWhenItOpens) {
    auto openWith = [](const char* value) {
        setenv("GLYPHGRID_BACKEND", value, 1);
        testing_gfx::OpenSmall(8, 8);
        testing_gfx::OpenSmall(8, 8);  // a second context announces nothing more
        std::exit(0);
    };
    EXPECT_EXIT(openWith("d3d7"), ::testing::ExitedWithCode(0),
                "^glyphgrid: drawing with Direct3D 7\n$");
    EXPECT_EXIT(openWith("d3d9"), ::testing::ExitedWithCode(0),
                "^glyphgrid: drawing with Direct3D 9\n$");
    EXPECT_EXIT(openWith("gl"), ::testing::ExitedWithCode(0),
                "^glyphgrid: drawing with OpenGL \\(.+\\)\n$");
}

TEST_F(BackEndSelection, Direct3D7AccessorTriesAgainAfterAFailureDirect3D9DoesNot) {
    auto check = [] {
        setenv("GLYPHGRID_BACKEND", "gl", 1);
        bool d3d7Failed = GetD3D7GraphicsDriver() == nullptr && GetD3D7DrawDriver() == nullptr;
        bool d3d9Failed = GetD3D9GraphicsDriver() == nullptr && GetD3D9DrawDriver() == nullptr;
        unsetenv("GLYPHGRID_BACKEND");
        auto d3d7 = GetD3D7GraphicsDriver();
        bool d3d7Retried = d3d7 != nullptr && GetD3D7DrawDriver() != nullptr;
        bool d3d7Kept = GetD3D7GraphicsDriver() == d3d7;
        bool d3d9Kept = GetD3D9GraphicsDriver() == nullptr && GetD3D9DrawDriver() == nullptr;
        std::exit((d3d7Failed ? 1 : 0) + (d3d9Failed ? 2 : 0) + (d3d7Retried ? 4 : 0) +
                  (d3d7Kept ? 8 : 0) + (d3d9Kept ? 16 : 0));
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(31), "");
}

}  // namespace
}  // namespace glyphgrid
