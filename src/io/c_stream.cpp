// TCStream: a stream over a buffered C run-time file.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "io/filesystem.h"
#include "io/stream.h"

namespace glyphgrid {

namespace {

// Positions are 32-bit; a file past 2 GiB saturates instead of overflowing.
int32_t ClampToInt32(int64_t n) {
    return static_cast<int32_t>(std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

Text WithSlashes(const Text& path) {
    std::u16string units = path.Units();
    std::replace(units.begin(), units.end(), u'\\', u'/');
    return Text(std::move(units));
}

}  // namespace

TCStream::~TCStream() {
    TCStream::Close();
}

void TCStream::Attach(std::FILE* file, int32_t mode) {
    _cstream = file;
    _pos = ClampToInt32(std::ftell(file));
    std::fseek(file, 0, SEEK_END);
    _size = ClampToInt32(std::ftell(file));
    std::fseek(file, _pos, SEEK_SET);
    _mode = mode;
}

void TCStream::CloseFile() {
    if (!_cstream) return;
    // With a buffered file the last bytes reach the system only here, so a full disk or a
    // quota shows up at this point; it counts as a failed write.
    if (std::fflush(_cstream) != 0) Fail();
    if (std::fclose(_cstream) != 0) Fail();
    _cstream = nullptr;
    _pos = 0;
    _size = 0;
}

void TCStream::Fail() {
    if (!_failed) _error = errno;
    _failed = true;
}

int32_t TCStream::Seek(int32_t pos) {
    if (!_cstream) return _pos;
    std::fseek(_cstream, pos, SEEK_SET);
    _pos = ClampToInt32(std::ftell(_cstream));
    return _pos;
}

int32_t TCStream::Read(void* buffer, int32_t count) {
    if (!_cstream || count <= 0) return 0;
    const auto n =
        static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), _cstream));
    _pos = ClampToInt32(static_cast<int64_t>(_pos) + n);
    return n;
}

int32_t TCStream::Write(const void* buffer, int32_t count) {
    // After a failed write the file already lacks bytes; writing on would only hide the gap.
    if (!_cstream || _failed || count <= 0) return 0;
    const auto n =
        static_cast<int32_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), _cstream));
    if (n < count) Fail();
    _pos = ClampToInt32(static_cast<int64_t>(_pos) + n);
    if (_pos > _size) _size = _pos;
    return n;
}

int32_t TCStream::Flush() {
    if (!_cstream) return 0;
    if (std::fflush(_cstream) != 0) {
        Fail();
        return -1;
    }
    return _failed ? -1 : 0;
}

int32_t TCStream::Close() {
    CloseFile();
    return 0;
}

std::shared_ptr<TCStream> TCStream::OpenFile(const Text& path, int32_t readable,
                                             int32_t writeable) {
    const char* mode = "rb";
    int32_t mode_bits = MODE_READ;
    if (readable && writeable) {
        mode = "r+b";
        mode_bits = MODE_READ | MODE_WRITE;
    } else if (writeable) {
        mode = "wb";
        mode_bits = MODE_WRITE;
    }
    std::FILE* file = std::fopen(TextToSystemPath(WithSlashes(path)).c_str(), mode);
    if (!file) return nullptr;
    // Folders open for reading on Linux but deliver no bytes; treat them as unopenable, as
    // the C run-time does on other systems, so a folder is never mistaken for an empty file.
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return CreateWithCStream(file, mode_bits);
}

std::shared_ptr<TCStream> TCStream::CreateWithCStream(std::FILE* file, int32_t mode) {
    auto stream = std::make_shared<TCStream>();
    stream->Attach(file, mode);
    return stream;
}

}  // namespace glyphgrid
