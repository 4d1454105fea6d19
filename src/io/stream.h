// Byte streams: the TIO / TStream class tree, file streams, the url opener and 8-bit text
// lines ending in CR LF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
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
    /// The byte position; -1 for a stream without one.
    virtual int32_t Pos() { return -1; }
    /// The length in bytes.
    virtual int32_t Size() { return 0; }
    /// Moves to a byte position and returns the new one; -1 when the stream cannot seek.
    virtual int32_t Seek(int32_t /*pos*/) { return -1; }
    /// Pushes buffered bytes out; 0 on success.
    virtual int32_t Flush() { return 0; }
    /// Ends the stream's use of its resource; returns 0.
    virtual int32_t Close() { return 0; }
    /// Reads up to count bytes; returns how many were read. The base raises "Stream is not
    /// readable".
    virtual int32_t Read(void* buffer, int32_t count);
    /// Writes up to count bytes; returns how many were written. The base raises "Stream is not
    /// writeable".
    virtual int32_t Write(const void* buffer, int32_t count);
};

/// A stream with byte-exact transfers and 8-bit text lines.
class TStream : public TIO {
  public:
    /// Reads exactly count bytes or raises TStreamReadException.
    virtual int32_t ReadBytes(void* buffer, int32_t count);
    /// Writes exactly count bytes or raises TStreamWriteException.
    virtual int32_t WriteBytes(const void* buffer, int32_t count);
    /// Reads and discards exactly count bytes or raises TStreamReadException.
    virtual int32_t SkipBytes(int32_t count);
    /// One byte, 0 to 255.
    virtual int32_t ReadByte();
    /// Writes the low 8 bits of n.
    virtual void WriteByte(int32_t n);
    /// Two bytes, little-endian, 0 to 65535.
    virtual int32_t ReadShort();
    /// Writes the low 16 bits of n, little-endian.
    virtual void WriteShort(int32_t n);
    /// Four bytes, little-endian.
    virtual int32_t ReadInt();
    /// Writes n in four bytes, little-endian.
    virtual void WriteInt(int32_t n);
    /// Eight bytes, little-endian.
    virtual int64_t ReadLong();
    /// Writes n in eight bytes, little-endian.
    virtual void WriteLong(int64_t n);
    /// An IEEE single in four bytes, little-endian.
    virtual float ReadFloat();
    /// Writes an IEEE single in four bytes, little-endian.
    virtual void WriteFloat(float n);
    /// An IEEE double in eight bytes, little-endian.
    virtual double ReadDouble();
    /// Writes an IEEE double in eight bytes, little-endian.
    virtual void WriteDouble(double n);
    /// Reads a line of bytes as Latin-1 code units, up to LF, NUL or the end; CR dropped.
    virtual Text ReadLine();
    /// Writes the low byte of every code unit, then CR LF; 1 when all of it was written.
    virtual int32_t WriteLine(const Text& line);
    /// Reads exactly length bytes as Latin-1 code units or raises TStreamReadException.
    virtual Text ReadString(int32_t length);
    /// Writes the low byte of every code unit, without terminator, or raises
    /// TStreamWriteException.
    virtual void WriteString(const Text& text);
};

/// A stream that forwards every operation to the stream it wraps.
class TStreamWrapper : public TStream {
  public:
    std::shared_ptr<TStream> _stream;  ///< the wrapped stream; null once detached

    ~TStreamWrapper() override;
    /// Replaces the wrapped stream (none detaches it).
    void SetStream(std::shared_ptr<TStream> stream) { _stream = std::move(stream); }

    int32_t Eof() override;
    int32_t Pos() override;
    int32_t Size() override;
    int32_t Seek(int32_t pos) override;
    int32_t Flush() override;
    int32_t Close() override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t ReadBytes(void* buffer, int32_t count) override;
    int32_t WriteBytes(const void* buffer, int32_t count) override;
    int32_t SkipBytes(int32_t count) override;
    int32_t ReadByte() override;
    void WriteByte(int32_t n) override;
    int32_t ReadShort() override;
    void WriteShort(int32_t n) override;
    int32_t ReadInt() override;
    void WriteInt(int32_t n) override;
    float ReadFloat() override;
    void WriteFloat(float n) override;
    double ReadDouble() override;
    void WriteDouble(double n) override;
    Text ReadLine() override;
    int32_t WriteLine(const Text& line) override;
    Text ReadString(int32_t length) override;
    void WriteString(const Text& text) override;
};

