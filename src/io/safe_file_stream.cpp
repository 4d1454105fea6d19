// TSafeFileStream: output files are written under a temporary name beside the target and
// renamed over it only when complete, so a failed write never leaves a partial file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "io/filesystem.h"
#include "io/stream.h"

namespace glyphgrid {

namespace {

// The permissions a plain fopen would have given the file: those of the file being replaced,
// or the usual 0666 less the process's umask for a new one.
mode_t TargetMode(const std::string& target) {
    struct stat info {};
    if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

TSafeFileStream::~TSafeFileStream() {
    TSafeFileStream::Close();
}

std::shared_ptr<TSafeFileStream> TSafeFileStream::Create(const Text& path) {
    std::u16string units = path.Units();
    std::replace(units.begin(), units.end(), u'\\', u'/');
    const std::string target = TextToSystemPath(Text(std::move(units)));
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) return nullptr;

    // The temporary file lives in the target's folder so that the final rename stays on one
    // file system. Its name is cut short enough to fit the 255-byte limit of a name.
    std::string pattern = folder + "." + name.substr(0, 200) + ".XXXXXX.tmp";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), 4);
    if (fd < 0) return nullptr;
    const std::string temporary(buffer.data());
    fchmod(fd, TargetMode(target));
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(temporary.c_str());
        return nullptr;
    }
    auto stream = std::make_shared<TSafeFileStream>();
    stream->Attach(file, MODE_WRITE);
    stream->_target = target;
    stream->_temporary = temporary;
    return stream;
}

void TSafeFileStream::Finish() {
    CloseFile();
}

bool TSafeFileStream::Commit() {
    if (_temporary.empty()) return false;
    CloseFile();
    const std::string temporary = std::move(_temporary);
    _temporary.clear();
    if (_failed) {
        unlink(temporary.c_str());
        throw TStreamWriteException();
    }
    if (std::rename(temporary.c_str(), _target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

int32_t TSafeFileStream::Close() {
    if (_cstream) {
        // The content is being abandoned, so there is nothing to flush.
        std::fclose(_cstream);
        _cstream = nullptr;
        _pos = 0;
        _size = 0;
    }
    if (!_temporary.empty()) {
        unlink(_temporary.c_str());
        _temporary.clear();
    }
    return 0;
}

}  // namespace glyphgrid
