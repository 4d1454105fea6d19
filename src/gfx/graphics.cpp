#include "gfx/graphics.h"

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <thread>
#include <utility>

#include "gfx/d3d7/d3d7_draw_driver.h"
#include "gfx/d3d9/d3d9_draw_driver.h"
#include "gfx/gl/gl_draw_driver.h"
#include "gfx/window.h"

namespace glyphgrid {

namespace {

struct GraphicsState {
    std::shared_ptr<TGraphicsDriver> driver;
    int32_t defaultFlags = 0;
    std::shared_ptr<TGraphics> context;
    int32_t width = 0, height = 0, depth = 0, hertz = 0, flags = 0;
    std::shared_ptr<TGraphics> opened;
    std::vector<TGraphicsMode> modes;
    bool modesListed = false;
    // Starts at 1 so that no image frame can ever match it before a driver is selected.
    int32_t seq = 1;

    bool softSync = false;
    bool hardSync = false;
    int32_t syncHertz = 0;
    int32_t frameMs = 0;
    int32_t remainderMs = 0;
    int32_t accumulator = 0;
    uint32_t nextFrame = 0;

    bool exitRegistered = false;
    PacingClock clock;
};

// Never destroyed: image frames and fonts released during static destruction still ask for
// the sequence, so the state must outlive every other static object.
GraphicsState& State() {
    static GraphicsState* state = new GraphicsState();
    return *state;
}

int32_t SystemMilliseconds() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // The pacing works with a wrapping 32-bit millisecond counter, like the platform timer.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

void SystemSleep(int32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int32_t Now() {
    auto& clock = State().clock;
    return clock.now ? clock.now() : SystemMilliseconds();
}

void Sleep(int32_t ms) {
    auto& clock = State().clock;
    if (clock.sleep) {
        clock.sleep(ms);
    } else {
        SystemSleep(ms);
    }
}

void NextSeq() {
    auto& s = State();
    // Wraps like the 32-bit counter it is, but skips 0, which marks "no frame" in images.
    s.seq = static_cast<int32_t>(static_cast<uint32_t>(s.seq) + 1u);
    if (s.seq == 0) s.seq = 1;
}

void ClearSettings() {
    auto& s = State();
    s.width = s.height = s.depth = s.hertz = s.flags = 0;
}

void SwitchDriver(const std::shared_ptr<TGraphicsDriver>& driver) {
    auto& s = State();
    if (driver == s.driver) return;
    if (s.driver && s.context) s.driver->SetGraphics(nullptr);
    s.modes.clear();
    s.modesListed = false;
    s.driver = driver;
}

void CloseOpenedGraphicsAtExit() {
    // A window on a display that is gone cannot be closed: the process is ending anyway.
    if (DisplayLost()) return;
    CloseOpenedGraphics();
}

}  // namespace

void SelectGraphicsDriver(const std::shared_ptr<TGraphicsDriver>& driver, int32_t defaultFlags) {
    auto& s = State();
    NextSeq();
    SwitchDriver(driver);
    s.defaultFlags = defaultFlags;
    s.context = nullptr;
    ClearSettings();
}

std::shared_ptr<TGraphics> OpenGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz,
                                        int32_t flags) {
    auto& s = State();
    CloseOpenedGraphics();
    flags |= s.defaultFlags;
    auto context = CreateGraphicsContext(width, height, depth, hertz, flags);
    if (!context) return nullptr;
    NextSeq();
    MakeGraphicsCurrent(context);

    if (depth != 0) {
        s.softSync = false;
        s.hardSync = hertz != 0;
        MoveMousePointer(width / 2, height / 2);
    } else {
        s.hardSync = false;
        s.softSync = hertz != 0;
    }
    if (s.softSync) {
        s.syncHertz = hertz;
        s.frameMs = 1000 / hertz;
        s.remainderMs = 1000 - s.frameMs * hertz;
        s.accumulator = 0;
        s.nextFrame = static_cast<uint32_t>(Now());
    }
    SetPolledInput(true);
    s.opened = context;
    if (!s.exitRegistered) {
        s.exitRegistered = true;
        std::atexit(CloseOpenedGraphicsAtExit);
    }
    return context;
}

std::shared_ptr<TGraphics> CreateGraphicsContext(int32_t width, int32_t height, int32_t depth,
                                                 int32_t hertz, int32_t flags) {
    auto& s = State();
    flags |= s.defaultFlags;
    if (!s.driver) return nullptr;
    try {
        return s.driver->CreateGraphics(width, height, depth, hertz, flags);
    } catch (...) {
        return nullptr;
    }
}

void MakeGraphicsCurrent(const std::shared_ptr<TGraphics>& context) {
    auto& s = State();
    if (!context) {
        if (s.driver && s.context) s.driver->SetGraphics(nullptr);
        s.context = nullptr;
        ClearSettings();
        return;
    }
    auto driver = context->Driver();
    SwitchDriver(driver);
    context->GetSettings(s.width, s.height, s.depth, s.hertz, s.flags);
    if (driver) driver->SetGraphics(context);
    s.context = context;
}

void CloseGraphicsContext(const std::shared_ptr<TGraphics>& context) {
    if (!context) return;
    auto& s = State();
    if (context == s.opened) s.opened = nullptr;
    if (context == s.context) MakeGraphicsCurrent(nullptr);
    context->Close();
}

void CloseOpenedGraphics() {
    auto& s = State();
    if (!s.opened) return;
    NextSeq();
    SetPolledInput(false);
    // Hold a reference: clearing the slot must not end the context before it is closed.
    auto opened = s.opened;
    CloseGraphicsContext(opened);
}

void Flip(int32_t sync) {
    auto& s = State();
    // Keep the driver alive through the flip: a flip can make contexts current again.
    auto driver = s.driver;
    if (!driver) return;
    if (sync != -1) {
        driver->Flip(sync);
        return;
    }
    if (s.context != s.opened) {
        driver->Flip(1);
        return;
    }
    if (s.softSync) {
        s.nextFrame += static_cast<uint32_t>(s.frameMs);
        s.accumulator += s.remainderMs;
        if (s.accumulator >= s.syncHertz) {
            s.accumulator -= s.syncHertz;
            s.nextFrame += 1u;
        }
        uint32_t now = static_cast<uint32_t>(Now());
        int32_t wait = static_cast<int32_t>(s.nextFrame - now);
        if (wait > 0) {
            Sleep(wait);
        } else {
            s.nextFrame = now;
        }
        driver->Flip(0);
    } else if (s.hardSync) {
        driver->Flip(1);
    } else {
        driver->Flip(0);
    }
}

std::shared_ptr<TGraphicsDriver> CurrentGraphicsDriver() {
    return State().driver;
}

int32_t DefaultGraphicsFlags() {
    return State().defaultFlags;
}

std::shared_ptr<TGraphics> CurrentGraphics() {
    return State().context;
}

void CurrentGraphicsSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                             int32_t& flags) {
    auto& s = State();
    width = s.width;
    height = s.height;
    depth = s.depth;
    hertz = s.hertz;
    flags = s.flags;
}

