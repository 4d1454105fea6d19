/*
 * Opens an OpenGL context on a window when the window is on screen and can make a GL context, or
 * else on a headless EGL context, and loads the GL function table through whichever one worked. It
 * then renders into an RGB8 renderbuffer attached to a frame-buffer object that acts as the back
 * buffer. Flip blits that buffer to the window's default framebuffer, filtering linearly when the
 * shown size differs, and swaps; headless, it only waits with glFinish. The driver holds the
 * current context through a weak pointer. A single driver instance is built on first request, and
 * only when the GL back end is allowed.
 */
#include "gfx/gl/gl_graphics.h"

#include <cstdio>

#include "gfx/backend_choice.h"
#include "gfx/window.h"

namespace glyphgrid {

namespace {

// Loader adapter for gl::Api::Load: the user pointer is the TWindow handed to Load alongside it,
// so each name is resolved through that window's GL loader.
void* FromWindow(const char* name, const void* user) {
    return static_cast<const TWindow*>(user)->GLProcAddress(name);
}

// Same adapter for the headless path, resolving names through the EGL context passed to Load.
void* FromEgl(const char* name, const void* user) {
    return static_cast<const gl::EglContext*>(user)->ProcAddress(name);
}

}  // namespace

// Only an opened context owns GL objects to delete, so Close is called only then.
TGLGraphics::~TGLGraphics() {
    if (_open) Close();
}

std::shared_ptr<TGraphicsDriver> TGLGraphics::Driver() {
    return GetGLGraphicsDriver();
}

void TGLGraphics::GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                              int32_t& flags) {
    width = _width;
    height = _height;
    depth = _depth;
    hertz = _hertz;
    flags = _flags;
}

// GL objects can be deleted only while this context is current; when it cannot be made current,
// only the handles are forgotten. The EGL context and window are dropped after their GL objects.
void TGLGraphics::Close() {
    if (_open && MakeContextCurrent()) {
        _gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        _gl.glDeleteFramebuffers(1, &_frameBuffer);
        _gl.glDeleteRenderbuffers(1, &_colourBuffer);
    }
    _open = false;
    _frameBuffer = 0;
    _colourBuffer = 0;
    _egl.reset();
    _window.reset();
}

bool TGLGraphics::Create(int32_t width, int32_t height, int32_t depth, int32_t hertz, int32_t flags,
                         std::string& why) {
    auto window = TWindow::Create(width, height, depth != 0, true);
    if (window->OnScreen() && window->MakeGLContext() && _gl.Load(FromWindow, window.get())) {
        // With depth 0 the back buffer takes the window's client size instead of the request, e.g.
        // 1920 x 1080 asked in a 1920 x 1050 client area gives 1920 x 1050.
        if (depth == 0) {
            width = window->ClientWidth();
            height = window->ClientHeight();
        }
        _window = std::move(window);
    } else {
        // No display, or no OpenGL window on it: draw headless.
        window.reset();
        // Any window is dropped before EGL is tried; why is handed to Open, and a false return
        // leaves what it put there.
        _egl = gl::EglContext::Open(why);
        if (!_egl) return false;
        if (!_gl.Load(FromEgl, _egl.get())) {
            why = "the OpenGL library lacks a function the back end needs";
            _egl.reset();
            return false;
        }
    }
    // The back buffer: a frame-buffer object without alpha, like a window's, which keeps its
    // contents across flips.
    GLint largest = 0;
    // The size check needs a loaded function table, so it runs after either context is up; on
    // failure both owners are reset since only one of them is set.
    _gl.glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    // A request of 0 x 480, or a side above GL_MAX_RENDERBUFFER_SIZE (say 20000 against a limit of
    // 16384), fails here rather than in glRenderbufferStorage.
    if (width <= 0 || height <= 0 || width > largest || height > largest) {
        why = "no back buffer of " + std::to_string(width) + " x " + std::to_string(height);
        _egl.reset();
        _window.reset();
        return false;
    }
    _gl.glGenRenderbuffers(1, &_colourBuffer);
    _gl.glBindRenderbuffer(GL_RENDERBUFFER, _colourBuffer);
    _gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
    _gl.glGenFramebuffers(1, &_frameBuffer);
    _gl.glBindFramebuffer(GL_FRAMEBUFFER, _frameBuffer);
    _gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  _colourBuffer);
    // _open is set before the completeness check so that Close, on failure, makes the context
    // current and deletes the renderbuffer and frame-buffer just made.
    _open = true;
    _width = width;
    _height = height;
    if (_gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        why = "the back buffer's frame-buffer object is incomplete";
        Close();
        return false;
    }
    // Depth, rate and flags are stored only once the back buffer is complete.
    _depth = depth;
    _hertz = hertz;
    _flags = flags;
    return true;
}

