// The command-line runs of the end-to-end tests: a temporary root holding a tool folder (a copy
// of the executable) and a work folder, and runs of the tool in them with arguments, from any
// working folder, with or without a display.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/reference_sheet.h"
#include "support/temp_folder.h"

namespace glyphgrid::testing {

// Every file under a folder with its bytes, by path relative to the folder.
inline std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
        }
    }
    return files;
}

// The last line of a run's standard output: the summary, with its time made comparable.
inline std::string Summary(const std::string& out) {
    const size_t start = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    const std::string last = out.substr(start == std::string::npos ? 0 : start + 1);
    return std::regex_replace(last, std::regex(", [0-9]+\\.[0-9][0-9] s\n$"), ", T s\n");
}

// A temporary root holding the tool folder (a copy of the executable) and a work folder, each
// of which can be given settings and fonts.
class CommandLineRun : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(tool_);
        fs::create_directories(work_);
        fs::create_directories(logs_);
        fs::copy_file(GLYPHGRID_EXE, tool_ / "glyphgrid");
    }

    static void Settings(const fs::path& folder, const std::string& text) {
        WriteFile((folder / "settings.ini").string(), text);
    }
    static void AddFont(const fs::path& folder, const std::string& source,
                        const std::string& name) {
        fs::create_directories(folder / "fonts");
        fs::copy_file(source, folder / "fonts" / name);
    }

    // Starts exe with args in working folder cwd, without a display unless one is given.
    RunResult Run(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd,
                  const std::string& display = "") {
        const fs::path out = logs_ / "stdout.txt";
        const fs::path err = logs_ / "stderr.txt";
        const fs::path suppressions = logs_ / "lsan-suppressions.txt";
        if (!display.empty()) WriteFile(suppressions.string(), "leak:libdbus-1.so\n");
        const fs::path outTarget = stdoutTarget_.empty() ? out : stdoutTarget_;
        const pid_t pid = fork();
        if (pid == 0) {
            const int o = open(outTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || dup2(o, STDOUT_FILENO) < 0 || dup2(e, STDERR_FILENO) < 0 ||
                chdir(cwd.c_str()) != 0 || (removeWorkingFolder_ && rmdir(cwd.c_str()) != 0)) {
                _exit(120);
            }
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
            if (!display.empty()) {
                setenv("DISPLAY", display.c_str(), 1);
                // In a sanitizer build, SDL's D-Bus connection keeps a buffer that libdbus
                // never frees; it is not the tool's leak.
                setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
            }
            std::vector<std::string> all = {"glyphgrid"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(121);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        RunResult result;
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        result.out = ReadFile(out.string());
        result.err = ReadFile(err.string());
        return result;
    }

    // How the next runs start: standard output to this file instead of the log, the working
    // folder removed once the run is in it, these variables set.
    fs::path stdoutTarget_;
    bool removeWorkingFolder_ = false;
    std::vector<std::pair<std::string, std::string>> environment_;

    TempFolder folder_;
    const fs::path root_ = fs::canonical(folder_.Path());
    const fs::path tool_ = root_ / "tool";
    const fs::path work_ = root_ / "work";
    const fs::path logs_ = root_ / "logs";
};

}  // namespace glyphgrid::testing
