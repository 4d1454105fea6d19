// How the run's notices and problems reach standard error and the exit status.
#include "report/run_problems.h"

#include <gtest/gtest.h>

#include <string>

namespace glyphgrid {
namespace {

class RunProblemsTest : public ::testing::Test {
  protected:
    // Run problems live outside the fixture object. Resetting them on both sides keeps one test's
    // count and exit status from reaching the next.
    void SetUp() override { ResetRunProblems(); }
    void TearDown() override { ResetRunProblems(); }
};

TEST_F(RunProblemsTest, AShortfallFailsTheRunOnlyWhenStrict) {
    for (const bool strict : {false, true}) {
        // Each pass starts from zero, so the strict pass expects exactly 1 and not a total carried
        // over from the other pass.
        ResetRunProblems();
        ::testing::internal::CaptureStderr();
        ReportRunShortfall("/out/Sans.fnt", "3 characters do not fit", strict);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "glyphgrid: /out/Sans.fnt: 3 characters do not fit\n");
        // The streamed flag names the failing pass in the gtest message. Only the strict pass
        // turns the shortfall into a counted problem and exit status 1.
        EXPECT_EQ(RunExitStatus(), strict ? 1 : 0) << "strict " << strict;
        EXPECT_EQ(RunProblemCount(), strict ? 1 : 0);
    }
}

TEST_F(RunProblemsTest, AShortfallIsOneLineWhateverItsText) {
    ::testing::internal::CaptureStderr();
    // Both the path and the text hold a newline, and the text also holds a non-ASCII sequence. The
    // expected output shows each of them escaped, so the message stays a single line ending in one
    // real newline.
    ReportRunShortfall("/out/a\nb.fnt", "missing:\n\"\xC2\x85\"", false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "glyphgrid: /out/a\\nb.fnt: missing:\\n\"\\x85\"\n");
}

TEST_F(RunProblemsTest, NoticesNeverCountAndProblemsAlwaysDo) {
    ::testing::internal::CaptureStderr();
    ReportRunNotice("/a", "note");
    // The form with a number prints it after the path as ":3", in the way file and line are shown.
    ReportRunNotice("/a", 3, "note");
    // Two notices leave the exit status at 0.
    EXPECT_EQ(RunExitStatus(), 0);
    ReportRunProblem("/a", "broken");
    // A shortfall marked strict counts the same as a plain problem.
    ReportRunShortfall("/a", "short", true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "glyphgrid: /a: note\nglyphgrid: /a:3: note\nglyphgrid: /a: broken\n"
              "glyphgrid: /a: short\n");
    // 2 counts the plain problem and the strict shortfall; the two notices add nothing.
    EXPECT_EQ(RunProblemCount(), 2);
}

}  // namespace
}  // namespace glyphgrid
