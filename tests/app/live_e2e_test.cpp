// End-to-end tests of a run seen live: the progress line of a long sheet on a terminal (a
// pseudo-terminal of the test's own), and a run whose X display goes away while it draws.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "gfx/x_probe.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace glyphgrid::testing {
namespace {

namespace fs = std::filesystem;

// A sheet that takes well over a second: 8192 x 4096 pixels at size 300.
constexpr const char* kSlowSheet = "SHEET WIDTH=8192\nSHEET HEIGHT=4096\nSIZE=300\n";

// Starts the tool in dir without a display, its standard output on the terminal and its
// standard error on the terminal too, or in stderrFile when one is given.
class LiveRun : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::copy_file(GLYPHGRID_EXE, folder_ / "glyphgrid");
        fs::create_directories(folder_.Path() / "fonts");
        fs::copy_file(kDejaVuSans, folder_ / "fonts/Sans.ttf");
    }

    // Runs the tool on a raw pseudo-terminal; returns everything the terminal received.
    std::string RunOnTerminal(const std::string& stderrFile, int& status) {
        int master = -1;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
        // Raw: the bytes arrive as written, without "\n" turned into "\r\n".
        termios mode{};
        tcgetattr(slave, &mode);
        cfmakeraw(&mode);
        tcsetattr(slave, TCSANOW, &mode);
        const std::string exe = folder_ / "glyphgrid";
        const pid_t pid = fork();
        if (pid == 0) {
            close(master);
            setsid();
            int err = slave;
            if (!stderrFile.empty()) err = open(stderrFile.c_str(), O_WRONLY | O_CREAT, 0644);
            if (err < 0 || dup2(slave, STDIN_FILENO) < 0 || dup2(slave, STDOUT_FILENO) < 0 ||
                dup2(err, STDERR_FILENO) < 0) {
                _exit(120);
            }
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            execl(exe.c_str(), "glyphgrid", static_cast<char*>(nullptr));
            _exit(121);
        }
        close(slave);
        std::string received;
        char buffer[4096];
        // Read until the tool has ended and its terminal is closed (EIO).
        while (true) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<size_t>(n));
        }
        close(master);
        int raw = 0;
        waitpid(pid, &raw, 0);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return received;
    }

    TempFolder folder_;
};

TEST_F(LiveRun, ALongSheetShowsItsProgressOnATerminalAndClearsIt) {
    WriteFile(folder_ / "settings.ini", kSlowSheet);
    int status = -1;
    const std::string terminal = RunOnTerminal("", status);
    ASSERT_EQ(status, 0) << terminal;

    const std::string sheetLine =
        (folder_.Path() / "output_300/Sans").string() + ": 224 tiles of 300 x 349";
    const size_t sheetAt = terminal.find(sheetLine);
    ASSERT_NE(sheetAt, std::string::npos) << terminal;
    // Every update rewrites the one line: back to its start, the text, the rest erased.
    const std::regex update(
        "\rglyphgrid: Sans, size 300: (writing|[0-9]+ of 224 characters drawn)\x1b\\[K");
    const std::string before = terminal.substr(0, sheetAt);
    const auto updates = std::distance(std::sregex_iterator(before.begin(), before.end(), update),
                                       std::sregex_iterator());
    EXPECT_GE(updates, 1) << before;
    EXPECT_NE(before.find("writing\x1b[K"), std::string::npos) << before;
    // Nothing but updates, and the erasing of the line just before the sheet's own line.
    EXPECT_TRUE(before.ends_with("\x1b[K\r\x1b[K")) << before;
    EXPECT_EQ(std::regex_replace(before, update, ""), "\r\x1b[K") << before;
    EXPECT_EQ(terminal.find('\x1b', sheetAt), std::string::npos)
        << "the line is not shown again after the sheet's line";
}

TEST_F(LiveRun, NoProgressLineWhenStandardErrorIsAFile) {
    WriteFile(folder_ / "settings.ini", kSlowSheet);
    const std::string errors = folder_ / "stderr.log";
    int status = -1;
    const std::string terminal = RunOnTerminal(errors, status);
    ASSERT_EQ(status, 0) << terminal;
    EXPECT_EQ(ReadFile(errors), "");
    EXPECT_NE(terminal.find("output_300/Sans: 224 tiles"), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find_first_of("\r\x1b"), std::string::npos) << terminal;
}

// One sheet after another, many of them, each shown in the window as it is written.
std::string ManySizes() {
    std::string settings;
    for (int size = 10; size < 90; ++size) settings += "SIZE=" + std::to_string(size) + "\n";
    return settings;
}

class LostDisplay : public ::testing::TestWithParam<const char*> {};

TEST_P(LostDisplay, EndsTheRunWithAMessageAndStatusOne) {
    testing_gfx::XServer server(1280, 1024);
    if (server.Display().empty()) GTEST_SKIP() << "no X server could be started";
    TempFolder folder;
    fs::copy_file(GLYPHGRID_EXE, folder / "glyphgrid");
    fs::create_directories(folder.Path() / "fonts");
    fs::copy_file(kDejaVuSans, folder / "fonts/Sans.ttf");
    WriteFile(folder / "settings.ini", ManySizes());
    const std::string out = folder / "stdout.log";
    const std::string err = folder / "stderr.log";
    const std::string suppressions = folder / "lsan-suppressions.txt";
    WriteFile(suppressions, "leak:libdbus-1.so\n");

    const std::string exe = folder / "glyphgrid";
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, STDOUT_FILENO) < 0 || dup2(e, STDERR_FILENO) < 0) _exit(120);
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", server.Display().c_str(), 1);
        setenv("GLYPHGRID_BACKEND", GetParam(), 1);
        // In a sanitizer build, SDL's D-Bus connection keeps a buffer that libdbus never
        // frees; it is not the tool's leak.
        setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
        execl(exe.c_str(), "glyphgrid", static_cast<char*>(nullptr));
        _exit(121);
    }
    ASSERT_GT(pid, 0);

    // Once the first sheet is written (and shown), the display goes away under the run.
    int raw = 0;
    bool ended = false;
    for (int i = 0; i < 6000 && ReadFile(out).find('\n') == std::string::npos; ++i) {
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            ended = true;
            break;
        }
        usleep(20 * 1000);
    }
    ASSERT_FALSE(ended) << "the run ended before its display went away: " << ReadFile(err);
    server.Stop();

    // A run that no longer ends is stopped after a generous while, and that is the failure.
    for (int i = 0; i < 3000 && !ended; ++i) {
        ended = waitpid(pid, &raw, WNOHANG) == pid;
        if (!ended) usleep(20 * 1000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
    }
    ASSERT_TRUE(ended) << "the run hangs once its display is gone";
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string errors = ReadFile(err);
    EXPECT_NE(errors.find("glyphgrid: display " + server.Display() +
                          ": the connection to the X server was lost; the run ends here\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("X connection"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("XIO"), std::string::npos) << errors;
    const std::string written = ReadFile(out);
    EXPECT_EQ(written.find("sheets written"), std::string::npos)
        << "the run stops where its display went away: " << written;
    // The sheet that was being made leaves no temporary file behind.
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBackEnd, LostDisplay, ::testing::Values("d3d9", "d3d7", "gl"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace glyphgrid::testing
