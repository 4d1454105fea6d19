#include "report/run_problems.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "io/filesystem.h"
#include "report/sheet_progress.h"
#include "text/escape.h"

namespace glyphgrid {

namespace {

int32_t g_problem_count = 0;
// The innermost HeldRunNotices alive, which takes the notices; null when they are written.
HeldRunNotices* g_held_notices = nullptr;

// The lines named by NameFileLine, by file and line.
std::map<std::pair<std::u16string, int32_t>, std::string>& LineNames() {
    static std::map<std::pair<std::u16string, int32_t>, std::string> names;
    return names;
}

void WriteLine(const std::string& where, std::string_view what) {
    // One write per line, so that the line stays whole whatever else writes to the stream.
    std::string line = "glyphgrid: ";
    line += where;
    line += ": ";
    line += EscapeControls(what);
    line += '\n';
    // A sheet's live line on the terminal gives way, or the message would run on from it.
    const std::unique_lock<std::mutex> keepOff = ClearSheetProgressLine();
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Writes a notice, or gives it to the HeldRunNotices alive.
void Notice(const std::string& where, std::string_view what) {
    if (g_held_notices) {
        g_held_notices->Hold(where, std::string(what));
        return;
    }
    WriteLine(where, what);
}

}  // namespace

HeldRunNotices::HeldRunNotices() : outer_(g_held_notices) {
    g_held_notices = this;
}

HeldRunNotices::~HeldRunNotices() {
    g_held_notices = outer_;
}

void HeldRunNotices::Hold(std::string where, std::string what) {
    notices_.emplace_back(std::move(where), std::move(what));
}

void HeldRunNotices::Release() {
    for (const auto& [where, what] : notices_) {
        if (outer_) {
            outer_->Hold(where, what);
        } else {
            WriteLine(where, what);
        }
    }
    notices_.clear();
}

void ReportRunProblem(const Text& file, std::string_view what) {
    ++g_problem_count;
    WriteLine(ShownPath(file), what);
}

void ReportUsageNotice(const std::string& where, const std::string& what) {
    WriteLine(where, what.substr(0, what.find("; ")));
}

void ReportRunProblem(const Text& file, int32_t line, std::string_view what) {
    ++g_problem_count;
    const auto named = LineNames().find({file.Units(), line});
    WriteLine(named != LineNames().end() ? EscapeControls(named->second) : ShownPath(file), what);
}

void ReportRunNotice(const Text& file, std::string_view what) {
    Notice(ShownPath(file), what);
}

void ReportRunNotice(const Text& file, int32_t line, std::string_view what) {
    const auto named = LineNames().find({file.Units(), line});
    if (named != LineNames().end()) {
        Notice(EscapeControls(named->second), what);
        return;
    }
    Notice(ShownPath(file) + ":" + std::to_string(line), what);
}

void NameFileLine(const Text& file, int32_t line, std::string name) {
    LineNames()[{file.Units(), line}] = std::move(name);
}

void ReportRunShortfall(const Text& file, std::string_view what, bool strict) {
    if (strict) ++g_problem_count;
    WriteLine(ShownPath(file), what);
}

bool RunHadProblem() {
    return g_problem_count > 0;
}

int32_t RunProblemCount() {
    return g_problem_count;
}

int RunExitStatus() {
    return g_problem_count > 0 ? 1 : 0;
}

void ResetRunProblems() {
    g_problem_count = 0;
    LineNames().clear();
}

void AddRunProblems(int32_t count) {
    if (count > 0) g_problem_count += count;
}

std::string SystemReason(int error) {
    if (error == 0) return std::string();
    return std::string(": ") + std::strerror(error);
}

std::string ShownPath(const Text& path) {
    // A relative path is shown joined to the working folder, so it can be found from anywhere.
    if (!path.Empty() && path[0] != u'/') {
        const Text folder = CurrentFolder();
        const bool slash = !folder.Empty() && folder[folder.Length() - 1] == u'/';
        return EscapeControls(TextToSystemPath(folder + (slash ? "" : "/") + path));
    }
    return EscapeControls(TextToSystemPath(path));
}

}  // namespace glyphgrid
