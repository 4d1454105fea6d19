// Reading a whole file into memory, only when it is a regular file of bounded size. Special
// files (FIFOs, devices, sockets) would block the read or never end it, and a file changed
// while it is mapped can fault the process; a copy in memory read once can do neither.
#pragma once

#include <cstdint>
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

}  // namespace glyphgrid
