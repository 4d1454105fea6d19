#include "app/sheet_workers.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/fault_handler.h"
#include "app/heap_pages.h"
#include "io/temporary_files.h"
#include "report/run_problems.h"
#include "settings/sheet_options.h"

// Why processes and not threads: the drawing layer keeps one current driver, context, surface
// and font for the whole process, and a sheet is drawn through them from its first rectangle
// to its grab. Forking once the run is set up gives every worker a copy of that state as a
// plain run has it before its first sheet: its own surface, fonts and problem count, with
// nothing shared and nothing to lock, and the drawing code stays as it is. A worker draws the
// sheets it is handed one after another, as a plain run does, so its fonts and heap stay warm
// and the cost of a fork is paid once per worker, not per sheet. Only what leaves a worker has
// to be put in order: the files are the sheet's own (written under temporary names and
// renamed, as always), and each write it makes to standard output or standard error becomes a
// tagged entry of a record sent over its channel, which the run writes out in the sheets'
// order. The sheet's result and problem count end its record; an exception, a fault or a
// signal that ended a worker ends the run as it would have ended a plain run, once the sheets
// before it are written out (sheets after it that were handed out before it ended, being
// drawn beside it or among the last few handed out largest first, may be complete by then).

namespace glyphgrid {

namespace {

// The record's entries: a write to standard output or standard error, the sheet's result
// (written or not, and its problems), or the text of an exception that left the sheet.
constexpr char kOut = 'o';
constexpr char kErr = 'e';
constexpr char kResult = 'r';
constexpr char kException = 'x';
constexpr size_t kHeader = 1 + sizeof(uint32_t);

// The status of a worker that could not send its record; it ends the run as an uncaught error.
constexpr int kUnreportedStatus = 255;

struct ResultRecord {
    int32_t written = 0;
    int32_t problems = 0;
};

// The workers running, for the interrupt handler, which must stop them (and so have their
// temporary files removed) before the run ends: a fixed table it can read without a lock.
constinit std::atomic<pid_t> g_worker_pids[kMostJobs]{};

void StopWorkersOnInterrupt() {
    // Only async-signal-safe calls: each worker removes its own files on the SIGTERM.
    for (std::atomic<pid_t>& slot : g_worker_pids) {
        const pid_t pid = slot.load();
        if (pid > 0) kill(pid, SIGTERM);
    }
    for (std::atomic<pid_t>& slot : g_worker_pids) {
        const pid_t pid = slot.load();
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
}

void NoteWorker(pid_t pid) {
    for (std::atomic<pid_t>& slot : g_worker_pids) {
        pid_t expected = 0;
        if (slot.compare_exchange_strong(expected, pid)) return;
    }
}

void ForgetWorker(pid_t pid) {
    for (std::atomic<pid_t>& slot : g_worker_pids) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

// Sends all of data on a channel; false when the other side is gone. MSG_NOSIGNAL: a side
// that is gone is an error to handle here, not a SIGPIPE.
bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void SendRecord(int fd, char tag, const char* data, size_t size) {
    std::string entry(1, tag);
    const auto length = static_cast<uint32_t>(size);
    entry.append(reinterpret_cast<const char*>(&length), sizeof length);
    entry.append(data, size);
    if (SendAll(fd, entry.data(), entry.size())) return;
    // The run is gone: nobody will write this sheet's messages or rename its files.
    RemoveRegisteredTemporaryFiles();
    _exit(kUnreportedStatus);
}

struct StreamCookie {
    int fd;
    char tag;
};

ssize_t RecordWrite(void* cookie, const char* data, size_t size) {
    const auto* stream = static_cast<const StreamCookie*>(cookie);
    SendRecord(stream->fd, stream->tag, data, size);
    return static_cast<ssize_t>(size);
}

// A stream whose every write becomes one tagged entry of the record, in the order of the
// calls: unbuffered, so that writes to the two streams keep their order between them.
std::FILE* RecordingStream(StreamCookie& cookie) {
    cookie_io_functions_t functions{};
    functions.write = RecordWrite;
    std::FILE* stream = fopencookie(&cookie, "w", functions);
    if (stream) setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

// The whole content of a memory file.
std::string ReadWhole(int fd) {
    std::string bytes;
    if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) return bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

void WriteOut(std::FILE* stream, std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

[[noreturn]] void CannotStart(const char* what) {
    throw std::runtime_error(std::string("a sheet worker cannot be started: ") + what + ": " +
                             std::strerror(errno));
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

int32_t UsableCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

bool SingleThreaded() {
    // The thread count of /proc/self/stat is its 20th field, after the command name in
    // parentheses (which may itself hold spaces and parentheses).
    std::FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat) return false;
    char buffer[1024];
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, stat);
    std::fclose(stat);
    buffer[n] = '\0';
    const char* at = std::strrchr(buffer, ')');
    if (!at) return false;
    // Fields 3 to 19 come before the thread count.
    for (int field = 3; field <= 20 && at; ++field) at = std::strchr(at + 1, ' ');
    return at && std::strtol(at + 1, nullptr, 10) == 1;
}

SheetQueue::SheetQueue(int32_t workers)
    : workers_(std::clamp(workers, int32_t{1}, kMostJobs)) {
    if (Parallel()) SetInterruptHook(StopWorkersOnInterrupt);
}

SheetQueue::~SheetQueue() {
    StopWorkers();
    if (Parallel()) SetInterruptHook(nullptr);
}

void SheetQueue::AddSheet(std::function<bool()> sheet, double cost) {
    if (!Parallel()) {
        if (sheet()) ++written_;
        return;
    }
    Entry entry;
    entry.sheet = std::move(sheet);
    entry.cost = cost;
    entries_.push_back(std::move(entry));
    ++sheetsLeft_;
}

void SheetQueue::AddStep(std::function<void()> step) {
    if (!Parallel()) {
        step();
        return;
    }
    Entry entry;
    entry.step = std::move(step);
    entries_.push_back(std::move(entry));
}

int32_t SheetQueue::Finish() {
    if (!Parallel()) return written_;
    const auto sheets = std::count_if(entries_.begin(), entries_.end(),
                                      [](const Entry& entry) { return bool(entry.sheet); });
    // Every worker is forked from this process, which draws no sheet: each starts from the
    // run's state as it was set up, none from a sheet's leftovers. A worker begins its first
    // sheet while the next is forked.
    pool_.reserve(static_cast<size_t>(workers_));
    for (int64_t i = 0; i < std::min<int64_t>(workers_, sheets); ++i) {
        StartWorker();
        Assign(pool_.back());
    }
    ReplayReady();
    while (replayed_ < entries_.size()) {
        Collect();
        ReplayReady();
    }
    StopWorkers();
    return written_;
}

void SheetQueue::StartWorker() {
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) CannotStart("socketpair");
    Worker worker;
    worker.channel = channel[0];
    worker.raw = memfd_create("glyphgrid-worker-output", MFD_CLOEXEC);
    if (worker.raw < 0) {
        close(channel[0]);
        close(channel[1]);
        CannotStart("memfd_create");
    }
    // Text still in this process's buffers would otherwise be written by the worker too.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    // Held by the worker for its whole life; this process gives it back once forked.
    const HeapBlock heapUpToHugePage = ReserveToNextHugePage();
    const pid_t pid = fork();
    if (pid < 0) {
        close(channel[0]);
        close(channel[1]);
        close(worker.raw);
        CannotStart("fork");
    }
    if (pid == 0) {
        // A worker whose run ends without it (killed outright) stops too, removing its files.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(kUnreportedStatus);
        // Direct writes to the descriptors (a fault's report) land in the raw file, and
        // standard error is no terminal here, so no worker draws a live progress line.
        dup2(worker.raw, STDOUT_FILENO);
        dup2(worker.raw, STDERR_FILENO);
        close(channel[0]);
        for (Worker& other : pool_) {
            CloseIfOpen(other.channel);
            CloseIfOpen(other.raw);
        }
        close(worker.raw);
        WorkerLoop(channel[1]);
    }
    close(channel[1]);
    NoteWorker(pid);
    worker.pid = pid;
    pool_.push_back(std::move(worker));
}

void SheetQueue::WorkerLoop(int channel) {
    // The worker has no workers of its own: the interrupt hook would stop its siblings.
    SetInterruptHook(nullptr);
    for (std::atomic<pid_t>& slot : g_worker_pids) slot.store(0);
    StreamCookie outCookie{channel, kOut};
    StreamCookie errCookie{channel, kErr};
    std::FILE* out = RecordingStream(outCookie);
    std::FILE* err = RecordingStream(errCookie);
    if (!out || !err) _exit(kUnreportedStatus);
    stdout = out;
    stderr = err;
    for (;;) {
        int64_t index = -1;
        if (!ReceiveAll(channel, reinterpret_cast<char*>(&index), sizeof index) || index < 0 ||
            static_cast<size_t>(index) >= entries_.size()) {
            _exit(0);
        }
        const int32_t before = RunProblemCount();
        ResultRecord result;
        try {
            result.written = entries_[static_cast<size_t>(index)].sheet() ? 1 : 0;
        } catch (const std::exception& e) {
            SendRecord(channel, kException, e.what(), std::strlen(e.what()));
            _exit(0);
        } catch (...) {
            SendRecord(channel, kException, "Unknown exception", std::strlen("Unknown exception"));
            _exit(0);
        }
        result.problems = RunProblemCount() - before;
        SendRecord(channel, kResult, reinterpret_cast<const char*>(&result), sizeof result);
    }
}

void SheetQueue::Assign(Worker& worker) {
    if (worker.pid <= 0 || worker.channel < 0 || worker.sheet >= 0 || stopping_) return;
    while (nextSheet_ < entries_.size() &&
           (!entries_[nextSheet_].sheet || entries_[nextSheet_].handedOut)) {
        ++nextSheet_;
    }
    if (nextSheet_ == entries_.size()) {
        // Nothing is left for it: it ends now, beside the workers still drawing, rather than
        // after them. Its records are all in (it is idle); it is waited for in StopWorkers.
        CloseIfOpen(worker.channel);
        return;
    }
    // Sheets are handed out in the run's order, so that their messages can be written out as
    // they come. Only the last few go costliest first: a large sheet begun last would keep
    // one worker busy long after the others had run out of sheets.
    size_t pick = nextSheet_;
    if (sheetsLeft_ <= 2 * static_cast<int64_t>(workers_)) {
        for (size_t i = nextSheet_ + 1; i < entries_.size(); ++i) {
            const Entry& entry = entries_[i];
            if (entry.sheet && !entry.handedOut && entry.cost > entries_[pick].cost) pick = i;
        }
    }
    entries_[pick].handedOut = true;
    --sheetsLeft_;
    const auto index = static_cast<int64_t>(pick);
    worker.sheet = index;
    // A worker that is gone shows as its channel's end in Collect.
    SendAll(worker.channel, reinterpret_cast<const char*>(&index), sizeof index);
}

void SheetQueue::Collect() {
    std::vector<pollfd> watched;
    for (const Worker& worker : pool_) {
        if (worker.pid > 0 && worker.channel >= 0) watched.push_back({worker.channel, POLLIN, 0});
    }
    if (watched.empty()) {
        // Every worker ended, yet a sheet before the rest was never drawn.
        throw std::runtime_error("the sheet workers ended before every sheet was drawn");
    }
    while (poll(watched.data(), watched.size(), -1) < 0) {
        if (errno != EINTR) throw std::runtime_error("the sheet workers cannot be waited for");
    }
    for (const pollfd& ready : watched) {
        if (ready.revents == 0) continue;
        for (Worker& worker : pool_) {
            if (worker.pid <= 0 || worker.channel != ready.fd) continue;
            char buffer[65536];
            ssize_t n;
            do {
                n = read(worker.channel, buffer, sizeof buffer);
            } while (n < 0 && errno == EINTR);
            if (n > 0) {
                worker.buffer.append(buffer, static_cast<size_t>(n));
                TakeRecords(worker);
            } else {
                WorkerEnded(worker);
            }
        }
    }
}

void SheetQueue::TakeRecords(Worker& worker) {
    size_t at = 0;
    while (worker.sheet >= 0 && worker.buffer.size() - at >= kHeader) {
        uint32_t length = 0;
        std::memcpy(&length, worker.buffer.data() + at + 1, sizeof length);
        if (worker.buffer.size() - at - kHeader < length) break;
        const char tag = worker.buffer[at];
        Entry& entry = entries_[static_cast<size_t>(worker.sheet)];
        entry.record.append(worker.buffer, at, kHeader + length);
        at += kHeader + length;
        if (tag != kResult && tag != kException) continue;
        entry.done = true;
        worker.sheet = -1;
        // An exception ends the run at this sheet: the sheets after it are not begun.
        if (tag == kException) stopping_ = true;
        Assign(worker);
    }
    worker.buffer.erase(0, at);
}

void SheetQueue::WorkerEnded(Worker& worker) {
    int status = 0;
    while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ForgetWorker(worker.pid);
    worker.pid = -1;
    if (worker.sheet >= 0) {
        Entry& entry = entries_[static_cast<size_t>(worker.sheet)];
        entry.done = true;
        entry.workerEnded = true;
        entry.status = status;
        entry.raw = ReadWhole(worker.raw);
        worker.sheet = -1;
        stopping_ = true;
    }
    CloseIfOpen(worker.channel);
    CloseIfOpen(worker.raw);
}

void SheetQueue::ReplayReady() {
    while (replayed_ < entries_.size()) {
        Entry& entry = entries_[replayed_];
        if (entry.sheet && !entry.done) return;
        ++replayed_;
        if (entry.step) {
            entry.step();
        } else {
            Replay(entry);
        }
        entry = Entry();
    }
}

void SheetQueue::Replay(Entry& entry) {
    size_t at = 0;
    const std::string& record = entry.record;
    while (record.size() - at >= kHeader) {
        const char tag = record[at];
        uint32_t length = 0;
        std::memcpy(&length, record.data() + at + 1, sizeof length);
        const std::string_view bytes(record.data() + at + kHeader, length);
        at += kHeader + length;
        if (tag == kOut) WriteOut(stdout, bytes);
        if (tag == kErr) WriteOut(stderr, bytes);
        if (tag == kException) throw std::runtime_error(std::string(bytes));
        if (tag == kResult && bytes.size() == sizeof(ResultRecord)) {
            ResultRecord result;
            std::memcpy(&result, bytes.data(), sizeof result);
            AddRunProblems(result.problems);
            written_ += result.written;
        }
    }
    if (!entry.workerEnded) return;
    // The worker ended by a fault (whose report is in its raw output) or a signal: the run ends
    // here as a plain run would have ended on this sheet, without a summary.
    WriteOut(stderr, entry.raw);
    StopWorkers();
    if (WIFSIGNALED(entry.status)) {
        const int signal = WTERMSIG(entry.status);
        ::signal(signal, SIG_DFL);
        raise(signal);
        _exit(128 + signal);
    }
    _exit(WIFEXITED(entry.status) ? WEXITSTATUS(entry.status) : kUnreportedStatus);
}

void SheetQueue::StopWorkers() {
    // An idle worker ends on its channel's end; one drawing a sheet is told to stop.
    for (Worker& worker : pool_) {
        if (worker.pid <= 0) continue;
        if (worker.sheet >= 0) kill(worker.pid, SIGTERM);
        CloseIfOpen(worker.channel);
    }
    for (Worker& worker : pool_) {
        if (worker.pid <= 0) continue;
        while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        ForgetWorker(worker.pid);
        worker.pid = -1;
        CloseIfOpen(worker.raw);
    }
}

}  // namespace glyphgrid
