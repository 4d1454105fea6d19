// The outermost frame of the program: whatever escapes the run ends the process here.
#pragma once

#include <functional>

namespace glyphgrid {

/// The status the process ends with after an uncaught exception (-1 as an exit code).
constexpr int kUncaughtExceptionStatus = 255;

/// Runs body. An exception that escapes it has its text written to standard error and ends
/// the process with status 255; a body that returns ends it with the run's status. Either way
/// the normal exit path is taken, so exit handlers run.
[[noreturn]] void RunProgram(const std::function<void()>& body);

}  // namespace glyphgrid
