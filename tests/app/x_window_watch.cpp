/*
 * Opens its own X connection, asks for creation events on the root window's children, runs body,
 * then counts the CreateNotify events queued meanwhile.
 */
#include "x_window_watch.h"

#include <X11/Xlib.h>

namespace glyphgrid::testing {

int WindowsCreatedDuring(const std::string& display, const std::function<void()>& body) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return -1;
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    // The sync makes the server apply the selection before body starts, so no early window goes
    // uncounted.
    XSync(x, False);
    body();
    XSync(x, False);
    int created = 0;
    while (XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == CreateNotify) ++created;
    }
    XCloseDisplay(x);
    return created;
}

}  // namespace glyphgrid::testing
