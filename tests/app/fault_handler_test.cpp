/*
 * Checks the fault handler in two ways. A table of signal and si_code pairs must map through
 * FaultName to Windows exception names, with a flag for faults on the stack's guard page. Death
 * tests install the handler, cause a real fault in a child process, and expect a normal exit with
 * the shell's status for that signal and a "Windows exception: " line on standard error. The last
 * test sets a message hook after installing the handler and expects the hook's text after the
 * report.
 */
#include "app/fault_handler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace glyphgrid {
namespace {

// One row of the name table; overflow marks a SIGSEGV on the stack's guard page, which turns
// SEGV_MAPERR from an access violation into a stack overflow.
struct NameCase {
    int signal;
    int code;
    bool overflow;
    const char* name;
};

// Found by argument-dependent lookup, so a failing row prints as, for example, "SIGSEGV code ...
// on the stack's guard page: ..." instead of raw bytes; sigabbrev_np gives the name without its
// "SIG".
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << "SIG" << sigabbrev_np(c.signal) << " code " << c.code
         << (c.overflow ? " on the stack's guard page: " : ": ") << c.name;
}

class FaultNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FaultNameTest, MapsSignalsToExceptionNames) {
    EXPECT_STREQ(FaultName(GetParam().signal, GetParam().code, GetParam().overflow),
                 GetParam().name);
}

