// The graphics context: driver selection, opening and closing, the drawing context's initial
// state, the graphics sequence and Flip's pacing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "gfx/d3d9/d3d9_draw_driver.h"
#include "gfx/d3d9/d3d9_graphics.h"
#include "gfx/window.h"
#include "gfx_test_util.h"

namespace glyphgrid {
namespace {

using testing_gfx::At;
using testing_gfx::GrabAll;
using testing_gfx::OpenSmall;

// Casts the context to TDrawGraphics and then its `_graphics` to the Direct3D 9 back end. It
// returns null when either cast fails, so callers assert on the result before reading the back
// end's `_hwnd` window.
std::shared_ptr<TD3D9Graphics> BackEnd(const std::shared_ptr<TGraphics>& g) {
    auto dg = std::dynamic_pointer_cast<TDrawGraphics>(g);
    return dg ? std::dynamic_pointer_cast<TD3D9Graphics>(dg->_graphics) : nullptr;
}

// StartGraphicsModules runs before the accessors are called, so they report the drivers the start
// created. Opening a context then shows that the Direct3D 9 2D driver was selected with
// GraphicsBackBuffer as the default flags.
TEST(GraphicsContext, Direct3D9DriverIsCurrentAfterStart) {
    StartGraphicsModules();
    ASSERT_NE(GetD3D9DrawDriver(), nullptr);
    ASSERT_NE(GetD3D9GraphicsDriver(), nullptr);
    OpenSmall(8, 8);
    EXPECT_EQ(CurrentGraphicsDriver(), GetD3D9DrawDriver());
    EXPECT_EQ(DefaultGraphicsFlags(), GraphicsBackBuffer);
    // The accessors try once and keep their result.
    EXPECT_EQ(GetD3D9DrawDriver(), GetD3D9DrawDriver());
}

// Opens a context and reads every piece of drawing state back through its getter. This pins the
// defaults that a new context starts from.
TEST(GraphicsContext, ContextReadsBackItsInitialState) {
    auto g = OpenSmall(24, 10);
    ASSERT_NE(g, nullptr);
    auto dg = TDrawGraphics::Current();
    ASSERT_EQ(dg, g);
    EXPECT_EQ(CurrentDrawDriver(), GetD3D9DrawDriver());
    EXPECT_EQ(CurrentGraphics(), g);

    int32_t r, gr, b;
    GetColor(r, gr, b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(gr, 255);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(GetAlpha(), 1.0f);
    EXPECT_EQ(GetBlend(), BlendMasked);
    GetClsColor(r, gr, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(gr, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(GetLineWidth(), 1.0f);
    EXPECT_EQ(GetDrawRotation(), 0.0f);
    float x, y;
    GetDrawScale(x, y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);
    // The transform starts as the identity matrix: `ix`=1, `iy`=0, `jx`=0, `jy`=1.
    EXPECT_EQ(dg->tform_ix, 1.0f);
    EXPECT_EQ(dg->tform_iy, 0.0f);
    EXPECT_EQ(dg->tform_jx, 0.0f);
    EXPECT_EQ(dg->tform_jy, 1.0f);
    GetDrawOrigin(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    GetDrawHandle(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    int32_t vx, vy, vw, vh;
    // The viewport and the virtual size both cover the whole 24x10 context, so the mouse scales
    // stay at 1.
    GetViewport(vx, vy, vw, vh);
    EXPECT_EQ(vx, 0);
    EXPECT_EQ(vy, 0);
    EXPECT_EQ(vw, 24);
    EXPECT_EQ(vh, 10);
    GetVirtualSize(x, y);
    EXPECT_EQ(x, 24.0f);
    EXPECT_EQ(y, 10.0f);
    EXPECT_EQ(dg->vres_mousexscale, 1.0f);
    EXPECT_EQ(dg->vres_mouseyscale, 1.0f);
    EXPECT_EQ(dg->g_width, 24);
    EXPECT_EQ(dg->g_height, 10);
    EXPECT_EQ(dg->_setup, 1);

    int32_t w, h, d, hz, f;
    // The settings echo the opened size and the flags the driver was selected with. Depth and rate
    // read 0.
    CurrentGraphicsSettings(w, h, d, hz, f);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(hz, 0);
    EXPECT_EQ(f, GraphicsBackBuffer);
}

// The getters return the values exactly as they were given, out of range or not. The draw handle
// is stored negated: SetDrawHandle(3, -2) leaves `handle_x` -3 and `handle_y` 2, while
// GetDrawHandle still gives back 3, -2.
TEST(GraphicsContext, SettersStoreUnclampedValuesAndReadThemBack) {
    OpenSmall(8, 8);
    SetColor(300, -5, 128);
    SetAlpha(1.5f);
    SetDrawHandle(3.0f, -2.0f);
    SetDrawOrigin(1.5f, 2.5f);
    int32_t r, g, b;
    GetColor(r, g, b);
    EXPECT_EQ(r, 300);
    EXPECT_EQ(g, -5);
    EXPECT_EQ(b, 128);
    EXPECT_EQ(GetAlpha(), 1.5f);
    float x, y;
    GetDrawHandle(x, y);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, -2.0f);
    EXPECT_EQ(TDrawGraphics::Current()->handle_x, -3.0f);
    EXPECT_EQ(TDrawGraphics::Current()->handle_y, 2.0f);
    GetDrawOrigin(x, y);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, 2.5f);
    // The driver clamps what it applies: alpha 255 and colour (255, 0, 128).
    EXPECT_EQ(GetD3D9DrawDriver()->DrawColour(), 0xFFFF0080u);

    // With rotation r and scale (sx, sy), `ix` = cos r * sx, `iy` = -sin r * sy, `jx` = sin r * sx
    // and `jy` = cos r * sy. At 90 degrees and (2, 3) that gives 0, -3, 2 and 0.
    SetDrawRotation(90.0f);
    SetDrawScale(2.0f, 3.0f);
    auto dg = TDrawGraphics::Current();
    // A near comparison is needed because cos of 90 degrees in float arithmetic is not exactly
    // zero.
    EXPECT_NEAR(dg->tform_ix, 0.0f, 1e-6);
    EXPECT_NEAR(dg->tform_iy, -3.0f, 1e-6);
    EXPECT_NEAR(dg->tform_jx, 2.0f, 1e-6);
    EXPECT_NEAR(dg->tform_jy, 0.0f, 1e-6);
}

// The alpha byte in the driver's colour is alpha * 255, clamped to 0..255 and truncated. For
// example, 0.5 gives 127.5, which becomes 127; -1 gives 0 and 2 gives 255.
TEST(GraphicsContext, AlphaByteTruncates) {
    OpenSmall(4, 4);
    struct Case {
        float alpha;
        uint32_t byte;
    };
    for (Case c :
         {Case{1.0f, 255}, Case{0.5f, 127}, Case{0.0f, 0}, Case{-1.0f, 0}, Case{2.0f, 255}}) {
        SetAlpha(c.alpha);
        EXPECT_EQ(GetD3D9DrawDriver()->DrawColour() >> 24, c.byte) << c.alpha;
    }
}

TEST(GraphicsContext, OpeningLeavesTheDeviceImmediateAndTheBufferBlack) {
    auto g = OpenSmall(6, 5);
    // These are the present parameters the device was created with. The interval is immediate, the
    // back buffer has the context's size, and the swap effect is copy.
    const auto& pp = D3D9PresentParameters();
    EXPECT_EQ(pp.PresentationInterval, softdevice::D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(pp.BackBufferWidth, 6u);
    EXPECT_EQ(pp.BackBufferHeight, 5u);
    EXPECT_EQ(pp.BackBufferFormat, softdevice::D3DFMT_UNKNOWN);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.SwapEffect, softdevice::D3DSWAPEFFECT_COPY);
    EXPECT_EQ(pp.Windowed, 1);
    EXPECT_EQ(pp.EnableAutoDepthStencil, 0);
    EXPECT_EQ(pp.Flags, softdevice::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    auto back = BackEnd(g);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(pp.hDeviceWindow, back->_hwnd);
    // Of the four first-use flips, the first resets the device and presents nothing; the
    // nested clears and flips of the context made current again present twice, the outer
    // ones once more.
    EXPECT_EQ(back->_hwnd->FramesShown(), 3);
    // The window is not shown on screen, and the one open context holds the shared device once.
    EXPECT_FALSE(back->_hwnd->OnScreen());
    EXPECT_EQ(D3D9DeviceUseCount(), 1);
}

// Flip(-1) and Flip(0) each present a frame. Flip(1) switches the interval, which resets the
// device, so only two frames are counted.
TEST(GraphicsContext, FlipPresentsAndKeepsTheBackBuffer) {
    auto g = OpenSmall(6, 5);
    auto back = BackEnd(g);
    int32_t shown = back->_hwnd->FramesShown();
    SetBlend(BlendOpaque);
    SetColor(10, 20, 30);
    DrawRect(1, 1, 2, 2);
    auto before = GrabAll();
    Flip(-1);
    Flip(0);
    Flip(1);
    EXPECT_EQ(back->_hwnd->FramesShown(), shown + 2);
    // Flip(1) changes the interval back, which resets the device and presents nothing.
    EXPECT_EQ(D3D9PresentParameters().PresentationInterval, softdevice::D3DPRESENT_INTERVAL_ONE);
    auto after = GrabAll();
    // Every pixel must match the grab taken before the flips. The copy swap effect leaves the back
    // buffer as it was.
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(At(*after, x, y), At(*before, x, y));
    }
    EXPECT_EQ(At(*after, 1, 1), 0xFF0A141Eu);
    // After the reset the drawing state was applied again.
    EXPECT_EQ(GetBlend(), BlendOpaque);
    // The rectangle takes the colour set before the reset, which shows the colour was applied
    // again too.
    DrawRect(4, 3, 1, 1);
    EXPECT_EQ(At(*GrabAll(), 4, 3), 0xFF0A141Eu);
}

// An image keeps one frame per slot, stamped in `seqs` with the graphics sequence it was made
// under. Frame(0) returns the cached frame while the stamp matches GraphicsSeq. A second
// OpenGraphics closes the first context, moving the sequence, so the next Frame(0) builds a fresh
// frame for the new context.
TEST(GraphicsContext, SecondOpenClosesTheFirstAndImagesGetNewFrames) {
    auto first = OpenSmall(8, 8);
    auto image =
        TImage::Load(testing_gfx::MakePixmap(2, 2, FORMAT_RGBA32,
                                             {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF}),
                     0, 0, 0, 0);
    auto frame1 = image->Frame(0);
    ASSERT_NE(frame1, nullptr);
    EXPECT_EQ(image->Frame(0), frame1);
    int32_t seq1 = GraphicsSeq();
    EXPECT_EQ(image->seqs[0], seq1);

    auto second = OpenSmall(4, 4);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    auto firstDraw = std::dynamic_pointer_cast<TDrawGraphics>(first);
    // The closed context lets go of its back end and driver. The device is then used once, by the
    // new context only.
    EXPECT_EQ(firstDraw->_graphics, nullptr);
    EXPECT_EQ(firstDraw->_driver, nullptr);
    EXPECT_EQ(D3D9DeviceUseCount(), 1);
    EXPECT_NE(GraphicsSeq(), seq1);

    auto frame2 = image->Frame(0);
    ASSERT_NE(frame2, nullptr);
    EXPECT_NE(frame2, frame1);
    EXPECT_EQ(image->seqs[0], GraphicsSeq());
    // Draws the 2x2 checker at (1, 1): white at (1, 1) and (2, 2), black at (2, 1).
    frame2->Draw(0, 0, 2, 2, 1, 1, 0, 0, 2, 2);
    auto grab = GrabAll();
    EXPECT_EQ(At(*grab, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(At(*grab, 2, 1), 0xFF000000u);
    EXPECT_EQ(At(*grab, 2, 2), 0xFFFFFFFFu);
}

// Closing a context and selecting a driver each move the sequence to a nonzero value. Closing when
// nothing is open leaves the sequence as it is.
TEST(GraphicsContext, SequenceMovesOnSelectionOpenAndClose) {
    OpenSmall(4, 4);
    int32_t s0 = GraphicsSeq();
    EXPECT_NE(s0, 0);
    CloseOpenedGraphics();
    int32_t s1 = GraphicsSeq();
    EXPECT_NE(s1, s0);
    EXPECT_EQ(CurrentGraphics(), nullptr);
    EXPECT_EQ(TDrawGraphics::Current(), nullptr);
    EXPECT_EQ(D3D9DeviceUseCount(), 0);
    // Closing again closes nothing and leaves the sequence.
    CloseOpenedGraphics();
    EXPECT_EQ(GraphicsSeq(), s1);
    SelectGraphicsDriver(GetD3D9DrawDriver(), GraphicsBackBuffer);
    EXPECT_NE(GraphicsSeq(), s1);
    EXPECT_NE(GraphicsSeq(), 0);
}

// A driver whose context creation fails by raising.
class ThrowingDriver : public TGraphicsDriver {
  public:
    // Reports no modes and attaches nothing. Only CreateGraphics matters to the tests.
    std::vector<TGraphicsMode> GraphicsModes() override { return {}; }
    std::shared_ptr<TGraphics> AttachGraphics(void*, int32_t) override { return nullptr; }
    std::shared_ptr<TGraphics> CreateGraphics(int32_t, int32_t, int32_t, int32_t,
                                              int32_t flags) override {
        // The flags are recorded before throwing, so the test can check what OpenGraphics passed
        // on.
        seenFlags = flags;
        throw std::runtime_error("no window");
    }
    void SetGraphics(const std::shared_ptr<TGraphics>&) override {}
    int32_t Flip(int32_t) override { return 0; }
    int32_t seenFlags = 0;
};

// OpenGraphics catches the driver's exception and returns null. The driver stays selected, no
// context becomes current and the sequence does not move.
TEST(GraphicsContext, AnExceptionWhileCreatingGivesNullAndChangesNothing) {
    StartGraphicsModules();
    CloseOpenedGraphics();
    auto throwing = std::make_shared<ThrowingDriver>();
    SelectGraphicsDriver(throwing, GraphicsBackBuffer);
    int32_t seq = GraphicsSeq();
    EXPECT_EQ(OpenGraphics(8, 8, 0, 60, 0), nullptr);
    EXPECT_EQ(throwing->seenFlags, GraphicsBackBuffer);
    EXPECT_EQ(CurrentGraphicsDriver(), throwing);
    EXPECT_EQ(CurrentGraphics(), nullptr);
    EXPECT_EQ(GraphicsSeq(), seq);
    // D3D9 is selected again so the rest of the run opens contexts normally.
    SelectGraphicsDriver(GetD3D9DrawDriver(), GraphicsBackBuffer);
    EXPECT_NE(OpenSmall(4, 4), nullptr);
}

// CreateGraphicsContext adds a windowed context on the same device, raising the use count to 2,
// without making it current. MakeGraphicsCurrent switches both current pointers. Closing the
// current context leaves none current, so the first one has to be made current again explicitly.
TEST(GraphicsContext, ASecondContextSharesTheDeviceAndSwitchesDrawing) {
    auto opened = OpenSmall(6, 6);
    auto extra = CreateGraphicsContext(3, 3, 0, 0, 0);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(D3D9DeviceUseCount(), 2);
    MakeGraphicsCurrent(extra);
    EXPECT_EQ(TDrawGraphics::Current(), extra);
    EXPECT_EQ(CurrentGraphics(), extra);
    EXPECT_EQ(std::dynamic_pointer_cast<TDrawGraphics>(extra)->_setup, 1);
    // A fullscreen context cannot join a shared device.
    EXPECT_EQ(CreateGraphicsContext(3, 3, 32, 60, 0), nullptr);
    CloseGraphicsContext(extra);
    EXPECT_EQ(CurrentGraphics(), nullptr);
    EXPECT_EQ(D3D9DeviceUseCount(), 1);
    MakeGraphicsCurrent(opened);
    EXPECT_EQ(TDrawGraphics::Current(), opened);
}

// After the simulated loss, the first Flip presents nothing. The second Flip resets the device,
// again without presenting. Drawing done before the loss stays in the buffer, drawing done while
// lost is dropped, and the image's frame stays valid across the reset.
TEST(GraphicsContext, ALostDeviceIsResetAndTheDrawingStateAppliedAgain) {
    auto g = OpenSmall(8, 8);
    auto back = BackEnd(g);
    auto image =
        TImage::Load(testing_gfx::MakePixmap(1, 1, FORMAT_RGBA32, {0xFF336699}), 0, 0, 0, 0);
    auto frame = image->Frame(0);
    SetBlend(BlendOpaque);
    SetColor(0, 255, 0);
    DrawRect(0, 0, 1, 1);
    auto device = GetD3D9DrawDriver()->Device();
    ASSERT_TRUE(softdevice::SimulateDeviceLoss(device.get(), 2));
    int32_t shown = back->_hwnd->FramesShown();

    Flip(-1);  // lost: nothing presented, no scene until the device can be reset
    EXPECT_EQ(back->_hwnd->FramesShown(), shown);
    DrawRect(2, 2, 1, 1);  // lost with the device
    Flip(-1);              // ready to be reset: the device is reset, nothing presented yet
    EXPECT_EQ(back->_hwnd->FramesShown(), shown);
    EXPECT_EQ(device->TestCooperativeLevel(), softdevice::D3D_OK);

    // The whole drawing state came back, and the texture survived the reset.
    EXPECT_EQ(GetBlend(), BlendOpaque);
    DrawRect(4, 4, 1, 1);
    EXPECT_EQ(image->Frame(0), frame);
    SetColor(255, 255, 255);
    frame->Draw(0, 0, 1, 1, 6, 6, 0, 0, 1, 1);
    auto grab = GrabAll();
    EXPECT_EQ(At(*grab, 0, 0), 0xFF00FF00u);
    // The rectangle at (2, 2) was drawn while the device was lost, so that pixel stays black.
    EXPECT_EQ(At(*grab, 2, 2), 0xFF000000u);
    EXPECT_EQ(At(*grab, 4, 4), 0xFF00FF00u);
    EXPECT_EQ(At(*grab, 6, 6), 0xFF336699u);
    Flip(-1);
    // Only this Flip, after the reset, presents a frame.
    EXPECT_EQ(back->_hwnd->FramesShown(), shown + 1);
}

TEST(GraphicsContext, FailedResetRaisesItsText) {
    CloseOpenedGraphics();
    try {
        // With no context open, the reset fails and raises with the text checked below.
        ResetD3D9Device();
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "_d3dDev.Reset failed");
    }
}

TEST(GraphicsContext, ClosingAtExitEndsCleanly) {
    // Runs in a child process: the process must exit with code 0 while a context is still open and
    // has been drawn on.
    EXPECT_EXIT(
        {
            OpenSmall(16, 8);
            DrawRect(0, 0, 4, 4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A clock that only moves when told to or when slept on.
struct FakeClock {
    // The fake time starts at 1000. Each sleep is recorded and moves the time forward by its
    // length, so the time after a Flip shows where the pacing let it return.
    int32_t now = 1000;
    std::vector<int32_t> sleeps;
    // Both lambdas capture `this`, so each test clears the pacing clock before its FakeClock goes
    // away.
    PacingClock Clock() {
        return {[this] { return now; },
                [this](int32_t ms) {
                    sleeps.push_back(ms);
                    now += ms;
                }};
    }
};

// At a rate of 60, frame n is due n * 1000 / 60 ms after the start, truncated. For example, frame
// 1 is due at 16.67, which becomes 16, and frame 4 at 66.67, which becomes 66.
TEST(GraphicsPacing, FlipsAreDueAtSixtyHertzFrameTimes) {
    FakeClock clock;
    StartGraphicsModules();
    SetPacingClock(clock.Clock());
    ASSERT_NE(OpenGraphics(8, 8, 0, 60, 0), nullptr);
    std::vector<int32_t> times;
    for (int i = 0; i < 6; ++i) {
        Flip(-1);
        times.push_back(clock.now - 1000);
    }
    EXPECT_EQ(times, (std::vector<int32_t>{16, 33, 50, 66, 83, 100}));
    SetPacingClock({});
}

TEST(GraphicsPacing, ALateFlipDoesNotSleepAndLatenessIsNotCarriedOver) {
    FakeClock clock;
    StartGraphicsModules();
    SetPacingClock(clock.Clock());
    ASSERT_NE(OpenGraphics(8, 8, 0, 60, 0), nullptr);
    for (int i = 0; i < 3; ++i) Flip(-1);  // due at 16, 33 and 50
    clock.sleeps.clear();
    // The fourth frame is 34 ms past its due time of 66, so Flip returns at once without sleeping.
    clock.now = 1100;  // the fourth frame, due at 66, is late
    Flip(-1);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(clock.now, 1100);
    // The next one is due one frame period after the late one (17 ms in the cadence).
    Flip(-1);
    // The fifth frame would have been due at 83, which is already past. Instead it waits 17 ms
    // from the late flip, so the lateness is not carried forward.
    EXPECT_EQ(clock.sleeps, std::vector<int32_t>{17});
    EXPECT_EQ(clock.now, 1117);
    SetPacingClock({});
}

TEST(GraphicsPacing, NoPacingWithoutRefreshRateOrForOtherSyncs) {
    FakeClock clock;
    StartGraphicsModules();
    SetPacingClock(clock.Clock());
    // With a refresh rate of 0, Flip(-1) is never paced.
    ASSERT_NE(OpenGraphics(8, 8, 0, 0, 0), nullptr);
    Flip(-1);
    Flip(-1);
    EXPECT_TRUE(clock.sleeps.empty());
    // With a rate of 60, Flip(0) and Flip(1) do not sleep either. Only Flip(-1) is paced.
    ASSERT_NE(OpenGraphics(8, 8, 0, 60, 0), nullptr);
    Flip(0);
    Flip(1);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(clock.now, 1000);
    SetPacingClock({});
}

TEST(GraphicsPacing, TheClockWrapsAround) {
    FakeClock clock;
    // Starts 8 ms below the largest int32_t, so the 16 ms wait crosses the wrap.
    clock.now = 0x7FFFFFF8;
    StartGraphicsModules();
    SetPacingClock(clock.Clock());
    ASSERT_NE(OpenGraphics(8, 8, 0, 60, 0), nullptr);
    // Times are differences of a wrapping 32-bit counter: the wait is still 16 ms.
    PacingClock c = clock.Clock();
    // Adds through uint32_t so that the fake time wraps into negative values with defined
    // behaviour, the way a 32-bit millisecond counter does.
    c.sleep = [&](int32_t ms) {
        clock.sleeps.push_back(ms);
        clock.now =
            static_cast<int32_t>(static_cast<uint32_t>(clock.now) + static_cast<uint32_t>(ms));
    };
    SetPacingClock(c);
    Flip(-1);
    EXPECT_EQ(clock.sleeps, std::vector<int32_t>{16});
    SetPacingClock({});
}

}  // namespace
}  // namespace glyphgrid
