// The sheet queue: sheets drawn by worker processes finish in any order, yet their output,
// messages, problems and count come out as a plain loop over them writes them, and a sheet
// that ends its worker ends the run in its place.
#include "app/sheet_workers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "report/run_problems.h"
#include "support/temp_folder.h"
#include "text/text.h"

namespace glyphgrid {
namespace {

namespace fs = std::filesystem;
using glyphgrid::testing::ReadFile;
using glyphgrid::testing::TempFolder;
using glyphgrid::testing::WriteFile;

constexpr int kSheets = 6;

// Waits, a bounded while, for a file to appear: the first sheet waits for the last one, so
// that with workers the last sheet is finished before the first.
void AwaitFile(const fs::path& path) {
    for (int i = 0; i < 2000 && !fs::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Appends a line to a file with one write, so that workers' lines stay whole.
void AppendLine(const fs::path& path, const std::string& line) {
    FILE* file = std::fopen(path.c_str(), "a");
    ASSERT_NE(file, nullptr);
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
}

struct QueueCase {
    const char* name;
    int32_t workers;
};

void PrintTo(const QueueCase& c, std::ostream* out) {
    *out << c.name;
}

class SheetQueueOrder : public ::testing::TestWithParam<QueueCase> {
  protected:
    void SetUp() override { ResetRunProblems(); }
    void TearDown() override { ResetRunProblems(); }
    TempFolder folder_;
};

TEST_P(SheetQueueOrder, WritesOutputMessagesAndProblemsInTheRunsOrder) {
    const int32_t workers = GetParam().workers;
    const fs::path dir = folder_.Path();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int32_t written = 0;
    {
        SheetQueue queue(workers);
        EXPECT_EQ(queue.Parallel(), workers > 1);
        for (int i = 0; i < kSheets; ++i) {
            queue.AddSheet([i, dir, workers] {
                if (i == 0 && workers > 1) AwaitFile(dir / "5");
                std::fputs(("sheet " + std::to_string(i) + " drawn\n").c_str(), stdout);
                std::fflush(stdout);
                ReportRunNotice(Text::FromLatin1("/sheet" + std::to_string(i)), "a notice");
                if (i % 2 == 1) ReportRunProblem(Text::FromLatin1("/sheet" + std::to_string(i)), "a problem");
                // The line first: the first sheet goes on once the file is there, and its own
                // line must come after this one.
                AppendLine(dir / "finished", std::to_string(i));
                WriteFile((dir / std::to_string(i)).string(), "drawn");
                return i != 3;
            });
            if (i == 2) queue.AddStep([] { ReportRunProblem(Text("/step"), "between sheets"); });
        }
        written = queue.Finish();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::string wantOut;
    std::string wantErr;
    for (int i = 0; i < kSheets; ++i) {
        const std::string name = "glyphgrid: /sheet" + std::to_string(i);
        wantOut += "sheet " + std::to_string(i) + " drawn\n";
        wantErr += name + ": a notice\n";
        if (i % 2 == 1) wantErr += name + ": a problem\n";
        if (i == 2) wantErr += "glyphgrid: /step: between sheets\n";
    }
    EXPECT_EQ(out, wantOut);
    EXPECT_EQ(err, wantErr);
    EXPECT_EQ(written, kSheets - 1) << "sheet 3 returned false";
    EXPECT_EQ(RunProblemCount(), 4) << "three sheets' problems and the step's";
    EXPECT_EQ(RunExitStatus(), 1);
    const std::string finished = ReadFile((dir / "finished").string());
    if (workers > 1) {
        EXPECT_LT(finished.find("5\n"), finished.find("0\n"))
            << "the last sheet was drawn before the first:\n"
            << finished;
    } else {
        EXPECT_EQ(finished, "0\n1\n2\n3\n4\n5\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, SheetQueueOrder,
                         ::testing::Values(QueueCase{"InThisProcess", 1},
                                           QueueCase{"TwoWorkers", 2},
                                           QueueCase{"FourWorkers", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sheets are handed out in the run's order until only a few are left; those go costliest
// first, so that a large last sheet does not keep one worker busy while the other idles.
// Sheet 0 holds the first worker until sheet 6 has begun, so the second draws the rest one
// by one in the order they are handed out: 1 and 2 in order, then 6 (the costliest of the
// last four), then 3 to 5. The output still comes in the run's order.
TEST(SheetQueue, HandsOutTheLastSheetsCostliestFirst) {
    ResetRunProblems();
    TempFolder folder;
    const fs::path begun = folder.Path() / "begun";
    const fs::path last = folder.Path() / "6";
    ::testing::internal::CaptureStdout();
    {
        SheetQueue queue(2);
        for (int i = 0; i < 7; ++i) {
            queue.AddSheet(
                [i, begun, last] {
                    if (i == 0) {
                        AwaitFile(last);
                    } else {
                        AppendLine(begun, std::to_string(i));
                    }
                    if (i == 6) WriteFile(last.string(), "begun");
                    std::fputs(("sheet " + std::to_string(i) + "\n").c_str(), stdout);
                    std::fflush(stdout);
                    return true;
                },
                i == 6 ? 10.0 : 1.0);
        }
        EXPECT_EQ(queue.Finish(), 7);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "sheet 0\nsheet 1\nsheet 2\nsheet 3\nsheet 4\nsheet 5\nsheet 6\n");
    EXPECT_EQ(ReadFile(begun.string()), "1\n2\n6\n3\n4\n5\n");
}

// A worker left without sheets ends at once, beside a worker still drawing, not after it:
// sheet 0 sees sheet 1's worker end (a zombie until the run waits for it) while it draws.
TEST(SheetQueue, AWorkerWithNoSheetsLeftEndsBesideTheOthers) {
    ResetRunProblems();
    TempFolder folder;
    const fs::path pidFile = folder.Path() / "pid";
    const fs::path seen = folder.Path() / "seen";
    {
        SheetQueue queue(2);
        queue.AddSheet([pidFile, seen] {
            AwaitFile(pidFile);
            const std::string stat = "/proc/" + ReadFile(pidFile.string()) + "/stat";
            for (int i = 0; i < 2000; ++i) {
                const std::string line = ReadFile(stat);
                const size_t end = line.rfind(')');
                if (end != std::string::npos && line.compare(end, 4, ") Z ") == 0) {
                    WriteFile(seen.string(), "ended");
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return true;
        });
        queue.AddSheet([pidFile] {
            WriteFile((pidFile.string() + ".part"), std::to_string(getpid()));
            fs::rename(pidFile.string() + ".part", pidFile);
            return true;
        });
        EXPECT_EQ(queue.Finish(), 2);
    }
    EXPECT_TRUE(fs::exists(seen)) << "the idle worker ran on until the run ended";
}

// An exception from a sheet leaves Finish in its place: the sheets before it are written out,
// nothing after it is.
TEST(SheetQueue, AnExceptionInAWorkerIsThrownInItsPlace) {
    ResetRunProblems();
    ::testing::internal::CaptureStdout();
    std::string what;
    {
        SheetQueue queue(2);
        queue.AddSheet([] {
            std::fputs("first\n", stdout);
            std::fflush(stdout);
            return true;
        });
        queue.AddSheet([]() -> bool { throw std::runtime_error("PNG ERROR"); });
        queue.AddStep([] { std::fputs("step after\n", stdout); });
        queue.AddSheet([] {
            std::fputs("third\n", stdout);
            std::fflush(stdout);
            return true;
        });
        try {
            queue.Finish();
        } catch (const std::runtime_error& e) {
            what = e.what();
        }
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "first\n");
    EXPECT_EQ(what, "PNG ERROR");
}

// A worker that ends by a fault (the fault handler reports it on descriptor 2 and exits with
// 128 + the signal) or that is killed ends the run the same way, after the sheets before it.
TEST(SheetQueueDeathTest, AWorkersFaultEndsTheRunInItsPlace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        SheetQueue queue(2);
        queue.AddSheet([] {
            ReportRunNotice(Text("/first"), "drawn");
            return true;
        });
        queue.AddSheet([]() -> bool {
            const char report[] = "Windows exception: EXCEPTION_ACCESS_VIOLATION\n";
            if (write(STDERR_FILENO, report, sizeof report - 1) < 0) _exit(1);
            _exit(128 + SIGSEGV);
        });
        queue.AddSheet([] {
            ReportRunNotice(Text("/third"), "drawn");
            return true;
        });
        queue.Finish();
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(128 + SIGSEGV),
                "glyphgrid: /first: drawn\nWindows exception: EXCEPTION_ACCESS_VIOLATION\n$");
}

TEST(SheetQueueDeathTest, AKilledWorkerEndsTheRunByItsSignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        SheetQueue queue(2);
        queue.AddSheet([] {
            ReportRunNotice(Text("/first"), "drawn");
            return true;
        });
        queue.AddSheet([]() -> bool {
            raise(SIGKILL);
            return true;
        });
        queue.Finish();
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGKILL), "glyphgrid: /first: drawn\n$");
}

// A process with a second thread is not forked: the copy would lack that thread.
TEST(SingleThreaded, TellsWhetherASecondThreadRuns) {
    EXPECT_TRUE(SingleThreaded());
    std::mutex gate;
    gate.lock();
    std::thread second([&gate] { const std::lock_guard<std::mutex> wait(gate); });
    EXPECT_FALSE(SingleThreaded());
    gate.unlock();
    second.join();
    EXPECT_TRUE(SingleThreaded());
}

TEST(UsableCpuCount, IsTheAffinityMasksCount) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(UsableCpuCount(), CPU_COUNT(&set));
    EXPECT_GE(UsableCpuCount(), 1);
}

}  // namespace
}  // namespace glyphgrid