// Several codes share one name (both SEGV codes, BUS_ADRERR and BUS_OBJERR, both privileged SIGILL
// codes). A code the table does not know, such as SIGFPE from SI_USER, or a signal it does not
// know, such as SIGUSR1, must give EXCEPTION_UNKNOWN.
INSTANTIATE_TEST_SUITE_P(
    Signals, FaultNameTest,
    ::testing::Values(NameCase{SIGSEGV, SEGV_MAPERR, false, "EXCEPTION_ACCESS_VIOLATION"},
                      NameCase{SIGSEGV, SEGV_ACCERR, false, "EXCEPTION_ACCESS_VIOLATION"},
                      NameCase{SIGSEGV, SEGV_MAPERR, true, "EXCEPTION_STACK_OVERFLOW"},
                      NameCase{SIGBUS, BUS_ADRALN, false, "EXCEPTION_DATATYPE_MISALIGNMENT"},
                      NameCase{SIGBUS, BUS_ADRERR, false, "EXCEPTION_IN_PAGE_ERROR"},
                      NameCase{SIGBUS, BUS_OBJERR, false, "EXCEPTION_IN_PAGE_ERROR"},
                      NameCase{SIGFPE, FPE_INTDIV, false, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
                      NameCase{SIGFPE, FPE_INTOVF, false, "EXCEPTION_INT_OVERFLOW"},
                      NameCase{SIGFPE, FPE_FLTDIV, false, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
                      NameCase{SIGFPE, FPE_FLTOVF, false, "EXCEPTION_FLT_OVERFLOW"},
                      NameCase{SIGFPE, FPE_FLTUND, false, "EXCEPTION_FLT_UNDERFLOW"},
                      NameCase{SIGFPE, FPE_FLTRES, false, "EXCEPTION_FLT_INEXACT_RESULT"},
                      NameCase{SIGFPE, FPE_FLTINV, false, "EXCEPTION_FLT_INVALID_OPERATION"},
                      NameCase{SIGFPE, FPE_FLTSUB, false, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
                      NameCase{SIGFPE, SI_USER, false, "EXCEPTION_UNKNOWN"},
                      NameCase{SIGILL, ILL_ILLOPC, false, "EXCEPTION_ILLEGAL_INSTRUCTION"},
                      NameCase{SIGILL, ILL_PRVOPC, false, "EXCEPTION_PRIV_INSTRUCTION"},
                      NameCase{SIGILL, ILL_PRVREG, false, "EXCEPTION_PRIV_INSTRUCTION"},
                      NameCase{SIGTRAP, TRAP_BRKPT, false, "EXCEPTION_BREAKPOINT"},
                      NameCase{SIGTRAP, SI_KERNEL, false, "EXCEPTION_BREAKPOINT"},
                      NameCase{SIGTRAP, TRAP_TRACE, false, "EXCEPTION_SINGLE_STEP"},
                      NameCase{SIGUSR1, 0, false, "EXCEPTION_UNKNOWN"}),
    [](const auto& info) {
        // Test names must be unique, and the two SIGSEGV/SEGV_MAPERR rows differ only in overflow,
        // hence the suffix: "SEGV_Code<n>" and "SEGV_Code<n>_StackOverflow".
        return std::string(sigabbrev_np(info.param.signal)) + "_Code" +
               std::to_string(info.param.code) + (info.param.overflow ? "_StackOverflow" : "");
    });

TEST(FaultHandlerTest, ExitStatusIsTheShellsStatusForTheSignal) {
    // The statuses a shell shows for a process killed by the signal: 128 + its number.
    const std::pair<int, int> cases[] = {
        {SIGSEGV, 139}, {SIGBUS, 135}, {SIGFPE, 136}, {SIGILL, 132}, {SIGTRAP, 133}};
    // Streaming the signal number names the failing case, since the loop runs all cases under one
    // test.
    for (const auto& [signal, status] : cases) EXPECT_EQ(FaultExitStatus(signal), status) << signal;
}

TEST(FaultHandlerTest, ExitStatusIsNeverZero) {
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) {
        // A process's exit status keeps only its low byte, so a status such as 256 would read as
        // 0, a success; every fault must stay a failure.
        EXPECT_NE(FaultExitStatus(signal) & 0xFF, 0) << signal;
    }
}

// Writes into a page that may not be written: a real access violation that no sanitizer
// reports first.
void WriteToProtectedPage() {
    // An anonymous PROT_NONE page faults on any access, so the write below raises SIGSEGV.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile char*>(page) = 1;
}

// Nothing in this file sets it, so Recurse runs until the stack is gone. Being volatile, the flag
// cannot be assumed false, so the compiler keeps the recursion.
volatile bool g_stop_recursing = false;

// Recurses until the stack runs out; the volatile buffer keeps every frame.
int Recurse(int depth) {
    // At 1024 bytes a frame, a stack of 8 MiB is used up in fewer than 8192 calls.
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (g_stop_recursing) return frame[0];
    // Adding frame[0] after the call keeps it from being a tail call that could reuse one frame.
    return Recurse(depth + 1) + frame[0];
}

// ExitedWithCode matches only a normal exit, so the handler must end the process with a status
// rather than die by the signal; the text is a regular expression matched against the child's
// standard error.
TEST(FaultHandlerDeathTest, AccessViolation) {
    EXPECT_EXIT(
        {
            InstallFaultHandler();
            WriteToProtectedPage();
        },
        ::testing::ExitedWithCode(139), "Windows exception: EXCEPTION_ACCESS_VIOLATION");
}

// The handler can only run if it has a stack of its own, because the faulting thread's stack has
// no room left; exiting with Recurse's result keeps the call from being dropped.
TEST(FaultHandlerDeathTest, StackOverflowIsCaughtOnTheAlternateStack) {
    EXPECT_EXIT(
        {
            InstallFaultHandler();
            std::exit(Recurse(0));
        },
        ::testing::ExitedWithCode(139), "Windows exception: EXCEPTION_STACK_OVERFLOW");
}

// The test expects the trap to arrive as SIGILL, status 132.
TEST(FaultHandlerDeathTest, IllegalInstruction) {
    EXPECT_EXIT(
        {
            InstallFaultHandler();
            __builtin_trap();
        },
        ::testing::ExitedWithCode(132), "Windows exception: EXCEPTION_ILLEGAL_INSTRUCTION");
}

#if defined(__x86_64__)
// int3 raises SIGTRAP; the table above names both TRAP_BRKPT and SI_KERNEL codes a breakpoint.
TEST(FaultHandlerDeathTest, Breakpoint) {
    EXPECT_EXIT(
        {
            InstallFaultHandler();
            asm volatile("int3");
        },
        ::testing::ExitedWithCode(133), "Windows exception: EXCEPTION_BREAKPOINT");
}

// cltd sign-extends eax into edx for idivl, and dividing by the zero register raises SIGFPE with
// FPE_INTDIV, status 136.
TEST(FaultHandlerDeathTest, IntegerDivideByZero) {
    EXPECT_EXIT(
        {
            InstallFaultHandler();
            int zero = 0;
            int quotient = 0;
            // Divide in machine code: in C++ this would be undefined and caught by UBSan.
            asm volatile("cltd; idivl %2" : "=a"(quotient) : "a"(1), "r"(zero) : "edx");
            std::exit(quotient);
        },
        ::testing::ExitedWithCode(136), "Windows exception: EXCEPTION_INT_DIVIDE_BY_ZERO");
}
#endif

// Uses only write on standard error, with no stdio buffering, so the text appears in order right
// after the handler's own report; sizeof prefix - 1 leaves out the terminating NUL.
void ShowInMessageBox(const char* title, const char* text) {
    const char prefix[] = "message box: ";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, prefix, sizeof prefix - 1);
    n = write(STDERR_FILENO, title, std::strlen(title));
    n = write(STDERR_FILENO, " / ", 3);
    n = write(STDERR_FILENO, text, std::strlen(text));
}

// The hook gets "Windows exception" as its title and the exception name as its text, and its
// output must follow the report line.
TEST(FaultHandlerDeathTest, MessageHookShowsTheFaultAfterTheReport) {
    EXPECT_EXIT(
        {
            InstallFaultHandler();
            SetFaultMessageHook(ShowInMessageBox);
            WriteToProtectedPage();
        },
        ::testing::ExitedWithCode(139),
        "Windows exception: EXCEPTION_ACCESS_VIOLATION\nmessage box: Windows exception / "
        "EXCEPTION_ACCESS_VIOLATION");
}

}  // namespace
}  // namespace glyphgrid
