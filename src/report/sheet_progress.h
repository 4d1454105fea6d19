// The live line of a long sheet: while a sheet is made and standard error is a terminal, one
// line there, rewritten in place, tells which sheet is being made and how far it has got, once
// the sheet has taken more than a second. The sheet's own line on standard output replaces it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace glyphgrid {

/// Where the live line goes: a terminal or not, its clock and its writer. Injectable so that
/// tests can drive the line with a clock of their own.
struct ProgressTerminal {
    /// False when the line must never be shown (standard error is a file or a pipe).
    bool interactive = false;
    /// Milliseconds of a steady clock.
    std::function<int64_t()> nowMs;
    /// Writes bytes to the terminal as they are.
    std::function<void(std::string_view)> write;
    /// True to have a thread of the line's own refresh it; false leaves that to Tick() calls.
    bool ticking = true;

    /// Standard error: interactive when it is a terminal, with the steady clock.
    static ProgressTerminal StandardError();
};

/// The live line of one sheet. The drawing loops only note how far they are, which costs three
/// plain stores per character; the clock is read and the line written by a thread of the
/// line's own a few times a second (only when standard error is a terminal), so the line also
/// moves on while the sheet's images are encoded. While it exists it is the current sheet's
/// line (there is one sheet at a time).
class SheetProgress {
  public:
    /// The sheet has taken this long before its line is first shown.
    static constexpr int64_t kQuietMs = 1000;
    /// How often the thread looks at the sheet.
    static constexpr int64_t kRefreshMs = 250;

    enum class Stage : int32_t { Measuring, Kerning, Drawing, Writing };

    /// Starts the sheet's clock; sheet names it in the line ("DejaVuSans, size 300").
    explicit SheetProgress(std::string sheet,
                           ProgressTerminal terminal = ProgressTerminal::StandardError());
    /// Stops the thread, clears the line and stops being the current sheet's line.
    ~SheetProgress();
    SheetProgress(const SheetProgress&) = delete;
    SheetProgress& operator=(const SheetProgress&) = delete;

    /// Notes that done of total characters are drawn (or measured, or kerned).
    void Counted(int32_t done, int32_t total, Stage stage = Stage::Drawing) {
        if (!terminal_.interactive) return;
        done_.store(done, std::memory_order_relaxed);
        total_.store(total, std::memory_order_relaxed);
        stage_.store(stage, std::memory_order_relaxed);
    }
    /// Notes that the sheet's files are being written.
    void Writing() {
        if (terminal_.interactive) stage_.store(Stage::Writing, std::memory_order_relaxed);
    }
    /// Shows the line as it stands when the sheet has taken long enough and it changed.
    void Tick();
    /// Takes the line off the terminal; the returned lock keeps it off (and keeps the thread
    /// from writing) while it is held, so that other text can take its place on the terminal.
    /// With end set the line is not shown again: the sheet's own line takes its place.
    [[nodiscard]] std::unique_lock<std::mutex> Clear(bool end = false);

    /// The current sheet's line, or null.
    static SheetProgress* Current();

  private:
    // Rewrites the line; called with the mutex held.
    void ShowLocked();
    void Run();

    std::string sheet_;
    ProgressTerminal terminal_;
    int64_t startMs_ = 0;
    std::atomic<int32_t> done_{0};
    std::atomic<int32_t> total_{0};
    std::atomic<Stage> stage_{Stage::Drawing};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool ended_ = false;
    std::string shownText_;  // the text on the terminal, empty when the line is not shown
    std::thread thread_;
    SheetProgress* previous_ = nullptr;
};

/// Takes the current sheet's live line off the terminal, when one is shown, and keeps it off
/// while the returned lock is held: a message is written meanwhile, and the line comes back.
[[nodiscard]] std::unique_lock<std::mutex> ClearSheetProgressLine();
/// Takes the current sheet's live line off the terminal for good: the sheet's own line is
/// written while the returned lock is held.
[[nodiscard]] std::unique_lock<std::mutex> EndSheetProgressLine();

/// The name of a sheet in its live line: the font's base name (control characters escaped,
/// cut short when long) and the size.
std::string SheetProgressName(std::string_view baseName, int32_t size);

}  // namespace glyphgrid
