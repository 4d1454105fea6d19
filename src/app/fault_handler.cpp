#include "app/fault_handler.h"

#include <pthread.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "io/temporary_files.h"

namespace glyphgrid {

namespace {

std::atomic<FaultMessageHook> g_message_hook{nullptr};
std::atomic<InterruptHook> g_interrupt_hook{nullptr};

// The lowest address the main stack may grow to; a fault a little below it is the stack
// running into its guard area.
uintptr_t g_stack_low = 0;
constexpr uintptr_t kGuardReach = uintptr_t{2} << 20;

// The handler runs on its own stack, because after a stack overflow the thread's stack has
// no room left. It is sized for the sanitizers' deeper frames as well.
alignas(64) char g_alternate_stack[1 << 16];

void WriteAll(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

bool IsStackOverflow(const void* address) {
    const auto a = reinterpret_cast<uintptr_t>(address);
    return g_stack_low != 0 && a < g_stack_low + 65536 && a + kGuardReach >= g_stack_low;
}

void HandleFault(int signal, siginfo_t* info, void* /*context*/) {
    const bool overflow = signal == SIGSEGV && IsStackOverflow(info->si_addr);
    const char* name = FaultName(signal, info->si_code, overflow);
    // Only async-signal-safe calls before the hook: the process state is unknown.
    WriteAll("Windows exception: ");
    WriteAll(name);
    WriteAll("\n");
    if (const FaultMessageHook hook = g_message_hook.load()) hook("Windows exception", name);
    _exit(FaultExitStatus(signal));
}

void HandleInterrupt(int signal) {
    // Only async-signal-safe calls: the files go, then the signal ends the process as it would
    // have without this handler.
    RemoveRegisteredTemporaryFiles();
    if (const InterruptHook hook = g_interrupt_hook.load()) hook();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t pending;
    sigemptyset(&pending);
    sigaddset(&pending, signal);
    pthread_sigmask(SIG_UNBLOCK, &pending, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// The main stack ends at the page that holds the executable's path, the first thing the
// kernel puts on it, and may grow down by its size limit. Reading the bounds this way spares
// every run pthread_getattr_np's parse of /proc/self/maps; with no limit, that parse tells.
void RecordStackBounds() {
    const auto path = static_cast<uintptr_t>(getauxval(AT_EXECFN));
    struct rlimit limit {};
    const long page = sysconf(_SC_PAGESIZE);
    if (path != 0 && page > 0 && getrlimit(RLIMIT_STACK, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY) {
        const auto pageSize = static_cast<uintptr_t>(page);
        const uintptr_t end = (path / pageSize + 1) * pageSize;
        if (end > limit.rlim_cur) {
            g_stack_low = end - static_cast<uintptr_t>(limit.rlim_cur);
            return;
        }
    }
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
        g_stack_low = reinterpret_cast<uintptr_t>(low);
    }
    pthread_attr_destroy(&attributes);
}

}  // namespace

const char* FaultName(int signal, int code, bool stackOverflow) {
    switch (signal) {
        case SIGSEGV:
            return stackOverflow ? "EXCEPTION_STACK_OVERFLOW" : "EXCEPTION_ACCESS_VIOLATION";
        case SIGBUS:
            return code == BUS_ADRALN ? "EXCEPTION_DATATYPE_MISALIGNMENT"
                                      : "EXCEPTION_IN_PAGE_ERROR";
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV:
                    return "EXCEPTION_INT_DIVIDE_BY_ZERO";
                case FPE_INTOVF:
                    return "EXCEPTION_INT_OVERFLOW";
                case FPE_FLTDIV:
                    return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
                case FPE_FLTOVF:
                    return "EXCEPTION_FLT_OVERFLOW";
                case FPE_FLTUND:
                    return "EXCEPTION_FLT_UNDERFLOW";
                case FPE_FLTRES:
                    return "EXCEPTION_FLT_INEXACT_RESULT";
                case FPE_FLTINV:
                    return "EXCEPTION_FLT_INVALID_OPERATION";
                case FPE_FLTSUB:
                    return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
                default:
                    return "EXCEPTION_UNKNOWN";
            }
        case SIGILL:
            return (code == ILL_PRVOPC || code == ILL_PRVREG) ? "EXCEPTION_PRIV_INSTRUCTION"
                                                              : "EXCEPTION_ILLEGAL_INSTRUCTION";
        case SIGTRAP:
            return code == TRAP_TRACE ? "EXCEPTION_SINGLE_STEP" : "EXCEPTION_BREAKPOINT";
        default:
            return "EXCEPTION_UNKNOWN";
    }
}

int FaultExitStatus(int signal) {
    return 128 + signal;
}

void SetFaultMessageHook(FaultMessageHook hook) {
    g_message_hook.store(hook);
}

void SetInterruptHook(InterruptHook hook) {
    g_interrupt_hook.store(hook);
}

void InstallInterruptHandler() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = HandleInterrupt;
        sigemptyset(&action.sa_mask);
        // The other interrupting signals wait while the files are removed.
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        sigaddset(&action.sa_mask, SIGHUP);
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

void InstallFaultHandler() {
    RecordStackBounds();
    stack_t alternate{};
    alternate.ss_sp = g_alternate_stack;
    alternate.ss_size = sizeof g_alternate_stack;
    sigaltstack(&alternate, nullptr);

    struct sigaction action {};
    action.sa_sigaction = HandleFault;
    // SA_RESETHAND: a fault inside the handler or its hook ends the process by the default
    // action instead of looping.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) {
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace glyphgrid
