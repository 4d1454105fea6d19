// Byte streams: the TIO / TStream class tree, file streams, the url opener and 8-bit text
// lines ending in CR LF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "text/text.h"

namespace glyphgrid {

/// Base of the stream exceptions; what() is the exception's text.
class TStreamException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    /// The exception's text.
    Text ToString() const { return Text(what()); }
};

/// A byte-exact read that got no bytes: "Error reading from stream".
class TStreamReadException : public TStreamException {
public:
    TStreamReadException() : TStreamException("Error reading from stream") {}
};

/// A byte-exact write that wrote nothing: "Error writing to stream".
class TStreamWriteException : public TStreamException {
public:
    TStreamWriteException() : TStreamException("Error writing to stream") {}
};

/// The root of the stream tree: position, size, end test and raw transfers.
class TIO {
public:
    virtual ~TIO() = default;
    /// 1 when Pos() equals Size(), else 0.
    virtual int32_t Eof();
    virtual int32_t Pos() { return -1; }
    virtual int32_t Size() { return 0; }
    virtual int32_t Seek(int32_t /*pos*/) { return -1; }
    virtual int32_t Flush() { return 0; }
    virtual int32_t Close() { return 0; }
    /// Reads up to count bytes; returns how many were read.
    virtual int32_t Read(void* buffer, int32_t count);
    /// Writes up to count bytes; returns how many were written.
    virtual int32_t Write(const void* buffer, int32_t count);
};

/// A stream with byte-exact transfers and 8-bit text lines.
class TStream : public TIO {
public:
    /// Reads exactly count bytes or raises TStreamReadException.
    virtual int32_t ReadBytes(void* buffer, int32_t count);
    /// Writes exactly count bytes or raises TStreamWriteException.
    virtual int32_t WriteBytes(const void* buffer, int32_t count);
    /// Reads a line of bytes as Latin-1 code units, up to LF, NUL or the end; CR dropped.
    virtual Text ReadLine();
    /// Writes the low byte of every code unit, then CR LF; 1 when all of it was written.
    virtual int32_t WriteLine(const Text& line);
};

/// A buffered C run-time file.
class TCStream : public TStream {
public:
    static constexpr int32_t MODE_READ = 1;
    static constexpr int32_t MODE_WRITE = 2;

    int32_t _pos = 0;
    int32_t _size = 0;
    std::FILE* _cstream = nullptr;
    int32_t _mode = 0;

    ~TCStream() override;
    int32_t Pos() override { return _pos; }
    int32_t Size() override { return _size; }
    int32_t Seek(int32_t pos) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Flush() override;
    int32_t Close() override;

    /// Opens a file ("r+b", "wb" or "rb" by the flags); null when it cannot be opened.
    static std::shared_ptr<TCStream> OpenFile(const Text& path, int32_t readable,
                                              int32_t writeable);
    /// Wraps an open file.
    static std::shared_ptr<TCStream> CreateWithCStream(std::FILE* file, int32_t mode);
};

/// Opens a url (a path, or protocol "::" path) as a stream; null when it cannot be opened.
std::shared_ptr<TStream> OpenUrlStream(const Text& url, int32_t readable, int32_t writeable);
/// Wraps an existing stream (closing the wrapper leaves the stream open).
std::shared_ptr<TStream> OpenUrlStream(const std::shared_ptr<TStream>& stream, int32_t readable,
                                       int32_t writeable);
/// Opens a url for reading, falling back to a memory copy for streams without a position.
std::shared_ptr<TStream> OpenReadStream(const Text& url);
/// Opens a url for writing, creating or truncating a file.
std::shared_ptr<TStream> OpenWriteStream(const Text& url);
/// The whole content of a url; raises TStreamReadException when it cannot be opened.
std::vector<uint8_t> LoadBytes(const Text& url);

/// A write stream onto a temporary file in the folder of its target path. Commit() renames it
/// over the target only once everything was written, flushed and closed; a stream released or
/// closed without a successful Commit() removes the temporary file, so the target is never
/// left half-written and an earlier file there stays intact.
class TSafeFileStream : public TCStream {
public:
    ~TSafeFileStream() override;
    /// Creates the temporary file; null when it cannot be created (for example, no folder).
    static std::shared_ptr<TSafeFileStream> Create(const Text& path);
    /// Flushes and closes the temporary file, checking both, then renames it over the target.
    /// A write error surfacing at flush or close raises TStreamWriteException; a failed rename
    /// returns false. The temporary file is gone afterwards either way.
    bool Commit();
    /// Closes and removes the temporary file unless committed.
    int32_t Close() override;
};

}  // namespace glyphgrid