// Picks the window's context when there is a window, else the EGL one; binding _frameBuffer
// afterwards sends drawing to the back buffer, not the default framebuffer.
bool TGLGraphics::MakeContextCurrent() {
    if (!_open) return false;
    bool current = _window ? _window->MakeGLContext() : _egl->MakeCurrent();
    if (current) _gl.glBindFramebuffer(GL_FRAMEBUFFER, _frameBuffer);
    return current;
}

int32_t TGLGraphics::Flip(int32_t sync) {
    if (!_open) return 0;
    if (!_window) {
        // Headless there is nothing to show and no swap interval: the frame is complete.
        _gl.glFinish();
        return 1;
    }
    _window->PumpEvents();
    // _interval starts at -1, so the first windowed flip always sets the interval; later flips
    // touch it only when sync turns on or off.
    int32_t interval = sync != 0 ? 1 : 0;
    if (interval != _interval) {
        _interval = interval;
        _window->SetGLSwapInterval(interval);
    }
    // The blit honours the scissor rectangle; the 2D driver sets it again after the flip.
    _gl.glDisable(GL_SCISSOR_TEST);
    // Read from the back buffer, draw into framebuffer 0, the window's own.
    _gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, _frameBuffer);
    _gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A window scaled down to fit the screen gets the back buffer filtered down to its size.
    const int32_t shownWidth = _window->ShownWidth();
    const int32_t shownHeight = _window->ShownHeight();
    // A 1280 x 720 back buffer shown at 960 x 540 blits with GL_LINEAR; shown at 1280 x 720 it
    // copies pixel for pixel with GL_NEAREST.
    const bool scaled = shownWidth != _width || shownHeight != _height;
    _gl.glBlitFramebuffer(0, 0, _width, _height, 0, 0, shownWidth, shownHeight, GL_COLOR_BUFFER_BIT,
                          scaled ? GL_LINEAR : GL_NEAREST);
    _window->SwapGL();
    // Binding GL_FRAMEBUFFER resets both read and draw targets to the back buffer for the next
    // frame.
    _gl.glBindFramebuffer(GL_FRAMEBUFFER, _frameBuffer);
    return 1;
}

std::string TGLGraphics::Renderer() const {
    // A closed context has no GL to ask; a null string from glGetString gives the same fallback.
    const GLubyte* name = _open ? _gl.glGetString(GL_RENDERER) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "unknown renderer";
}

std::vector<TGraphicsMode> TGLGraphicsDriver::GraphicsModes() {
    return {};
}

std::shared_ptr<TGraphics> TGLGraphicsDriver::AttachGraphics(void*, int32_t) {
    return nullptr;
}

std::shared_ptr<TGraphics> TGLGraphicsDriver::CreateGraphics(int32_t width, int32_t height,
                                                             int32_t depth, int32_t hertz,
                                                             int32_t flags) {
    auto g = std::make_shared<TGLGraphics>();
    std::string why;
    // The failure reason goes to standard error as one line in one write, and the half-made
    // context is dropped with g.
    if (!g->Create(width, height, depth, hertz, flags, why)) {
        std::string line = "glyphgrid: OpenGL: " + why + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        return nullptr;
    }
    return g;
}

void TGLGraphicsDriver::SetGraphics(const std::shared_ptr<TGraphics>& context) {
    auto g = std::dynamic_pointer_cast<TGLGraphics>(context);
    // Stored even when the cast gives null, so a null or non-GL context clears the current one;
    // the weak pointer lets the context end with its last owner, after which Flip returns 0.
    _current = g;
    if (g) g->MakeContextCurrent();
}

int32_t TGLGraphicsDriver::Flip(int32_t sync) {
    auto g = _current.lock();
    return g ? g->Flip(sync) : 0;
}

std::shared_ptr<TGLGraphicsDriver> GetGLGraphicsDriver() {
    // Held through a pointer that is never deleted, so the driver outlives static destruction;
    // BackEndAllowed is asked only on the first call.
    static auto* driver = new std::shared_ptr<TGLGraphicsDriver>(
        BackEndAllowed(BackEndName::GL) ? std::make_shared<TGLGraphicsDriver>() : nullptr);
    return *driver;
}

}  // namespace glyphgrid
