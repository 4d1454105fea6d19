// Graphics contexts and driver selection: the current driver and context, opening and closing
// the one window of the run, and the paced Flip.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace glyphgrid {

class TGraphicsDriver;

/// The flag every driver ORs into a request: the context gets a back buffer.
constexpr int32_t GraphicsBackBuffer = 2;

/// One display mode a driver offers.
struct TGraphicsMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t hertz = 0;
};

/// A graphics context: a window with a back buffer, owned by a driver.
class TGraphics : public std::enable_shared_from_this<TGraphics> {
  public:
    virtual ~TGraphics() = default;
    /// The driver this context belongs to.
    virtual std::shared_ptr<TGraphicsDriver> Driver() = 0;
    /// The context's size, depth, refresh rate and flags.
    virtual void GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                             int32_t& flags) = 0;
    /// Closes the window and lets go of the device.
    virtual void Close() = 0;
};

/// A back end's graphics driver: makes contexts, makes one current, presents.
class TGraphicsDriver : public std::enable_shared_from_this<TGraphicsDriver> {
  public:
    virtual ~TGraphicsDriver() = default;
    /// The display modes the driver offers.
    virtual std::vector<TGraphicsMode> GraphicsModes() = 0;
    /// A context drawing into an existing window; null when the back end cannot.
    virtual std::shared_ptr<TGraphics> AttachGraphics(void* window, int32_t flags) = 0;
    /// A new window with a back buffer; null when it cannot be made.
    virtual std::shared_ptr<TGraphics> CreateGraphics(int32_t width, int32_t height, int32_t depth,
                                                      int32_t hertz, int32_t flags) = 0;
    /// Makes a context current on this driver, or lets go of the current one (null).
    virtual void SetGraphics(const std::shared_ptr<TGraphics>& context) = 0;
    /// Presents the back buffer: on the retrace when sync is 1, at once when 0.
    virtual int32_t Flip(int32_t sync) = 0;
};

/// Makes a driver current, storing its default flags; no context is current afterwards.
void SelectGraphicsDriver(const std::shared_ptr<TGraphicsDriver>& driver, int32_t defaultFlags);
/// Closes the opened context, then opens a new one and makes it current; null on failure.
std::shared_ptr<TGraphics> OpenGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz,
                                        int32_t flags);
/// Asks the current driver for a context; any exception gives null.
std::shared_ptr<TGraphics> CreateGraphicsContext(int32_t width, int32_t height, int32_t depth,
                                                 int32_t hertz, int32_t flags);
/// Makes a context (or none) current.
void MakeGraphicsCurrent(const std::shared_ptr<TGraphics>& context);
/// Closes a context, letting go of it first where it is opened or current.
void CloseGraphicsContext(const std::shared_ptr<TGraphics>& context);
/// Closes the context of the last OpenGraphics, if any; runs at program end.
void CloseOpenedGraphics();
/// Presents: sync -1 paces by the opened context's refresh rate, 0 at once, 1 on the retrace.
void Flip(int32_t sync);

/// The current driver, or null.
std::shared_ptr<TGraphicsDriver> CurrentGraphicsDriver();
/// The default flags stored with the current driver.
int32_t DefaultGraphicsFlags();
/// The current context, or null.
std::shared_ptr<TGraphics> CurrentGraphics();
/// The current context's settings (all 0 when none is current).
void CurrentGraphicsSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                             int32_t& flags);
/// The display modes of the current driver, listed once per driver.
std::vector<TGraphicsMode> CurrentGraphicsModes();
/// The graphics sequence: moves on every driver selection, open and close; never 0.
int32_t GraphicsSeq();

/// The millisecond clock and sleep behind Flip's pacing; replaceable so tests can check the
/// cadence without waiting.
struct PacingClock {
    std::function<int32_t()> now;        ///< monotonic milliseconds
    std::function<void(int32_t)> sleep;  ///< sleeps that many milliseconds
};
/// Replaces the pacing clock (an empty member keeps the system one).
void SetPacingClock(PacingClock clock);

/// Starts the graphics modules in their fixed order, registering every usable back end's 2D
/// driver; runs once at start-up.
void StartGraphicsModules();

}  // namespace glyphgrid
