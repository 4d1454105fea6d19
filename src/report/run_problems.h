// The one place where the run collects its problems: a font that could not be loaded or an
// output that could not be written. Each is reported on standard error when it happens, the
// run goes on, and the run ends with exit status 1 instead of 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text.h"

namespace glyphgrid {

/// Reports a problem of the run as one line on standard error naming the file; the run will
/// end with exit status 1.
void ReportRunProblem(const Text& file, std::string_view what);
/// Reports a problem that comes from one line of a file: named as the line's own name when
/// NameFileLine gave it one (a --set option), else as the file alone.
void ReportRunProblem(const Text& file, int32_t line, std::string_view what);
/// Reports a notice or warning as one line on standard error naming the file; the exit status
/// is not affected.
void ReportRunNotice(const Text& file, std::string_view what);
/// Reports a notice about one line of a file ("file:line: what", or the line's own name when
/// NameFileLine gave it one).
void ReportRunNotice(const Text& file, int32_t line, std::string_view what);
/// Names a line of a file in the notices about it by `name` instead of "file:line": settings
/// given on the command line are read as lines after the settings file's own, and named as
/// the option that gave them. ResetRunProblems forgets the names.
void NameFileLine(const Text& file, int32_t line, std::string name);
/// Reports a sheet that falls short of what was asked (characters dropped, cut or missing) as
/// one line on standard error naming the file: a problem (exit status 1) when strict, a notice
/// otherwise.
void ReportRunShortfall(const Text& file, std::string_view what, bool strict);
/// True once a problem was reported.
bool RunHadProblem();
/// The number of problems reported so far.
int32_t RunProblemCount();
/// The status the run ends with: 1 after a problem, 0 otherwise.
int RunExitStatus();
/// Forgets the problems reported so far.
void ResetRunProblems();
/// Counts problems another process of the run reported (a worker that drew sheets): they
/// weigh in the summary and the exit status as this process's own.
void AddRunProblems(int32_t count);

/// While one is alive, the notices reported (ReportRunNotice) are held in it instead of being
/// written; the one made last holds them, and the one before it again once that one goes away.
/// The settings of the command line are read under one, so that a value that would only be
/// warned about in settings.ini can end the run as a usage error before anything is written.
class HeldRunNotices {
  public:
    HeldRunNotices();
    ~HeldRunNotices();
    HeldRunNotices(const HeldRunNotices&) = delete;
    HeldRunNotices& operator=(const HeldRunNotices&) = delete;

    /// Each held notice: where (the file or the line's name, as it would be shown) and what.
    const std::vector<std::pair<std::string, std::string>>& Notices() const { return notices_; }
    /// Writes the held notices as they would have been written, and forgets them.
    void Release();
    /// Adds a notice; used by ReportRunNotice.
    void Hold(std::string where, std::string what);

  private:
    std::vector<std::pair<std::string, std::string>> notices_;
    HeldRunNotices* outer_;
};

/// Writes one usage error line on standard error: "glyphgrid: where: what", what cut before its
/// first "; " (a notice's "; using ..." tells what a lenient reading does instead, which a usage
/// error does not do).
void ReportUsageNotice(const std::string& where, const std::string& what);

/// The text of a system error number for a message: ": " and strerror's text, or nothing
/// for 0.
std::string SystemReason(int error);
/// A path as it is shown in messages: the system path with its control characters escaped.
std::string ShownPath(const Text& path);

}  // namespace glyphgrid
