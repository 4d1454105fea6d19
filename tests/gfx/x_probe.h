// A small X11 client for the window test: it looks at a window from outside the program, as
// the X server sees it. Kept apart because Xlib's macros clash with other headers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glyphgrid::testing_gfx {

/// What the X server knows of a window.
struct XWindowInfo {
    bool exists = false;
    bool viewable = false;
    int32_t width = 0, height = 0;
    int32_t rootX = 0, rootY = 0;  ///< top-left corner of the client area on the screen
    std::string title;
};

/// A connection to an X display.
class XProbe {
  public:
    /// Connects to the display (e.g. ":5"); Connected() tells whether it worked.
    explicit XProbe(const std::string& display);
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool Connected() const;
    /// Size, placement, title and state of a window.
    XWindowInfo Info(uint64_t window);
    /// The window's pixels as 0xRRGGBB, row by row; empty when they cannot be read.
    std::vector<uint32_t> ReadRgb(uint64_t window, int32_t width, int32_t height);
    /// Sends the close request a window manager sends for the close button.
    void RequestClose(uint64_t window);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// An Xvfb server on a display number it picks itself, stopped when destroyed.
class XServer {
  public:
    XServer(int32_t width, int32_t height);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    /// The display name (":N"), empty when the server did not start.
    const std::string& Display() const { return display_; }
    /// Ends the server now, as when a display goes away under its clients.
    void Stop();

  private:
    int pid_ = -1;
    std::string display_;
};

}  // namespace glyphgrid::testing_gfx
