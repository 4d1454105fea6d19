#include "gfx/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace glyphgrid {

namespace {

// SDL and the libraries it pulls in (audio, X11, Wayland, D-Bus: some sixty of them) cost
// about 15 ms at every start of the process, even when no window is ever made. So SDL is
// loaded only when there is a display to show a window on.
#define GLYPHGRID_SDL_FUNCTIONS(X) \
    X(SDL_ConvertPixels)           \
    X(SDL_CreateWindow)            \
    X(SDL_DestroyWindow)           \
    X(SDL_GetCurrentVideoDriver)   \
    X(SDL_GetDesktopDisplayMode)   \
    X(SDL_GetMouseFocus)           \
    X(SDL_GetWindowSize)           \
    X(SDL_GetWindowSurface)        \
    X(SDL_GetWindowWMInfo)         \
    X(SDL_GL_CreateContext)        \
    X(SDL_GL_DeleteContext)        \
    X(SDL_GL_GetProcAddress)       \
    X(SDL_GL_MakeCurrent)          \
    X(SDL_GL_SetAttribute)         \
    X(SDL_GL_SetSwapInterval)      \
    X(SDL_GL_SwapWindow)           \
    X(SDL_InitSubSystem)           \
    X(SDL_LockSurface)             \
    X(SDL_PollEvent)               \
    X(SDL_QuitSubSystem)           \
    X(SDL_SetHint)                 \
    X(SDL_ShowSimpleMessageBox)    \
    X(SDL_UnlockSurface)           \
    X(SDL_UpdateWindowSurface)     \
    X(SDL_WarpMouseInWindow)

struct SdlApi {
#define GLYPHGRID_SDL_POINTER(name) decltype(&::name) name = nullptr;
    GLYPHGRID_SDL_FUNCTIONS(GLYPHGRID_SDL_POINTER)
#undef GLYPHGRID_SDL_POINTER
};

// The SDL functions, or null when the library or one of its functions cannot be found.
const SdlApi* LoadSdl() {
    static const SdlApi* const api = []() -> const SdlApi* {
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static SdlApi loaded;
        bool complete = true;
#define GLYPHGRID_SDL_LOOKUP(name)                                            \
    loaded.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    complete = complete && loaded.name != nullptr;
        GLYPHGRID_SDL_FUNCTIONS(GLYPHGRID_SDL_LOOKUP)
#undef GLYPHGRID_SDL_LOOKUP
        return complete ? &loaded : nullptr;
    }();
    return api;
}

// Set once video has started on a display; every SDL call below happens after that.
const SdlApi* sdl = nullptr;

enum class Video { Unknown, OnDisplay, Headless };

Video video_state = Video::Unknown;
bool polled_input = false;
bool terminate_requested = false;
// The window a fault message box belongs to; read from inside a signal handler.
std::atomic<SDL_Window*> fault_window{nullptr};

// The X display the windows are on, for the message when it goes away.
std::string display_name;
// Set once the connection to the X display is lost: from then on no SDL call may touch the
// display, as each would either fail or wait for ever for an answer that cannot come.
std::atomic<bool> display_lost{false};
DisplayLostHook display_lost_hook = nullptr;

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's answer to a broken connection is to end the process, and its own handler does so
// with exit(), which runs the exit handlers; closing the window from there waited for ever
// for the server to confirm it, at full CPU. This handler marks the display as lost first,
// so that nothing closes or draws on it, reports the loss, and then ends the process the
// same way, with status 1.
int OnDisplayLost(Display*) {
    // A second loss can only come from the exit handlers of the first; the run is ending.
    if (display_lost.exchange(true)) _exit(1);
    fault_window = nullptr;
    if (display_lost_hook) display_lost_hook(display_name.c_str());
    std::exit(1);
}

// Xlib is the one SDL loaded for its X11 driver; the tool does not link it itself.
void WatchForLostDisplay() {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!xlib) return;
    using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) {
        set(OnDisplayLost);
    }
}
#endif

