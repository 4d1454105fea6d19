// The live line of a long sheet, driven by a clock of the test's own.
#include "report/sheet_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/run_problems.h"

namespace glyphgrid {
namespace {

// A terminal whose clock the test sets and whose output it reads; no thread of its own.
struct FakeTerminal {
    // The clock starts at a nonzero time. Tests only move it by adding to it, so what counts is
    // the time passed since the sheet was made, not the absolute value.
    int64_t now = 5000;
    std::string written;

    // Turning ticking off leaves every Tick to the test, so output appears only at the points each
    // test chooses.
    ProgressTerminal Make(bool interactive = true) {
        ProgressTerminal terminal;
        terminal.interactive = interactive;
        terminal.ticking = false;
        // Both lambdas capture this, so a FakeTerminal must outlive any SheetProgress built from
        // its terminal. Every test declares it first for that reason.
        terminal.nowMs = [this] { return now; };
        terminal.write = [this](std::string_view bytes) { written += bytes; };
        return terminal;
    }
    // Emptying the buffer as it is read means each check sees only what was written since the
    // previous Take.
    std::string Take() { return std::exchange(written, std::string()); }
};

// This is a carriage return followed by the terminal erase-to-end-of-line sequence: what is
// expected whenever a shown line is removed.
constexpr const char* kEraseLine = "\r\x1b[K";

TEST(SheetProgressTest, ShowsNothingInTheFirstSecond) {
    FakeTerminal terminal;
    SheetProgress progress("Sans, size 300", terminal.Make());
    progress.Counted(10, 224);
    // At exactly kQuietMs after the sheet began, nothing is written yet. The next test adds one
    // more millisecond to get past the quiet period.
    terminal.now += SheetProgress::kQuietMs;
    progress.Tick();
    progress.Writing();
    progress.Tick();
    EXPECT_EQ(terminal.Take(), "");
}

TEST(SheetProgressTest, RewritesTheLineInPlaceAsTheSheetGoesOn) {
    FakeTerminal terminal;
    SheetProgress progress("Sans, size 300", terminal.Make());
    // One millisecond past the quiet period is the earliest point at which a Tick writes the line.
    terminal.now += SheetProgress::kQuietMs + 1;
    struct Step {
        int32_t done, total;
        SheetProgress::Stage stage;
        const char* shown;
    };
    const std::vector<Step> steps = {
        {3, 191, SheetProgress::Stage::Measuring, "3 of 191 characters measured"},
        {0, 180, SheetProgress::Stage::Drawing, "0 of 180 characters drawn"},
        {179, 180, SheetProgress::Stage::Drawing, "179 of 180 characters drawn"},
    };
    for (const Step& step : steps) {
        // The stage picks the verb ("measured" or "drawn"), and the counts go into the line as
        // given, including 0 done.
        progress.Counted(step.done, step.total, step.stage);
        progress.Tick();
        // Each line starts with a carriage return and ends with the erase sequence. A shorter line
        // therefore overwrites a longer one fully, in place.
        EXPECT_EQ(terminal.Take(),
                  std::string("\rglyphgrid: Sans, size 300: ") + step.shown + "\x1b[K");
    }
    progress.Writing();
    progress.Tick();
    EXPECT_EQ(terminal.Take(), "\rglyphgrid: Sans, size 300: writing\x1b[K");
    // A Tick with nothing changed writes no bytes, which avoids redrawing the same line on every
    // tick.
    progress.Tick();
    EXPECT_EQ(terminal.Take(), "") << "an unchanged line is not written again";
}

TEST(SheetProgressTest, ClearingErasesAShownLineOnlyAndTheNextTickBringsItBack) {
    FakeTerminal terminal;
    {
        SheetProgress progress("Sans, size 300", terminal.Make());
        { const auto keepOff = ClearSheetProgressLine(); }
        EXPECT_EQ(terminal.Take(), "") << "nothing is shown yet, so nothing is erased";
        terminal.now += 2 * SheetProgress::kQuietMs;
        // With no stage given, the count is shown as characters drawn, as the expected line
        // further down confirms.
        progress.Counted(7, 224);
        progress.Tick();
        // This discards the first line shown, so the next check sees only what clearing writes.
        terminal.Take();
        { const auto keepOff = ClearSheetProgressLine(); }
        EXPECT_EQ(terminal.Take(), kEraseLine);
        // The content is unchanged, yet the line is written again: clearing erased it, so it no
        // longer counts as already shown.
        progress.Tick();
        EXPECT_EQ(terminal.Take(), "\rglyphgrid: Sans, size 300: 7 of 224 characters drawn\x1b[K");
    }
    // Leaving the block destroys the progress, which erases its shown line and leaves no current
    // sheet progress behind.
    EXPECT_EQ(terminal.Take(), kEraseLine) << "the line goes with its sheet";
    EXPECT_EQ(SheetProgress::Current(), nullptr);
}

TEST(SheetProgressTest, TheSheetsOwnLineEndsItForGood) {
    FakeTerminal terminal;
    SheetProgress progress("Sans, size 300", terminal.Make());
    terminal.now += 2 * SheetProgress::kQuietMs;
    progress.Writing();
    progress.Tick();
    terminal.Take();
    { const auto keepOff = EndSheetProgressLine(); }
    EXPECT_EQ(terminal.Take(), kEraseLine);
    progress.Counted(1, 224);
    progress.Tick();
    EXPECT_EQ(terminal.Take(), "");
}

TEST(SheetProgressTest, AMessageTakesTheLinesPlace) {
    FakeTerminal terminal;
    SheetProgress progress("Sans, size 300", terminal.Make());
    terminal.now += 2 * SheetProgress::kQuietMs;
    progress.Writing();
    progress.Tick();
    terminal.Take();
    ::testing::internal::CaptureStderr();
    // Reporting a notice erases the shown line before the message goes to standard error. The fake
    // terminal therefore receives only the erase sequence, while the notice itself lands in the
    // captured standard error and is thrown away.
    ReportRunNotice("/fonts/Sans.ttf", "a notice");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(terminal.Take(), kEraseLine);
}

TEST(SheetProgressTest, NeverWritesWhenNotATerminal) {
    FakeTerminal terminal;
    {
        // A non-interactive terminal gets no bytes from counts, ticks, the writing stage, clearing
        // or destruction, even well past the quiet period.
        SheetProgress progress("Sans, size 300", terminal.Make(false));
        terminal.now += 10 * SheetProgress::kQuietMs;
        progress.Counted(100, 224);
        progress.Tick();
        progress.Writing();
        progress.Tick();
        const auto keepOff = ClearSheetProgressLine();
    }
    EXPECT_EQ(terminal.Take(), "");
}

TEST(SheetProgressTest, NamesTheSheetOnOneShortLine) {
    struct Case {
        std::string base;
        std::string shown;
    };
    // Newlines and escape bytes in the base name come out as visible escapes. A base of exactly 40
    // x's is kept whole, while the 45-byte base is cut after its 39 x's and marked with "...". The
    // size is always appended after the possibly shortened name.
    const std::vector<Case> cases = {
        {"DejaVuSans", "DejaVuSans, size 48"},
        {"a\nb\x1b", "a\\nb\\x1b, size 48"},
        {std::string(39, 'x') + "\xC3\xA9" + "tail", std::string(39, 'x') + "..., size 48"},
        {std::string(40, 'x'), std::string(40, 'x') + ", size 48"},
    };
    // The base is streamed with a failure so the gtest message names the case that failed.
    for (const Case& c : cases) EXPECT_EQ(SheetProgressName(c.base, 48), c.shown) << c.base;
}

}  // namespace
}  // namespace glyphgrid
