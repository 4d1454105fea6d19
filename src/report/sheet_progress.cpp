#include "report/sheet_progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "text/escape.h"

namespace glyphgrid {

namespace {

// The sheet being made, if any; sheets are made one at a time, on the main thread.
SheetProgress* current = nullptr;

// A long font name would wrap the line, and a wrapped line can no longer be rewritten in place.
constexpr size_t kLongestShownName = 40;

}  // namespace

ProgressTerminal ProgressTerminal::StandardError() {
    ProgressTerminal terminal;
    terminal.interactive = isatty(STDERR_FILENO) == 1;
    terminal.nowMs = [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
    terminal.write = [](std::string_view bytes) {
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        std::fflush(stderr);
    };
    return terminal;
}

SheetProgress::SheetProgress(std::string sheet, ProgressTerminal terminal)
    : sheet_(std::move(sheet)), terminal_(std::move(terminal)), previous_(current) {
    current = this;
    if (!terminal_.interactive) return;
    startMs_ = terminal_.nowMs();
    if (terminal_.ticking) thread_ = std::thread([this] { Run(); });
}

SheetProgress::~SheetProgress() {
    if (thread_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    (void)Clear();
    if (current == this) current = previous_;
}

void SheetProgress::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::milliseconds(kRefreshMs));
        if (!stopping_) ShowLocked();
    }
}

void SheetProgress::Tick() {
    if (!terminal_.interactive) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    ShowLocked();
}

void SheetProgress::ShowLocked() {
    if (ended_ || terminal_.nowMs() - startMs_ <= kQuietMs) return;
    std::string text = "glyphgrid: " + sheet_ + ": ";
    const Stage stage = stage_.load(std::memory_order_relaxed);
    if (stage == Stage::Writing) {
        text += "writing";
    } else {
        text += std::to_string(done_.load(std::memory_order_relaxed)) + " of " +
                std::to_string(total_.load(std::memory_order_relaxed)) + " characters " +
                (stage == Stage::Measuring ? "measured"
                 : stage == Stage::Kerning ? "kerned"
                                           : "drawn");
    }
    if (text == shownText_) return;
    // Back to the start of the line, the text, and whatever an earlier, longer text left
    // beyond it erased.
    terminal_.write("\r" + text + "\x1b[K");
    shownText_ = std::move(text);
}

std::unique_lock<std::mutex> SheetProgress::Clear(bool end) {
    std::unique_lock<std::mutex> lock(mutex_);
    ended_ = ended_ || end;
    if (!shownText_.empty()) {
        terminal_.write("\r\x1b[K");
        shownText_.clear();
    }
    return lock;
}

std::unique_lock<std::mutex> EndSheetProgressLine() {
    if (!current) return {};
    return current->Clear(true);
}

SheetProgress* SheetProgress::Current() {
    return current;
}

std::unique_lock<std::mutex> ClearSheetProgressLine() {
    if (!current) return {};
    return current->Clear();
}

std::string SheetProgressName(std::string_view baseName, int32_t size) {
    std::string name = EscapeControls(baseName);
    if (name.size() > kLongestShownName) {
        // Cut before a UTF-8 lead byte, so that no character is left half.
        size_t cut = kLongestShownName;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
        name += "...";
    }
    return name + ", size " + std::to_string(size);
}

}  // namespace glyphgrid
