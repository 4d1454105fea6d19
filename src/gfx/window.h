// The window layer: the window a back end presents into (an SDL2 window when a display is
// available, an off-screen stand-in otherwise), the application title, and the system
// layer's polled input and mouse pointer.
#pragma once

#include <cstdint>
#include <memory>

#include "gfx/softdevice/device.h"
#include "text/text.h"

namespace glyphgrid {

/// The application title, shown as every window's title; starts as "Tarnwick Application".
Text& AppTitle();

/// A window with a client area of fixed size that shows presented frames. Without a display
/// it has no on-screen counterpart and presenting shows nothing. A client area larger than the
/// screen is shown scaled down to fit it: the frames keep the client area's size, and only
/// the window on the screen is smaller.
class TWindow : public softdevice::PresentTarget {
  public:
    ~TWindow() override;
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    /// Opens a window titled with the application title whose client area is width x height,
    /// centred on the desktop (fullscreen at the top-left corner); on the desktop, a client
    /// area larger than the screen is shown at the size ScaledToFit gives. Never null.
    /// With opengl set, an on-screen window is made for an OpenGL context (MakeGLContext).
    static std::unique_ptr<TWindow> Create(int32_t width, int32_t height, bool fullscreen,
                                           bool opengl = false);

    /// Width of the client area as the system made it.
    int32_t ClientWidth() const;
    /// Height of the client area as the system made it.
    int32_t ClientHeight() const;
    /// Width of the window on the screen: the client area's, or less where it is scaled down.
    int32_t ShownWidth() const;
    /// Height of the window on the screen: the client area's, or less where it is scaled down.
    int32_t ShownHeight() const;
    /// True when the window is on a display.
    bool OnScreen() const;
    /// The X11 window id of an on-screen window on X11, 0 otherwise.
    uint64_t X11WindowId() const;
    /// Handles pending window events so the window stays responsive; close requests are
    /// ignored (they only set the terminate flag while polled input is on).
    void PumpEvents();
    /// Makes (once) the window's double-buffered OpenGL compatibility context and makes it
    /// current; false without a window on screen or when no context can be made.
    bool MakeGLContext();
    /// An OpenGL function of the window's context, or null.
    void* GLProcAddress(const char* name) const;
    /// Sets the swap interval of the window's context; false when it is not offered.
    bool SetGLSwapInterval(int32_t interval);
    /// Swaps the OpenGL buffers of the window, counting the frame as shown.
    void SwapGL();
    /// The number of frames presented to this window so far.
    int32_t FramesShown() const;
    /// Copies the frame into the window's client area; a window scaled down shows each of its
    /// pixels as the mean of the frame pixels it covers.
    void ShowFrame(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override;
    /// False for a window without a screen, which only counts the frames.
    bool ShowsPixels() const override;

  private:
    struct Impl;
    explicit TWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

/// The size at which a window of width x height is shown on a screen of screenWidth x
/// screenHeight: unchanged when it fits, otherwise scaled down, keeping its aspect (rounded to
/// the nearest pixel, at least 1 x 1), until it just fits.
struct ShownSize {
    int32_t width = 0;
    int32_t height = 0;
};
ShownSize ScaledToFit(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight);

/// Shows a fault in a message box over the window on screen; does nothing while no window is
/// on screen. Made to be the fault handler's message hook: it runs inside a signal handler.
void ShowFaultOnWindow(const char* title, const char* text);

/// True when windows open on a display (SDL's video starts with a real driver).
bool DisplayAvailable();

/// Called with the display's name when the connection to the X display is lost; it reports
/// the loss. The process then ends with status 1 through exit(), without closing the windows
/// (nothing is sent to the display any more).
using DisplayLostHook = void (*)(const char* display);
/// Sets the hook called when the display is lost; null for none.
void SetDisplayLostHook(DisplayLostHook hook);
/// True once the connection to the X display was lost.
bool DisplayLost();

/// Turns the recording of window events on or off.
void SetPolledInput(bool on);
/// True while window events are recorded.
bool PolledInput();
/// True once a close request arrived while polled input was on; the tool never reads it.
bool AppTerminateRequested();
/// Moves the mouse pointer to (x, y) of the focused window, when there is one on screen.
void MoveMousePointer(int32_t x, int32_t y);

}  // namespace glyphgrid
