#include "io/temporary_files.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace glyphgrid {

namespace {

constexpr size_t kNameKept = 200;
constexpr const char* kEnding = ".tmp";
constexpr size_t kUniqueLength = 6;  // the XXXXXX mkstemps fills in

// The table a signal handler reads: a fixed array, so that the handler needs no allocation
// and no lock. A slot is free, being filled, ready (its path complete) or claimed by the
// handler, which then has the path to itself until the process ends.
enum SlotState : int { kFree = 0, kFilling = 1, kReady = 2, kClaimed = 3 };
constexpr int kSlots = 1024;
constexpr size_t kPathRoom = PATH_MAX;

struct Slot {
    std::atomic<int> state{kFree};
    char path[kPathRoom]{};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free state");

// constinit: the table is all zeros, so it lies in zero-filled memory that costs nothing until
// a slot is used; initialised at start-up it would touch every one of its 1,024 pages (4 MiB)
// before main, in every run, --version too.
constinit Slot g_slots[kSlots];
// Threads between creating a temporary file and entering it in the table.
std::atomic<int> g_creating{0};

bool EndsWith(const std::string& text, const char* ending) {
    const size_t n = std::strlen(ending);
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

bool IsAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True when no process of this id runs on this machine.
bool ProcessIsGone(long long pid) {
    if (pid <= 0 || pid > INT_MAX) return true;
    if (pid == getpid()) return false;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string TemporaryFileTemplate(const std::string& folder, const std::string& name) {
    return folder + "." + name.substr(0, kNameKept) + "." + std::to_string(getpid()) + ".XXXXXX" +
           kEnding;
}

bool IsStaleTemporaryFileName(const std::string& name) {
    // "." name "." pid "." XXXXXX ".tmp", read from the end.
    if (name.size() < 1 + 1 + 1 + 1 + 1 + kUniqueLength + 4 || name[0] != '.' ||
        !EndsWith(name, kEnding)) {
        return false;
    }
    size_t at = name.size() - 4;  // the "." of ".tmp"
    if (at < kUniqueLength + 1) return false;
    for (size_t i = at - kUniqueLength; i < at; ++i) {
        if (!IsAlphanumeric(name[i])) return false;
    }
    at -= kUniqueLength + 1;  // the "." before XXXXXX
    if (name[at] != '.') return false;
    size_t digits = at;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits == at || at - digits > 10 || digits < 2 || name[digits - 1] != '.') return false;
    const long long pid = std::stoll(name.substr(digits, at - digits));
    const std::string output = name.substr(1, digits - 2);
    const bool ours = output.size() == kNameKept || EndsWith(output, ".png") ||
                      EndsWith(output, ".fnt") || EndsWith(output, ".json") ||
                      EndsWith(output, " - Settings.txt");
    return ours && ProcessIsGone(pid);
}

int RemoveStaleTemporaryFiles(const std::string& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
    if (!listing) return 0;
    const std::string prefix = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
    int removed = 0;
    while (const dirent* entry = readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (!IsStaleTemporaryFileName(name)) continue;
        const std::string path = prefix + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

int CreateRegisteredTemporaryFile(std::string& path, int suffixLength, int& slot) {
    sigset_t interrupting, previous;
    sigemptyset(&interrupting);
    sigaddset(&interrupting, SIGINT);
    sigaddset(&interrupting, SIGTERM);
    sigaddset(&interrupting, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &interrupting, &previous);
    g_creating.fetch_add(1);
    const int fd = mkstemps(path.data(), suffixLength);
    const int error = errno;
    slot = fd >= 0 ? RegisterTemporaryFile(path) : -1;
    g_creating.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return fd;
}

int RegisterTemporaryFile(const std::string& path) {
    if (path.size() >= kPathRoom) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].state.store(kReady);
        return i;
    }
    return -1;
}

void UnregisterTemporaryFile(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    // A slot the signal handler claimed stays claimed: the process is ending.
    int expected = kReady;
    g_slots[slot].state.compare_exchange_strong(expected, kFree);
}

void RemoveRegisteredTemporaryFiles() {
    // A file being created on another thread is in the table once that thread's step ends; this
    // thread is never in the step itself, as the step blocks the signals.
    while (g_creating.load() > 0) {
    }
    for (Slot& slot : g_slots) {
        int expected = kReady;
        if (slot.state.compare_exchange_strong(expected, kClaimed)) unlink(slot.path);
    }
}

}  // namespace glyphgrid