std::vector<TGraphicsMode> CurrentGraphicsModes() {
    auto& s = State();
    if (!s.modesListed && s.driver) {
        s.modes = s.driver->GraphicsModes();
        s.modesListed = true;
    }
    return s.modes;
}

int32_t GraphicsSeq() {
    return State().seq;
}

void SetPacingClock(PacingClock clock) {
    State().clock = std::move(clock);
}

void StartGraphicsModules() {
    static bool started = false;
    if (started) return;
    started = true;
    // Every sheet allocates and frees back-buffer-sized blocks (2 MiB per grab). glibc would
    // map each one afresh and give it back at once, paying a page fault per 4 KiB on every
    // grab; keeping such blocks in the heap makes a grab a plain copy.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // The registrations run in the start order of the modules, so the last usable back end
    // in this order is the one left current.
    if (auto gl = GetGLGraphicsDriver()) SelectGraphicsDriver(gl, GraphicsBackBuffer);
    if (auto gl2d = GetGLDrawDriver()) SelectGraphicsDriver(gl2d, GraphicsBackBuffer);
    if (auto d3d7 = GetD3D7DrawDriver()) SelectGraphicsDriver(d3d7, GraphicsBackBuffer);
    if (auto d3d9 = GetD3D9DrawDriver()) SelectGraphicsDriver(d3d9, GraphicsBackBuffer);
}

}  // namespace glyphgrid
