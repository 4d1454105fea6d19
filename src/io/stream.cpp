/*
 * Implements the stream tree: the defaults of TIO, and on top of TStream's virtual Read and Write
 * the byte-exact transfers, little-endian numbers and Latin-1 lines. It also holds the forwarding
 * wrappers, the memory stream, the factory chain and the url openers. Every typed read or write
 * goes through ReadBytes or WriteBytes, so a subclass gets all of them from Read, Write and the
 * position methods. A url without "::" opens as a C file; any other url is offered to the
 * factories from newest to oldest. The read and write openers then copy a stream without a
 * position into memory.
 */
#include "io/stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace glyphgrid {

namespace {

// Newest registered factory; null while none exists. The TStreamFactory constructor and destructor
// are the only code that changes it.
TStreamFactory* g_factory_head = nullptr;

// Reads whatever a stream still holds, growing the buffer by half each time it fills, then
// closes the stream. A Read that delivers nothing also ends the loop: a stream without a
// position never reports its end through Eof, and a file that shrank after it was opened
// never reaches its measured size, so waiting for Eof alone could spin for ever.
std::vector<uint8_t> ReadAll(TStream& stream) {
    // Starts at 1024 bytes and grows by half when full, so the capacity runs 1024, 1536, 2304 and
    // so on.
    std::vector<uint8_t> bytes(1024);
    size_t count = 0;
    while (!stream.Eof()) {
        if (count == bytes.size()) bytes.resize(bytes.size() * 3 / 2);
        // Read takes an int32_t count, so one request asks for at most INT32_MAX bytes, however
        // large the buffer has grown.
        const size_t room = std::min<size_t>(
            bytes.size() - count, static_cast<size_t>(std::numeric_limits<int32_t>::max()));
        const int32_t n = stream.Read(bytes.data() + count, static_cast<int32_t>(room));
        if (n <= 0) break;
        count += static_cast<size_t>(n);
    }
    stream.Close();
    // Trims the unread tail of the last growth step, so the vector holds exactly the bytes
    // delivered.
    bytes.resize(count);
    return bytes;
}

// Streams that report no position are copied into memory, so callers can rely on Pos, Size
// and Eof.
std::shared_ptr<TStream> WithMemoryFallback(std::shared_ptr<TStream> stream) {
    // A null stream and a stream that reports a position are returned unchanged; only Pos() == -1
    // triggers the copy.
    if (!stream || stream->Pos() != -1) return stream;
    // ReadAll closes the original stream; the copy starts at position 0 and has a real Size, so
    // its Eof works.
    return TMemoryStream::Create(ReadAll(*stream));
}

template <size_t N>
uint64_t ReadLittleEndian(TStream& stream) {
    uint8_t bytes[N];
    // Throws TStreamReadException on a short read, so the assembly below never sees missing bytes.
    stream.ReadBytes(bytes, N);
    uint64_t value = 0;
    // Starts from the last byte, so the first byte ends up lowest: bytes {0x34, 0x12} give 0x12,
    // then 0x1234.
    for (size_t i = N; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

template <size_t N>
void WriteLittleEndian(TStream& stream, uint64_t value) {
    uint8_t bytes[N];
    // Lowest byte first, the inverse of ReadLittleEndian: 0x1234 with N = 2 writes 0x34, then
    // 0x12.
    for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    stream.WriteBytes(bytes, N);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TIO

int32_t TIO::Eof() {
    // With the base Pos of -1 and Size of 0 this is 0, so a stream without a position never
    // reports its end here.
    return Pos() == Size() ? 1 : 0;
}

int32_t TIO::Read(void* /*buffer*/, int32_t /*count*/) {
    throw std::runtime_error("Stream is not readable");
}

int32_t TIO::Write(const void* /*buffer*/, int32_t /*count*/) {
    throw std::runtime_error("Stream is not writeable");
}

// ---------------------------------------------------------------------------------------------
// TStream

int32_t TStream::ReadBytes(void* buffer, int32_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    // Read may deliver fewer bytes than asked, so the loop asks again for the rest; a count of 0
    // or less reads nothing and returns count.
    while (done < count) {
        const int32_t n = Read(bytes + done, count - done);
        // A Read that delivers nothing ends the loop with an exception instead of spinning; bytes
        // already copied stay in the buffer.
        if (n <= 0) throw TStreamReadException();
        done += n;
    }
    return count;
}

int32_t TStream::WriteBytes(const void* buffer, int32_t count) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const int32_t n = Write(bytes + done, count - done);
        if (n <= 0) throw TStreamWriteException();
        done += n;
    }
    return count;
}

int32_t TStream::SkipBytes(int32_t count) {
    uint8_t scratch[4096];
    int32_t left = count;
    while (left > 0) {
        // Discards in chunks of the scratch buffer: 10000 bytes go as 4096, 4096 and 1808.
        const int32_t n = std::min<int32_t>(left, sizeof scratch);
        ReadBytes(scratch, n);
        left -= n;
    }
    return count;
}

int32_t TStream::ReadByte() {
    // The byte and short readers are not sign-extended: 0xFF reads as 255 and 0xFFFF as 65535.
    return static_cast<int32_t>(ReadLittleEndian<1>(*this));
}
void TStream::WriteByte(int32_t n) {
    // Only the low N bytes of n are written, so WriteByte(-1) writes 0xFF and WriteByte(256)
    // writes 0x00.
    WriteLittleEndian<1>(*this, static_cast<uint32_t>(n));
}
int32_t TStream::ReadShort() {
    return static_cast<int32_t>(ReadLittleEndian<2>(*this));
}
void TStream::WriteShort(int32_t n) {
    WriteLittleEndian<2>(*this, static_cast<uint32_t>(n));
}
int32_t TStream::ReadInt() {
    // Going through uint32_t turns the top bit into the sign: 0xFFFFFFFF reads as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian<4>(*this)));
}
void TStream::WriteInt(int32_t n) {
    WriteLittleEndian<4>(*this, static_cast<uint32_t>(n));
}
int64_t TStream::ReadLong() {
    return static_cast<int64_t>(ReadLittleEndian<8>(*this));
}
void TStream::WriteLong(int64_t n) {
    WriteLittleEndian<8>(*this, static_cast<uint64_t>(n));
}
float TStream::ReadFloat() {
    // bit_cast reinterprets the four bytes as the float's bit pattern; no numeric conversion takes
    // place.
    return std::bit_cast<float>(static_cast<uint32_t>(ReadLittleEndian<4>(*this)));
}
void TStream::WriteFloat(float n) {
    WriteLittleEndian<4>(*this, std::bit_cast<uint32_t>(n));
}
double TStream::ReadDouble() {
    return std::bit_cast<double>(ReadLittleEndian<8>(*this));
}
void TStream::WriteDouble(double n) {
    WriteLittleEndian<8>(*this, std::bit_cast<uint64_t>(n));
}

Text TStream::ReadLine() {
    std::string bytes;
    bytes.reserve(1024);
    for (;;) {
        uint8_t byte = 0;
        // Uses Read rather than ReadBytes, so running out of bytes ends the line instead of
        // throwing; at the end of the stream this returns an empty text, the same as an empty
        // line.
        if (Read(&byte, 1) != 1) break;
        if (byte == 0 || byte == 10) break;
        // A CR is dropped wherever it appears in the line, not only before the LF.
        if (byte == 13) continue;
        bytes.push_back(static_cast<char>(byte));
    }
    return Text::FromLatin1(bytes);
}

int32_t TStream::WriteLine(const Text& line) {
    const std::string bytes = line.ToLatin1();
    const auto length = static_cast<int32_t>(bytes.size());
    // A short write returns 0 at once without retrying; an empty line writes only CR LF.
    if (length > 0 && Write(bytes.data(), length) < length) return 0;
    static const char kLineEnd[2] = {13, 10};
    if (Write(kLineEnd, 2) != 2) return 0;
    // A buffered file accepts the bytes long before they reach the disk; flushing here lets
    // a full disk show up as a failed line instead of going unnoticed.
    return Flush() == 0 ? 1 : 0;
}

Text TStream::ReadString(int32_t length) {
    // A length of zero or less returns an empty text without touching the stream.
    if (length <= 0) return Text();
    std::string bytes(static_cast<size_t>(length), '\0');
    ReadBytes(bytes.data(), length);
    return Text::FromLatin1(bytes);
}

void TStream::WriteString(const Text& text) {
    const std::string bytes = text.ToLatin1();
    if (!bytes.empty()) WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// ---------------------------------------------------------------------------------------------
// TStreamWrapper and TStreamStream. A wrapper whose stream was detached behaves like a bare
// stream rather than dereferencing nothing.

TStreamWrapper::~TStreamWrapper() {
    try {
        // The qualified call forwards Close to the wrapped stream. For a TStreamStream, its own
        // destructor has already cleared _stream, so this reaches only the base Close, which
        // returns 0.
        TStreamWrapper::Close();
    } catch (...) {
        // A destructor must not throw; the wrapped stream's own destructor closes it anyway.
    }
}

int32_t TStreamWrapper::Eof() {
    // Each forwarder falls back to the TStream behaviour when detached: Eof gives 0, Pos -1, and
    // Read or Write throws.
    return _stream ? _stream->Eof() : TStream::Eof();
}
int32_t TStreamWrapper::Pos() {
    return _stream ? _stream->Pos() : TStream::Pos();
}
int32_t TStreamWrapper::Size() {
    return _stream ? _stream->Size() : TStream::Size();
}
int32_t TStreamWrapper::Seek(int32_t pos) {
    return _stream ? _stream->Seek(pos) : TStream::Seek(pos);
}
int32_t TStreamWrapper::Flush() {
    return _stream ? _stream->Flush() : TStream::Flush();
}
int32_t TStreamWrapper::Close() {
    return _stream ? _stream->Close() : TStream::Close();
}
int32_t TStreamWrapper::Read(void* buffer, int32_t count) {
    return _stream ? _stream->Read(buffer, count) : TStream::Read(buffer, count);
}
int32_t TStreamWrapper::Write(const void* buffer, int32_t count) {
    return _stream ? _stream->Write(buffer, count) : TStream::Write(buffer, count);
}
int32_t TStreamWrapper::ReadBytes(void* buffer, int32_t count) {
    return _stream ? _stream->ReadBytes(buffer, count) : TStream::ReadBytes(buffer, count);
}
int32_t TStreamWrapper::WriteBytes(const void* buffer, int32_t count) {
    return _stream ? _stream->WriteBytes(buffer, count) : TStream::WriteBytes(buffer, count);
}
int32_t TStreamWrapper::SkipBytes(int32_t count) {
    return _stream ? _stream->SkipBytes(count) : TStream::SkipBytes(count);
}
int32_t TStreamWrapper::ReadByte() {
    return _stream ? _stream->ReadByte() : TStream::ReadByte();
}
void TStreamWrapper::WriteByte(int32_t n) {
    // Both branches of the conditional are void calls; it only picks the target.
    _stream ? _stream->WriteByte(n) : TStream::WriteByte(n);
}
int32_t TStreamWrapper::ReadShort() {
    return _stream ? _stream->ReadShort() : TStream::ReadShort();
}
void TStreamWrapper::WriteShort(int32_t n) {
    _stream ? _stream->WriteShort(n) : TStream::WriteShort(n);
}
int32_t TStreamWrapper::ReadInt() {
    return _stream ? _stream->ReadInt() : TStream::ReadInt();
}
void TStreamWrapper::WriteInt(int32_t n) {
    _stream ? _stream->WriteInt(n) : TStream::WriteInt(n);
}
float TStreamWrapper::ReadFloat() {
    return _stream ? _stream->ReadFloat() : TStream::ReadFloat();
}
void TStreamWrapper::WriteFloat(float n) {
    _stream ? _stream->WriteFloat(n) : TStream::WriteFloat(n);
}
double TStreamWrapper::ReadDouble() {
    return _stream ? _stream->ReadDouble() : TStream::ReadDouble();
}
void TStreamWrapper::WriteDouble(double n) {
    _stream ? _stream->WriteDouble(n) : TStream::WriteDouble(n);
}
Text TStreamWrapper::ReadLine() {
    return _stream ? _stream->ReadLine() : TStream::ReadLine();
}
int32_t TStreamWrapper::WriteLine(const Text& line) {
    return _stream ? _stream->WriteLine(line) : TStream::WriteLine(line);
}
Text TStreamWrapper::ReadString(int32_t length) {
    return _stream ? _stream->ReadString(length) : TStream::ReadString(length);
}
void TStreamWrapper::WriteString(const Text& text) {
    _stream ? _stream->WriteString(text) : TStream::WriteString(text);
}

TStreamStream::~TStreamStream() {
    TStreamStream::Close();
}

int32_t TStreamStream::Close() {
    // Dropping the shared pointer detaches without calling the wrapped stream's Close; the stream
    // stays open for its other owners.
    _stream.reset();
    return 0;
}

std::shared_ptr<TStreamStream> TStreamStream::Create(std::shared_ptr<TStream> stream) {
    auto wrapper = std::make_shared<TStreamStream>();
    wrapper->SetStream(std::move(stream));
    return wrapper;
}

// ---------------------------------------------------------------------------------------------
// TMemoryStream

std::shared_ptr<TMemoryStream> TMemoryStream::Create(std::vector<uint8_t> data) {
    auto stream = std::make_shared<TMemoryStream>();
    stream->_data = std::move(data);
    return stream;
}

int32_t TMemoryStream::Seek(int32_t pos) {
    // Out-of-range positions are pinned to the ends: on 10 bytes, Seek(-5) gives 0 and Seek(50)
    // gives 10.
    _pos = std::clamp(pos, 0, Size());
    return _pos;
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    // The count is the bytes left, capped by the request and never negative: with size 10, _pos 8
    // and count 5, n is 2; a negative count reads 0.
    const int32_t n = std::clamp(Size() - _pos, 0, std::max(count, 0));
    if (n > 0) std::memcpy(buffer, _data.data() + _pos, static_cast<size_t>(n));
    _pos += n;
    return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    // Caps n so that _pos + n still fits an int32_t, which Pos and Size return.
    const int32_t n = std::min(count, std::numeric_limits<int32_t>::max() - _pos);
    const size_t end = static_cast<size_t>(_pos) + static_cast<size_t>(n);
    // A write past the current end grows the block to exactly the new end.
    if (end > _data.size()) _data.resize(end);
    std::memcpy(_data.data() + _pos, buffer, static_cast<size_t>(n));
    _pos += n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// TStreamFactory

TStreamFactory::TStreamFactory() : _succ(g_factory_head) {
    // Pushing at the head makes the newest factory the first one OpenUrlStream asks.
    g_factory_head = this;
}

TStreamFactory::~TStreamFactory() {
    // Walking a pointer to each link lets the head and inner links be unlinked by the same
    // assignment.
    for (TStreamFactory** link = &g_factory_head; *link; link = &(*link)->_succ) {
        if (*link == this) {
            *link = _succ;
            break;
        }
    }
}

TStreamFactory* TStreamFactory::Head() {
    return g_factory_head;
}

// ---------------------------------------------------------------------------------------------
// Openers

std::shared_ptr<TStream> OpenUrlStream(const Text& url, int32_t readable, int32_t writeable) {
    // Example: "zip::a/b.png" gives separator 4, protocol "zip" and path "a/b.png"; 0 means the
    // url holds no "::".
    const int32_t separator = FindText(url, "::", 1);
    // An empty url is not opened as a file; it goes to the factories with an empty protocol and
    // path.
    if (!url.Empty() && separator == 0) return TCStream::OpenFile(url, readable, writeable);
    Text protocol;
    Text path;
    if (separator > 0) {
        // The protocol is lowercased, so "ZIP::" and "zip::" reach a factory alike; the url itself
        // is passed on unchanged.
        protocol = LowerText(LeftText(url, separator - 1));
        path = MidText(url, separator + 2, -1);
    }
    // The first factory to return a non-null stream wins; older factories are not asked.
    for (TStreamFactory* factory = TStreamFactory::Head(); factory; factory = factory->_succ) {
        if (auto stream = factory->CreateStream(url, protocol, path, readable, writeable)) {
            return stream;
        }
    }
    return nullptr;
}

std::shared_ptr<TStream> OpenUrlStream(const std::shared_ptr<TStream>& stream, int32_t /*readable*/,
                                       int32_t /*writeable*/) {
    if (!stream) return nullptr;
    // The readable and writeable flags are not consulted; the wrapper forwards whatever the stream
    // supports.
    return TStreamStream::Create(stream);
}

std::shared_ptr<TStream> OpenReadStream(const Text& url) {
    return WithMemoryFallback(OpenUrlStream(url, 1, 0));
}

std::shared_ptr<TStream> OpenWriteStream(const Text& url) {
    return WithMemoryFallback(OpenUrlStream(url, 0, 1));
}

std::shared_ptr<TStream> OpenReadStream(const std::shared_ptr<TStream>& stream) {
    return WithMemoryFallback(OpenUrlStream(stream, 1, 0));
}

std::shared_ptr<TStream> OpenWriteStream(const std::shared_ptr<TStream>& stream) {
    return WithMemoryFallback(OpenUrlStream(stream, 0, 1));
}

std::vector<uint8_t> LoadBytes(const Text& url) {
    // No memory fallback here: ReadAll reads to the end and closes the stream either way.
    const std::shared_ptr<TStream> stream = OpenUrlStream(url, 1, 0);
    if (!stream) throw TStreamReadException();
    return ReadAll(*stream);
}

}  // namespace glyphgrid
