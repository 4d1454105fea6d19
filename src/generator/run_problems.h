// The one place where the run collects its problems: a font that could not be loaded or an
// output that could not be written. Each is reported on standard error when it happens, the
// run goes on, and the run ends with exit status 1 instead of 0.
#pragma once

#include <string_view>

#include "text/text.h"

namespace glyphgrid {

/// Reports a problem of the run as one line on standard error naming the file; the run will
/// end with exit status 1.
void ReportRunProblem(const Text& file, std::string_view what);
/// Reports a notice or warning as one line on standard error naming the file; the exit status
/// is not affected.
void ReportRunNotice(const Text& file, std::string_view what);
/// True once a problem was reported.
bool RunHadProblem();
/// The status the run ends with: 1 after a problem, 0 otherwise.
int RunExitStatus();
/// Forgets the problems reported so far.
void ResetRunProblems();

}  // namespace glyphgrid
