/*
 * Tests RunProgram, which runs a body and then ends the process itself: an exception of any type
 * has its text, or "Unknown exception", written to stderr and ends with status 255. A body that
 * returns ends with the run's status, 0 when nothing was reported and 1 after ReportRunProblem.
 */
#include "app/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "io/stream.h"
#include "report/run_problems.h"

namespace glyphgrid {
namespace {

void SayExitHandlerRan() {
    std::fputs("exit handler ran\n", stderr);
}

// The pattern puts the handler's line after the exception text, so the process must end through a
// normal exit that still runs atexit handlers.
TEST(ProgramDeathTest, UncaughtExceptionWritesItsTextAndExits255) {
    EXPECT_EXIT(
        {
            std::atexit(SayExitHandlerRan);
            RunProgram([] { throw TStreamWriteException(); });
        },
        ::testing::ExitedWithCode(255), "^Error writing to stream\nexit handler ran\n$");
}

TEST(ProgramDeathTest, ExceptionsOfAnyKindEndTheSameWay) {
    EXPECT_EXIT(RunProgram([] { throw std::runtime_error("Stream is not readable"); }),
                ::testing::ExitedWithCode(255), "Stream is not readable");
    EXPECT_EXIT(RunProgram([] { throw 42; }), ::testing::ExitedWithCode(255), "Unknown exception");
}

TEST(ProgramDeathTest, ReturningBodyEndsWithTheRunStatus) {
    EXPECT_EXIT(RunProgram([] {}), ::testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(RunProgram([] { ReportRunProblem("x.png", "cannot be written"); }),
                ::testing::ExitedWithCode(1), "x.png");
}

}  // namespace
}  // namespace glyphgrid
