// Counts the top-level windows created on an X display while something runs: tells from
// outside a process whether it opened a window. Kept apart because Xlib's macros clash with
// other headers.
#pragma once

#include <functional>
#include <string>

namespace glyphgrid::testing {

/// Runs body and returns the number of windows created on the display's root window while it
/// ran; -1 when the display cannot be reached.
int WindowsCreatedDuring(const std::string& display, const std::function<void()>& body);

}  // namespace glyphgrid::testing
