/*
 * Connects to an X display to inspect a window as the server sees it, and starts a private Xvfb
 * server for tests. XProbe keeps one Display in its Impl, and Info, ReadRgb and RequestClose all
 * use that connection. Info places its attribute query between two XSync calls, so errors from a
 * missing window reach the counter that CountError raises instead of Xlib's default handler.
 * XServer forks and execs Xvfb with -displayfd and reads the display number from a pipe within
 * fifteen seconds. Stop, which the destructor also runs, terminates and reaps that child.
 */
#include "x_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace glyphgrid::testing_gfx {

namespace {

// Shared by every XProbe in the process, because XSetErrorHandler installs one handler for the
// whole process; Info resets it before each query.
int x_errors = 0;

// Xlib's default handler ends the process; a probe of a destroyed window is expected to fail.
int CountError(Display*, XErrorEvent*) {
    ++x_errors;
    return 0;
}

}  // namespace

struct XProbe::Impl {
    Display* dpy = nullptr;
};

XProbe::XProbe(const std::string& display) : impl_(std::make_unique<Impl>()) {
    impl_->dpy = XOpenDisplay(display.c_str());
    // Installed even when XOpenDisplay failed, and left in place after the probe is destroyed.
    XSetErrorHandler(CountError);
}

XProbe::~XProbe() {
    if (impl_->dpy) XCloseDisplay(impl_->dpy);
}

bool XProbe::Connected() const {
    return impl_->dpy != nullptr;
}

XWindowInfo XProbe::Info(uint64_t window) {
    XWindowInfo info;
    Display* dpy = impl_->dpy;
    auto win = static_cast<Window>(window);
    // Flushes earlier requests first, so any errors they cause are counted before the reset on the
    // next line and not charged to this window.
    XSync(dpy, False);
    x_errors = 0;
    XWindowAttributes attrs{};
    Status ok = XGetWindowAttributes(dpy, win, &attrs);
    // Waits until the server has answered everything sent so far, so an error from the query has
    // reached CountError before x_errors is checked.
    XSync(dpy, False);
    // A destroyed or unknown window gives exists false and every other field at its default.
    if (!ok || x_errors != 0) return info;
    info.exists = true;
    info.viewable = attrs.map_state == IsViewable;
    info.width = attrs.width;
    info.height = attrs.height;
    Window child;
    int x = 0, y = 0;
    // Translating the window's own origin (0, 0) into root coordinates gives the screen position
    // of the client area's top-left corner; child is not used.
    XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    info.rootX = x;
    info.rootY = y;
    char* name = nullptr;
    // XFetchName can succeed and still leave name null for an untitled window, so both are
    // checked; the Xlib string is freed after it is copied.
    if (XFetchName(dpy, win, &name) && name) {
        info.title = name;
        XFree(name);
    }
    return info;
}

std::vector<uint32_t> XProbe::ReadRgb(uint64_t window, int32_t width, int32_t height) {
    std::vector<uint32_t> rgb;
    // Width and height come from the caller, not from the window; a failed read returns the empty
    // vector.
    XImage* image =
        XGetImage(impl_->dpy, static_cast<Window>(window), 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return rgb;
    rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The mask keeps the low 24 bits of each pixel value and drops anything above them.
            rgb.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
        }
    }
    XDestroyImage(image);
    return rgb;
}

void XProbe::RequestClose(uint64_t window) {
    Display* dpy = impl_->dpy;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    // WM_PROTOCOLS with WM_DELETE_WINDOW as the first datum is the message a window manager sends
    // for the close button; format 32 marks the data as longs.
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the event to the client that created the window; XSync returns
    // only after the server has processed it.
    XSendEvent(dpy, static_cast<Window>(window), False, NoEventMask, &event);
    XSync(dpy, False);
}

XServer::XServer(int32_t width, int32_t height) {
    int fds[2];
    // Without a pipe nothing starts: pid_ stays -1 and Display() stays empty.
    if (pipe(fds) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        // The server ends with the test process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        // Xvfb's output goes to /dev/null so it does not mix with the test output; fds[1] stays
        // open across exec so Xvfb can write to it.
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        std::string fd = std::to_string(fds[1]);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // -displayfd makes Xvfb pick a free display number and write it to that descriptor; the
        // screen string is, for example, "640x480x24".
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        // Reached only when exec failed; _exit skips the atexit handlers copied from the test
        // process.
        _exit(127);
    }
    // The parent drops its write end so the read below sees end of file once the child closes the
    // pipe or exits.
    close(fds[1]);
    pid_ = pid;
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    // Xvfb writes its display number and a line break once it accepts connections; an
    // early end of the pipe means it could not start.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Each poll waits at most 200 ms, so the 15-second deadline is rechecked; a timeout or
        // interrupted poll just loops.
        if (poll(&p, 1, 200) <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) <= 0) break;
        if (c == '\n') {
            // Xvfb writing "7\n" gives display_ ":7"; a bare line break leaves display_ empty.
            if (!number.empty()) display_ = ":" + number;
            break;
        }
        number += c;
    }
    close(fds[0]);
}

XServer::~XServer() {
    Stop();
}

void XServer::Stop() {
    // pid_ is -1 after an earlier Stop, so the destructor's second call does nothing; a server
    // that never reported its number is still signalled here.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

}  // namespace glyphgrid::testing_gfx