// SDL quietly falls back to its off-screen or dummy driver when no display can be reached, so
// success alone does not mean a window would be seen: only a real window system counts.
bool StartVideo() {
    if (video_state != Video::Unknown) return video_state == Video::OnDisplay;
    video_state = Video::Headless;
    // Without a display to connect to, SDL would only try each window system in turn (and
    // some of them complain on standard error) before falling back to off-screen output.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) return false;
    sdl = LoadSdl();
    if (!sdl) return false;
    // SDL would otherwise turn SIGINT and SIGTERM into quit events, which the tool ignores,
    // and the process could no longer be interrupted.
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl->SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (sdl->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* name = sdl->SDL_GetCurrentVideoDriver();
    if (!name || (std::strcmp(name, "x11") != 0 && std::strcmp(name, "wayland") != 0)) {
        sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    video_state = Video::OnDisplay;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (std::strcmp(name, "x11") == 0) {
        display_name = x11 ? x11 : "";
        WatchForLostDisplay();
    }
#endif
    // SDL is not shut down at exit: the windows are closed with the graphics context, and by
    // then the display may be gone, in which case Xlib would end the process with a failure
    // status from inside SDL's shutdown.
    return true;
}

std::string ToUtf8(const Text& text) {
    std::string out;
    const auto& units = text.Units();
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct SdlWindowCloser {
    void operator()(SDL_Window* window) const {
        SDL_Window* expected = window;
        fault_window.compare_exchange_strong(expected, nullptr);
        if (!display_lost) sdl->SDL_DestroyWindow(window);
    }
};

}  // namespace

Text& AppTitle() {
    static Text* title = new Text("Tarnwick Application");
    return *title;
}

struct SdlGLContextDeleter {
    void operator()(void* context) const {
        if (!display_lost) sdl->SDL_GL_DeleteContext(context);
    }
};

struct TWindow::Impl {
    std::unique_ptr<SDL_Window, SdlWindowCloser> window;
    // Declared after the window, so that it is deleted before the window is destroyed.
    std::unique_ptr<void, SdlGLContextDeleter> gl;
    int32_t width = 0;
    int32_t height = 0;
    // The window on the screen: the client area, or smaller when scaled down to fit.
    int32_t shownWidth = 0;
    int32_t shownHeight = 0;
    int32_t framesShown = 0;
    // The scaled copy's working rows, kept from frame to frame.
    std::vector<int32_t> columnStarts;
    std::vector<uint64_t> sums;
    std::vector<uint32_t> row;
};

TWindow::TWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TWindow::~TWindow() = default;

std::unique_ptr<TWindow> TWindow::Create(int32_t width, int32_t height, bool fullscreen,
                                         bool opengl) {
    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;
    impl->shownWidth = width;
    impl->shownHeight = height;
    if (StartVideo()) {
        int x = 0;
        int y = 0;
        uint32_t flags = SDL_WINDOW_SHOWN;
        if (opengl) {
            flags |= SDL_WINDOW_OPENGL;
            // A compatibility context with a double-buffered default frame buffer.
            sdl->SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            sdl->SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                                     SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        }
        ShownSize shown{width, height};
        if (fullscreen) {
            flags |= SDL_WINDOW_FULLSCREEN;
        } else {
            SDL_DisplayMode desktop;
            if (sdl->SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
                shown = ScaledToFit(width, height, desktop.w, desktop.h);
                x = desktop.w / 2 - shown.width / 2;
                y = desktop.h / 2 - shown.height / 2;
            }
        }
        const bool scaled = shown.width != width || shown.height != height;
        impl->window.reset(sdl->SDL_CreateWindow(ToUtf8(AppTitle()).c_str(), x, y,
                                                 std::max(shown.width, 1),
                                                 std::max(shown.height, 1), flags));
        if (impl->window) {
            fault_window = impl->window.get();
            int w = 0;
            int h = 0;
            sdl->SDL_GetWindowSize(impl->window.get(), &w, &h);
            // A window shown at 1:1 takes the size the system gave it as its client area; a
            // scaled one keeps the size asked for, which is what is drawn and grabbed.
            if (!scaled) {
                impl->width = w;
                impl->height = h;
            }
            impl->shownWidth = w;
            impl->shownHeight = h;
        }
    }
    return std::unique_ptr<TWindow>(new TWindow(std::move(impl)));
}

int32_t TWindow::ClientWidth() const {
    return impl_->width;
}

int32_t TWindow::ClientHeight() const {
    return impl_->height;
}

int32_t TWindow::ShownWidth() const {
    return impl_->shownWidth;
}

int32_t TWindow::ShownHeight() const {
    return impl_->shownHeight;
}

bool TWindow::OnScreen() const {
    return impl_->window != nullptr;
}

uint64_t TWindow::X11WindowId() const {
    if (!impl_->window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl->SDL_GetWindowWMInfo(impl_->window.get(), &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<uint64_t>(info.info.x11.window);
#endif
    return 0;
}

void TWindow::PumpEvents() {
    if (!impl_->window) return;
    SDL_Event event;
    while (sdl->SDL_PollEvent(&event)) {
        bool close = event.type == SDL_QUIT ||
                     (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
        // The window stays open: only the program closes it.
        if (close && polled_input) terminate_requested = true;
    }
}

bool TWindow::MakeGLContext() {
    if (!impl_->window) return false;
    if (!impl_->gl) impl_->gl.reset(sdl->SDL_GL_CreateContext(impl_->window.get()));
    return impl_->gl && sdl->SDL_GL_MakeCurrent(impl_->window.get(), impl_->gl.get()) == 0;
}

void* TWindow::GLProcAddress(const char* name) const {
    return impl_->gl ? sdl->SDL_GL_GetProcAddress(name) : nullptr;
}

bool TWindow::SetGLSwapInterval(int32_t interval) {
    return impl_->gl && sdl->SDL_GL_SetSwapInterval(interval) == 0;
}

void TWindow::SwapGL() {
    ++impl_->framesShown;
    if (impl_->gl) sdl->SDL_GL_SwapWindow(impl_->window.get());
}

int32_t TWindow::FramesShown() const {
    return impl_->framesShown;
}

bool TWindow::ShowsPixels() const {
    return impl_->window != nullptr;
}

void TWindow::ShowFrame(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) {
    ++impl_->framesShown;
    if (!impl_->window || !pixels) return;
    SDL_Surface* surface = sdl->SDL_GetWindowSurface(impl_->window.get());
    if (!surface) return;
    // A frame larger than the window is scaled down into it; any other is shown at 1:1, cut
    // to the window.
    const bool scaled = width > surface->w || height > surface->h;
    int w = std::min(width, surface->w);
    int h = std::min(height, surface->h);
    if (w <= 0 || h <= 0) return;
    if (SDL_MUSTLOCK(surface) && sdl->SDL_LockSurface(surface) != 0) return;
    uint32_t format = surface->format->format;
    // Same layout as the back buffer: blue in the lowest byte of a 32-bit word.
    const bool sameLayout = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    auto* dst = static_cast<uint8_t*>(surface->pixels);
    auto* src = reinterpret_cast<const uint8_t*>(pixels);
    if (scaled) {
        Impl& impl = *impl_;
        // Window column c shows frame columns columnStarts[c] to columnStarts[c + 1] - 1, and
        // row r the rows r * height / h to (r + 1) * height / h - 1: every frame pixel counts
        // once, and each window pixel is the mean of its box.
        impl.columnStarts.resize(static_cast<size_t>(w) + 1);
        for (int c = 0; c <= w; ++c) {
            impl.columnStarts[static_cast<size_t>(c)] =
                static_cast<int32_t>(static_cast<int64_t>(c) * width / w);
        }
        impl.sums.resize(static_cast<size_t>(w) * 3);
        impl.row.resize(static_cast<size_t>(w));
        for (int r = 0; r < h; ++r) {
            const auto top = static_cast<int32_t>(static_cast<int64_t>(r) * height / h);
            const auto bottom = static_cast<int32_t>(static_cast<int64_t>(r + 1) * height / h);
            std::fill(impl.sums.begin(), impl.sums.end(), 0);
            for (int32_t y = top; y < bottom; ++y) {
                const auto* in =
                    reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * pitch);
                uint64_t* sum = impl.sums.data();
                for (int c = 0; c < w; ++c, sum += 3) {
                    const int32_t end = impl.columnStarts[static_cast<size_t>(c) + 1];
                    for (int32_t x = impl.columnStarts[static_cast<size_t>(c)]; x < end; ++x) {
                        sum[0] += in[x] & 255u;
                        sum[1] += (in[x] >> 8) & 255u;
                        sum[2] += (in[x] >> 16) & 255u;
                    }
                }
            }
            const uint64_t* sum = impl.sums.data();
            for (int c = 0; c < w; ++c, sum += 3) {
                const uint64_t count =
                    static_cast<uint64_t>(bottom - top) *
                    static_cast<uint64_t>(impl.columnStarts[static_cast<size_t>(c) + 1] -
                                          impl.columnStarts[static_cast<size_t>(c)]);
                const auto mean = [&](int channel) {
                    return static_cast<uint32_t>((sum[channel] + count / 2) / count);
                };
                impl.row[static_cast<size_t>(c)] =
                    0xFF000000u | mean(2) << 16 | mean(1) << 8 | mean(0);
            }
            uint8_t* out = dst + static_cast<size_t>(r) * surface->pitch;
            if (sameLayout) {
                std::memcpy(out, impl.row.data(), static_cast<size_t>(w) * 4);
            } else {
                sdl->SDL_ConvertPixels(w, 1, SDL_PIXELFORMAT_RGB888, impl.row.data(), w * 4, format,
                                       out, surface->pitch);
            }
        }
    } else if (sameLayout) {
        for (int y = 0; y < h; ++y) {
            std::memcpy(dst + static_cast<size_t>(y) * surface->pitch,
                        src + static_cast<size_t>(y) * pitch, static_cast<size_t>(w) * 4);
        }
    } else {
        sdl->SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, pixels, pitch, format, surface->pixels,
                               surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) sdl->SDL_UnlockSurface(surface);
    sdl->SDL_UpdateWindowSurface(impl_->window.get());
}

ShownSize ScaledToFit(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight) {
    if (width <= screenWidth && height <= screenHeight) return {width, height};
    if (screenWidth <= 0 || screenHeight <= 0 || width <= 0 || height <= 0) return {width, height};
    // The side that overflows more sets the scale; the other follows, rounded.
    const auto rounded = [](int64_t numerator, int64_t denominator) {
        return static_cast<int32_t>(
            std::max<int64_t>(1, (2 * numerator + denominator) / (2 * denominator)));
    };
    if (static_cast<int64_t>(width) * screenHeight >= static_cast<int64_t>(height) * screenWidth) {
        return {screenWidth, rounded(static_cast<int64_t>(height) * screenWidth, width)};
    }
    return {rounded(static_cast<int64_t>(width) * screenHeight, height), screenHeight};
}

void ShowFaultOnWindow(const char* title, const char* text) {
    SDL_Window* window = fault_window.load();
    if (window) sdl->SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, window);
}

void SetDisplayLostHook(DisplayLostHook hook) {
    display_lost_hook = hook;
}

bool DisplayLost() {
    return display_lost;
}

bool DisplayAvailable() {
    return StartVideo();
}

void SetPolledInput(bool on) {
    polled_input = on;
}

bool PolledInput() {
    return polled_input;
}

bool AppTerminateRequested() {
    return terminate_requested;
}

void MoveMousePointer(int32_t x, int32_t y) {
    if (video_state != Video::OnDisplay) return;
    if (SDL_Window* focus = sdl->SDL_GetMouseFocus()) sdl->SDL_WarpMouseInWindow(focus, x, y);
}

}  // namespace glyphgrid
