#include "generator/run_problems.h"

#include <cstdio>
#include <string>

#include "io/filesystem.h"

namespace glyphgrid {

namespace {

bool g_had_problem = false;

void WriteLine(const Text& file, std::string_view what) {
    // One write per line, so that the line stays whole whatever else writes to the stream.
    std::string line = "glyphgrid: ";
    line += TextToSystemPath(file);
    line += ": ";
    line += what;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void ReportRunProblem(const Text& file, std::string_view what) {
    g_had_problem = true;
    WriteLine(file, what);
}

void ReportRunNotice(const Text& file, std::string_view what) {
    WriteLine(file, what);
}

bool RunHadProblem() {
    return g_had_problem;
}

int RunExitStatus() {
    return g_had_problem ? 1 : 0;
}

void ResetRunProblems() {
    g_had_problem = false;
}

}  // namespace glyphgrid
