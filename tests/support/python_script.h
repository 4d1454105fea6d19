// Runs a small Python program on input files: an independent reader for the tests of the
// tool's writers, built on Python's standard library alone.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace glyphgrid::testing {

/// What the script wrote to standard output when run with the paths of files holding the
/// inputs as its arguments, in order; nothing when it could not be run or ended with a status
/// other than 0 (its standard error goes to the test's).
inline std::optional<std::string> RunPythonOn(const std::string& script,
                                              const std::vector<std::string>& inputs) {
    TempFolder folder;
    WriteFile(folder / "read.py", script);
    std::string command = "python3 '" + (folder / "read.py") + "'";
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string path = folder / ("input" + std::to_string(i));
        WriteFile(path, inputs[i]);
        command += " '" + path + "'";
    }
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pclose(pipe) != 0) return std::nullopt;
    return out;
}

}  // namespace glyphgrid::testing