/// A wrapper over a stream someone else owns: closing it only detaches it.
class TStreamStream : public TStreamWrapper {
  public:
    ~TStreamStream() override;
    /// Detaches from the wrapped stream without closing it; returns 0.
    int32_t Close() override;
    /// A wrapper over stream.
    static std::shared_ptr<TStreamStream> Create(std::shared_ptr<TStream> stream);
};

/// A stream over a block of memory; writes past the end grow the block.
class TMemoryStream : public TStream {
  public:
    std::vector<uint8_t> _data;  ///< the bytes
    int32_t _pos = 0;            ///< current byte position

    int32_t Pos() override { return _pos; }
    int32_t Size() override { return static_cast<int32_t>(_data.size()); }
    int32_t Seek(int32_t pos) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;

    /// A stream positioned at the start of data.
    static std::shared_ptr<TMemoryStream> Create(std::vector<uint8_t> data);
};

/// A buffered C run-time file.
class TCStream : public TStream {
  public:
    static constexpr int32_t MODE_READ = 1;   ///< opened for reading
    static constexpr int32_t MODE_WRITE = 2;  ///< opened for writing

    int32_t _pos = 0;               ///< current byte position, kept by the stream itself
    int32_t _size = 0;              ///< length: measured at open, raised by writes past it
    std::FILE* _cstream = nullptr;  ///< the open file; null once closed
    int32_t _mode = 0;              ///< MODE_READ, MODE_WRITE or both

    ~TCStream() override;
    /// True once a write, flush or close of this file failed; the file is incomplete then.
    bool Failed() const { return _failed; }
    /// The system's reason (errno) for the first failed write, flush or close; 0 when none
    /// failed or no reason was given.
    int Error() const { return _error; }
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

  protected:
    /// Takes over an open file: position, size and mode.
    void Attach(std::FILE* file, int32_t mode);
    /// Flushes and closes the file, recording a failure of either; the fields become 0.
    void CloseFile();
    /// Records a failed write, flush or close, and its errno when it is the first.
    void Fail();

    bool _failed = false;
    int _error = 0;
};

/// One link of the chain of stream factories that answer urls of the form protocol "::" path.
/// A factory links itself at the head of the chain when it is made, so the newest is asked
/// first, and unlinks itself when it is destroyed.
class TStreamFactory {
  public:
    TStreamFactory* _succ = nullptr;  ///< the next (older) factory of the chain

    TStreamFactory();
    TStreamFactory(const TStreamFactory&) = delete;
    TStreamFactory& operator=(const TStreamFactory&) = delete;
    virtual ~TStreamFactory();
    /// A stream for the url when this factory serves the protocol, else null.
    virtual std::shared_ptr<TStream> CreateStream(const Text& url, const Text& protocol,
                                                  const Text& path, int32_t readable,
                                                  int32_t writeable) = 0;
    /// The newest factory, or null when none is registered.
    static TStreamFactory* Head();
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
/// Wraps a stream for reading, with the memory fallback for streams without a position.
std::shared_ptr<TStream> OpenReadStream(const std::shared_ptr<TStream>& stream);
/// Wraps a stream for writing, with the memory fallback for streams without a position.
std::shared_ptr<TStream> OpenWriteStream(const std::shared_ptr<TStream>& stream);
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
    /// Flushes and closes the temporary file once its content is complete, recording a failure
    /// of either for Commit, which then only renames it: a sheet of many files keeps none of
    /// them open while it waits to put them all in place. True when every byte written so far
    /// reached the file; otherwise Error() tells why.
    bool Finish();
    /// Why a rename cannot put the file in place, known before any rename is tried: EISDIR for
    /// a folder in the target's place, ENAMETOOLONG for a name longer than its folder allows;
    /// 0 when nothing stands in the way.
    int ReplaceProblem() const;
    /// Flushes and closes the temporary file, checking both, then renames it over the target.
    /// A write error surfacing at flush or close raises TStreamWriteException; a failed rename
    /// returns false. The temporary file is gone afterwards either way.
    bool Commit();
    /// Closes and removes the temporary file unless committed.
    int32_t Close() override;

  private:
    std::string _target;     // system path of the file to replace
    std::string _temporary;  // system path of the file being written; empty once gone
    int _slot = -1;          // its entry in the table of files to remove on a signal
};

}  // namespace glyphgrid
