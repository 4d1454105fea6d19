// The last-resort handler for processor faults: a fault that nothing else handles is named
// ("EXCEPTION_ACCESS_VIOLATION", ...), reported on standard error as "Windows exception: "
// and the name, shown in a message box when the window layer provides one, and ends the
// process with a failure status.
#pragma once

namespace glyphgrid {

/// Shows a fault to the user: the title "Windows exception" and the fault's name. It runs
/// inside a signal handler, after the report on standard error.
using FaultMessageHook = void (*)(const char* title, const char* text);

/// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGTRAP on an alternate signal
/// stack, so that a stack overflow is caught too.
void InstallFaultHandler();
/// Installs the handler for SIGINT, SIGTERM and SIGHUP (each one that is not ignored, so that
/// nohup and background jobs keep their meaning): it removes the temporary files of the outputs
/// being written, then ends the process by the signal's default action, so its status is the
/// usual 128 + signal.
void InstallInterruptHandler();
/// Runs inside the interrupt handler after the temporary files are removed, before the process
/// ends: it must be async-signal-safe.
using InterruptHook = void (*)();
/// Sets (or, with null, clears) the function the interrupt handler runs: the worker processes
/// of a parallel run are stopped by it, so that their temporary files go too.
void SetInterruptHook(InterruptHook hook);
/// Sets (or, with null, clears) the function that shows a fault in a message box.
void SetFaultMessageHook(FaultMessageHook hook);
/// The name of a fault from its signal and signal code; stackOverflow tells a segmentation
/// fault in the stack's guard area from other invalid accesses.
const char* FaultName(int signal, int code, bool stackOverflow);
/// The exit status after a fault: 128 plus the signal number, never 0.
int FaultExitStatus(int signal);

}  // namespace glyphgrid
