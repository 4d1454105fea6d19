// TSafeFileStream: output files are written under a temporary name beside the target and
// renamed over it only when complete, so a failed write never leaves a partial file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "io/filesystem.h"
#include "io/stream.h"
#include "io/temporary_files.h"

namespace glyphgrid {

namespace {

// The process's file mode creation mask, read without changing it (umask() can only be read by
// setting it, which would race with files other threads create meanwhile).
mode_t CurrentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The permissions of a new output: those of the regular file it replaces, without the
// set-user-id, set-group-id and sticky bits, or else the usual 0666 less the umask. A symbolic
// link in the target's place is replaced, not followed, so its target's mode says nothing.
mode_t TargetMode(const std::string& target) {
    struct stat info {};
    if (lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 0777;
    return 0666 & ~CurrentUmask();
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
    // file system. It is entered in the table of files an interrupting signal removes.
    std::string temporary = TemporaryFileTemplate(folder, name);
    int slot = -1;
    const int fd = CreateRegisteredTemporaryFile(temporary, 4, slot);
    if (fd < 0) return nullptr;
    fchmod(fd, TargetMode(target));
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        close(fd);
        unlink(temporary.c_str());
        UnregisterTemporaryFile(slot);
        errno = error;
        return nullptr;
    }
    auto stream = std::make_shared<TSafeFileStream>();
    stream->Attach(file, MODE_WRITE);
    stream->_target = target;
    stream->_temporary = temporary;
    stream->_slot = slot;
    return stream;
}

bool TSafeFileStream::Finish() {
    CloseFile();
    return !_failed;
}

int TSafeFileStream::ReplaceProblem() const {
    struct stat info {};
    if (lstat(_target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
    const size_t slash = _target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : _target.substr(0, slash + 1);
    const size_t nameLength =
        slash == std::string::npos ? _target.size() : _target.size() - slash - 1;
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameLength > static_cast<size_t>(limit > 0 ? limit : NAME_MAX)) return ENAMETOOLONG;
    return 0;
}

bool TSafeFileStream::Commit() {
    if (_temporary.empty()) return false;
    CloseFile();
    const std::string temporary = std::move(_temporary);
    _temporary.clear();
    const int slot = _slot;
    _slot = -1;
    if (_failed) {
        unlink(temporary.c_str());
        UnregisterTemporaryFile(slot);
        throw TStreamWriteException();
    }
    if (std::rename(temporary.c_str(), _target.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        UnregisterTemporaryFile(slot);
        errno = error;
        return false;
    }
    UnregisterTemporaryFile(slot);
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
        UnregisterTemporaryFile(_slot);
        _slot = -1;
    }
    return 0;
}

}  // namespace glyphgrid
