// The back ends beside Direct3D 9: the Direct3D 7 back end on the shared software device, and
// the choice between the back ends that GLYPHGRID_BACKEND makes.
#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(Direct3D7, GlyphImagesDrawAsUnderDirect3D9) {
    // A coverage ramp under the initial masked blend: 128 and more writes white.
    auto ramp = TPixmap::Create(4, 1, FORMAT_ALPHA8, 4);
    const uint8_t coverage[4] = {0, 127, 128, 255};
    for (int32_t i = 0; i < 4; ++i) ramp->PixelPtr(0, 0)[i] = coverage[i];
    auto image = TImage::Load(ramp, 0, 0, 0, 0);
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

TEST_F(BackEndSelection, D3d9PicksDirect3D9) {
    EXPECT_EXIT(StartAndReport("d3d9"), ::testing::ExitedWithCode(kD3D9), "^$");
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
