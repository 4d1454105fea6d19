// The OpenGL graphics driver: an OpenGL compatibility context (an SDL window's under a
// display, a surfaceless EGL one headless) drawing into a frame-buffer object of the
// context's size, which each flip shows in the window (swap interval, then buffer swap).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gl/gl_api.h"
#include "gfx/graphics.h"

namespace glyphgrid {

class TWindow;

/// An OpenGL context with its frame-buffer object as the back buffer.
class TGLGraphics : public TGraphics {
  public:
    int32_t _width = 0;
    int32_t _height = 0;
    int32_t _depth = 0;
    int32_t _hertz = 0;
    int32_t _flags = 0;

    ~TGLGraphics() override;

    std::shared_ptr<TGraphicsDriver> Driver() override;
    void GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                     int32_t& flags) override;
    void Close() override;

    /// Opens the context (on a window when one can be shown, else headless) and its back
    /// buffer; false, with the reason in `why`, on failure.
    bool Create(int32_t width, int32_t height, int32_t depth, int32_t hertz, int32_t flags,
                std::string& why);
    /// Makes the context current and binds its back buffer; false when it is closed.
    bool MakeContextCurrent();
    /// Shows the back buffer in the window: swap interval 1 when sync is not 0, else 0 (where
    /// the platform offers it), then the buffer swap. 1 when the context is open.
    int32_t Flip(int32_t sync);
    /// The OpenGL functions of the context.
    const gl::Api& GL() const { return _gl; }
    /// The window the context shows its frames in, or null when headless.
    TWindow* Window() const { return _window.get(); }
    /// The OpenGL renderer string.
    std::string Renderer() const;
    /// The back buffer's frame-buffer object.
    GLuint FrameBuffer() const { return _frameBuffer; }

  private:
    std::unique_ptr<TWindow> _window;
    std::unique_ptr<gl::EglContext> _egl;
    gl::Api _gl;
    GLuint _frameBuffer = 0;
    GLuint _colourBuffer = 0;
    int32_t _interval = -1;  // the swap interval last set, -1 before the first flip
    bool _open = false;
};

/// The OpenGL graphics driver.
class TGLGraphicsDriver : public TGraphicsDriver {
  public:
    /// The fullscreen path is not offered: no display modes.
    std::vector<TGraphicsMode> GraphicsModes() override;
    /// Drawing into a window the context did not make is not offered: null.
    std::shared_ptr<TGraphics> AttachGraphics(void* window, int32_t flags) override;
    /// A new context, or null (the reason on standard error) when OpenGL cannot be used.
    std::shared_ptr<TGraphics> CreateGraphics(int32_t width, int32_t height, int32_t depth,
                                              int32_t hertz, int32_t flags) override;
    void SetGraphics(const std::shared_ptr<TGraphics>& context) override;
    int32_t Flip(int32_t sync) override;

    /// The current context, or null.
    std::shared_ptr<TGLGraphics> CurrentGraphics() const { return _current.lock(); }

  private:
    std::weak_ptr<TGLGraphics> _current;
};

/// The OpenGL graphics driver; null only when GLYPHGRID_BACKEND names another back end.
/// Tried once. No OpenGL library is loaded until a context is opened.
std::shared_ptr<TGLGraphicsDriver> GetGLGraphicsDriver();

}  // namespace glyphgrid
