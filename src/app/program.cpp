/*
 * Wraps the run in a catch-all: an escaping exception's text goes to standard error and ends the
 * process with status 255.
 */
#include "app/program.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "report/run_problems.h"

namespace glyphgrid {

namespace {

[[noreturn]] void ExitWithText(const char* text) {
    std::string line = text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::exit(kUncaughtExceptionStatus);
}

}  // namespace

void RunProgram(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        ExitWithText(e.what());
    } catch (...) {
        ExitWithText("Unknown exception");
    }
    // The status is read only after body returns, so every problem it reported counts.
    std::exit(RunExitStatus());
}

}  // namespace glyphgrid
