#include "io/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include "io/filesystem.h"

namespace glyphgrid {

namespace {

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// The path as the system names it: a "\" is a separator here too.
std::string SystemPathOf(const Text& path) {
    std::u16string units = path.Units();
    std::replace(units.begin(), units.end(), u'\\', u'/');
    return TextToSystemPath(Text(std::move(units)));
}

// Opens path into fd when it is a regular file of at most limit bytes, with its reported size;
// otherwise says why not (errno set when it cannot be opened).
RegularFileResult OpenChecked(const Text& path, uint64_t limit, FileDescriptor& fd,
                              uint64_t& size) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type is checked right after.
    fd.Reset(open(SystemPathOf(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) return RegularFileResult::CannotOpen;
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0) return RegularFileResult::CannotOpen;
    if (!S_ISREG(info.st_mode)) return RegularFileResult::NotRegular;
    size = static_cast<uint64_t>(info.st_size);
    if (size > limit) return RegularFileResult::TooLarge;
    return RegularFileResult::Ok;
}

}  // namespace

RegularFileResult RegularFile::Open(const Text& path, uint64_t limit,
                                    std::unique_ptr<RegularFile>& file) {
    file.reset();
    FileDescriptor fd(-1);
    uint64_t size = 0;
    const RegularFileResult opened = OpenChecked(path, limit, fd, size);
    if (opened == RegularFileResult::Ok) file.reset(new RegularFile(fd.Release(), size));
    return opened;
}

RegularFile::~RegularFile() {
    close(fd_);
}

size_t RegularFile::ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const {
    size_t filled = 0;
    while (filled < count) {
        const ssize_t got =
            pread(fd_, buffer + filled, count - filled, static_cast<off_t>(offset + filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    return filled;
}

RegularFileResult ReadRegularFile(const Text& path, uint64_t limit, std::vector<uint8_t>& bytes) {
    bytes.clear();
    FileDescriptor fd(-1);
    uint64_t size = 0;
    const RegularFileResult opened = OpenChecked(path, limit, fd, size);
    if (opened != RegularFileResult::Ok) return opened;
    // The reported size is only where reading starts: files of /proc report 0 and a file may
    // grow meanwhile, so the buffer grows until end of file or one byte beyond the limit.
    constexpr uint64_t kFirstRead = 4096;
    const uint64_t cap = limit + 1;
    size_t filled = 0;
    try {
        bytes.resize(static_cast<size_t>(std::min(std::max(size + 1, kFirstRead), cap)));
        for (;;) {
            if (filled == bytes.size()) {
                if (filled >= cap) break;
                bytes.resize(static_cast<size_t>(std::min<uint64_t>(uint64_t{filled} * 2, cap)));
            }
            const ssize_t got = read(fd.Get(), bytes.data() + filled, bytes.size() - filled);
            if (got < 0) {
                if (errno == EINTR) continue;
                bytes.clear();
                return RegularFileResult::ReadError;
            }
            if (got == 0) break;
            filled += static_cast<size_t>(got);
        }
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return RegularFileResult::ReadError;
    }
    if (filled > limit) {
        bytes.clear();
        return RegularFileResult::TooLarge;
    }
    bytes.resize(filled);
    return RegularFileResult::Ok;
}

}  // namespace glyphgrid
