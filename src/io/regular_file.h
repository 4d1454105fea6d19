// Reading a whole file into memory, only when it is a regular file of bounded size. Special
// files (FIFOs, devices, sockets) would block the read or never end it, and a file changed
// while it is mapped can fault the process; a copy in memory read once can do neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "text/text.h"

namespace glyphgrid {

/// What ReadRegularFile found.
enum class RegularFileResult {
    Ok,          ///< the whole file is in the buffer
    CannotOpen,  ///< missing, or no permission to open it
    NotRegular,  ///< a folder, FIFO, device or socket: never read
    TooLarge,    ///< larger than the limit: not read
    ReadError,   ///< the read failed part way
};

/// Reads the plain file path (a system path as text, never a "protocol::path" address) into
/// bytes when it is a regular file of at most limit bytes. Opening does not wait for a FIFO's
/// writer. A file that grows past the limit while it is read counts as too large.
RegularFileResult ReadRegularFile(const Text& path, uint64_t limit, std::vector<uint8_t>& bytes);

/// A regular file of bounded size, open for reading the parts of it a reader asks for: for a
/// reader that needs a few of its bytes, not all of them.
class RegularFile {
  public:
    /// Opens the plain file path as ReadRegularFile does, with its checks (Ok, CannotOpen,
    /// NotRegular or TooLarge, errno saying why it cannot be opened), reading nothing.
    static RegularFileResult Open(const Text& path, uint64_t limit,
                                  std::unique_ptr<RegularFile>& file);

    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    /// The size the system reported when the file was opened (0 for files of /proc and the
    /// like, which have bytes all the same).
    uint64_t Size() const { return size_; }
    /// Reads up to count bytes from offset into buffer: how many were read, fewer at end of
    /// file, 0 after a failed read (errno says why).
    size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const;

  private:
    RegularFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    uint64_t size_;
};

}  // namespace glyphgrid
