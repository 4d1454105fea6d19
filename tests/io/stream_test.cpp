/*
 * Tests the stream layer: opening files by path for reading and writing, ReadLine and WriteLine,
 * typed little-endian values on memory streams, bare TStream defaults, the wrapper OpenUrlStream
 * puts around a given stream, the in-memory fallback for streams without a position, and the
 * TStreamFactory chain that serves "protocol::" URLs. ReadLine ends a line at LF or NUL, drops CR
 * and maps each byte to one character. WriteLine writes each character's low byte followed by
 * CRLF. Failures show as null from the open functions, 0 from WriteLine, or TStreamReadException
 * and TStreamWriteException from the exact-count calls.
 */
#include "io/stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/filesystem.h"
#include "support/temp_folder.h"
#include "support/text_printer.h"

namespace glyphgrid {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Builds a Text from UTF-16 units, for characters that a narrow literal cannot express.
Text Units(std::u16string units) {
    return Text(std::move(units));
}
Text PathText(const std::string& path) {
    return SystemPathToText(path);
}

// A readable stream that reports no position, like a network or pipe stream would.
class PositionlessStream : public TStream {
  public:
    explicit PositionlessStream(std::string bytes) : bytes_(std::move(bytes)) {}
    // Copies at most count bytes from where the last read stopped and returns 0 once all are used.
    // Pos is left to TStream, which the bare-stream test shows reports -1.
    int32_t Read(void* buffer, int32_t count) override {
        const auto n = static_cast<int32_t>(std::min<size_t>(count, bytes_.size() - next_));
        std::copy_n(bytes_.data() + next_, n, static_cast<char*>(buffer));
        next_ += static_cast<size_t>(n);
        return n;
    }
    // Counts calls so a test can check whether the stream layer closed a stream it was handed.
    int32_t Close() override {
        ++closes;
        return 0;
    }
    int closes = 0;

  private:
    std::string bytes_;
    size_t next_ = 0;
};

// Input file bytes and the lines ReadLine must give for them, the last one read when Eof turns
// true.
struct ReadLineCase {
    const char* name;
    std::string bytes;
    std::vector<Text> lines;
};

void PrintTo(const ReadLineCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadLineTest : public ::testing::TestWithParam<ReadLineCase> {};

TEST_P(ReadLineTest, GivesTheLinesThenEof) {
    TempFolder folder;
    WriteFile(folder / "in.txt", GetParam().bytes);
    auto stream = OpenReadStream(PathText(folder / "in.txt"));
    ASSERT_TRUE(stream);
    std::vector<Text> lines;
    // do-while, so ReadLine runs once even on an empty file, which gives one empty line.
    do {
        lines.push_back(stream->ReadLine());
    } while (!stream->Eof());
    EXPECT_EQ(lines, GetParam().lines);
    EXPECT_EQ(stream->ReadLine(), Text()) << "reading at the end gives the empty text";
}

// "a\n\n" gives "a" and "" with no third line, because Eof is true after the second LF. An empty
// file gives one empty line, NUL ends a line like LF, an inner CR is dropped, byte 0xE9 becomes
// U+00E9, and a 5000-byte line comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadLineTest,
    ::testing::Values(ReadLineCase{"CrLf", "a\r\nb", {"a", "b"}},
                      ReadLineCase{"DoubleLf", "a\n\n", {"a", ""}}, ReadLineCase{"Empty", "", {""}},
                      ReadLineCase{"NulEndsLine", std::string("x\0y\n", 4), {"x", "y"}},
                      ReadLineCase{"InnerCrDropped", "a\rb\n", {"ab"}},
                      ReadLineCase{"HighByteIsLatin1", "\xE9\n", {Units(u"\u00E9")}},
                      ReadLineCase{"LastLineWithoutLf", "one\ntwo", {"one", "two"}},
                      ReadLineCase{"LongLine",
                                   std::string(5000, 'q') + "\n",
                                   {Text(std::string(5000, 'q').c_str())}}),
    [](const auto& info) { return info.param.name; });

TEST(StreamTest, EofOfEmptyFileIsImmediate) {
    TempFolder folder;
    WriteFile(folder / "empty", "");
    auto stream = OpenReadStream(PathText(folder / "empty"));
    ASSERT_TRUE(stream);
    // Eof is already 1 before any read when the file is empty.
    EXPECT_EQ(stream->Eof(), 1);
    EXPECT_EQ(stream->Size(), 0);
}

// A Text and the exact bytes WriteLine must put in the file for it.
struct WriteLineCase {
    const char* name;
    Text line;
    std::string bytes;
};

void PrintTo(const WriteLineCase& c, std::ostream* out) {
    *out << c.name;
}

class WriteLineTest : public ::testing::TestWithParam<WriteLineCase> {};

TEST_P(WriteLineTest, WritesLowBytesThenCrLf) {
    TempFolder folder;
    {
        // The stream lives only in this scope, so it is released before ReadFile checks the bytes.
        auto stream = OpenWriteStream(PathText(folder / "out.txt"));
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->WriteLine(GetParam().line), 1);
    }
    EXPECT_EQ(ReadFile(folder / "out.txt"), GetParam().bytes);
}

// U+0141 is written as its low byte 0x41, "A"; U+00E9 becomes byte 0xE9; a NUL character writes a
// zero byte; an empty line is only CRLF.
INSTANTIATE_TEST_SUITE_P(Lines, WriteLineTest,
                         ::testing::Values(WriteLineCase{"Ascii", "tiles", "tiles\r\n"},
                                           WriteLineCase{"Latin1", Units(u"\u00E9"), "\xE9\r\n"},
                                           WriteLineCase{"LowByteOnly", Units(u"\u0141"), "A\r\n"},
                                           WriteLineCase{"Empty", "", "\r\n"},
                                           WriteLineCase{"Nul", Units(std::u16string(1, 0)),
                                                         std::string("\0\r\n", 3)}),
                         [](const auto& info) { return info.param.name; });

TEST(StreamTest, WriteLineReportsAFullDevice) {
    // /dev/full accepts the buffered bytes and fails when they are flushed.
    auto stream = OpenWriteStream("/dev/full");
    if (!stream) GTEST_SKIP() << "/dev/full cannot be opened here";
    // A second failing line also gives 0, so every line written after the failure reports it.
    EXPECT_EQ(stream->WriteLine("lost"), 0);
    EXPECT_EQ(stream->WriteLine("lost too"), 0);
}

TEST(StreamTest, WriteBytesRaisesOnAFullDevice) {
    auto stream = OpenWriteStream("/dev/full");
    if (!stream) GTEST_SKIP() << "/dev/full cannot be opened here";
    // 64 KiB, unlike the 3 bytes of the next test, must make WriteBytes throw at once with the
    // fixed message, both as what() and as ToString().
    const std::vector<uint8_t> bytes(1 << 16, 7);
    try {
        stream->WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        FAIL() << "no exception";
    } catch (const TStreamWriteException& e) {
        EXPECT_STREQ(e.what(), "Error writing to stream");
        EXPECT_EQ(e.ToString(), Text("Error writing to stream"));
    }
}

TEST(StreamTest, FlushReportsABufferedWriteThatFailed) {
    auto file = TCStream::OpenFile("/dev/full", 0, 1);
    if (!file) GTEST_SKIP() << "/dev/full cannot be opened here";
    // Three bytes only fill the buffer, so the failure appears at Flush: it returns nonzero and
    // sets Failed. After that Write takes no more bytes, and Close still returns 0.
    EXPECT_EQ(file->WriteBytes("abc", 3), 3) << "small writes only fill the buffer";
    EXPECT_FALSE(file->Failed());
    EXPECT_NE(file->Flush(), 0);
    EXPECT_TRUE(file->Failed());
    EXPECT_EQ(file->Write("d", 1), 0) << "a stream that lost bytes takes no more";
    EXPECT_EQ(file->Close(), 0);
}

TEST(StreamTest, ReadBytesPastTheEndRaises) {
    TempFolder folder;
    WriteFile(folder / "short", "abc");
    auto stream = OpenReadStream(PathText(folder / "short"));
    ASSERT_TRUE(stream);
    char buffer[8] = {};
    try {
        // Only 3 of the 4 bytes exist; ReadBytes throws, but the 3 bytes it did read are already
        // in the buffer.
        stream->ReadBytes(buffer, 4);
        FAIL() << "no exception";
    } catch (const TStreamReadException& e) {
        EXPECT_STREQ(e.what(), "Error reading from stream");
    }
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(StreamTest, WriteBytesOnAReadOnlyFileRaises) {
    TempFolder folder;
    WriteFile(folder / "ro", "abc");
    auto stream = OpenReadStream(PathText(folder / "ro"));
    ASSERT_TRUE(stream);
    EXPECT_THROW(stream->WriteBytes("x", 1), TStreamWriteException);
}

TEST(StreamTest, OpenWriteStreamTruncates) {
    TempFolder folder;
    WriteFile(folder / "old", "previous content");
    auto stream = OpenWriteStream(PathText(folder / "old"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Size(), 0);
    stream->Close();
    EXPECT_EQ(ReadFile(folder / "old"), "");
}

TEST(StreamTest, OpenFailuresGiveNone) {
    TempFolder folder;
    EXPECT_FALSE(OpenReadStream(PathText(folder / "missing")));
    EXPECT_FALSE(OpenWriteStream(PathText(folder / "no/such/folder/file")));
    // An empty URL, a null stream, a protocol with no factory and a folder all give null.
    EXPECT_FALSE(OpenUrlStream(Text(), 1, 0));
    EXPECT_FALSE(OpenUrlStream(std::shared_ptr<TStream>(), 1, 0));
    EXPECT_FALSE(OpenReadStream("nobody::serves this")) << "no factory for the protocol";
    EXPECT_FALSE(OpenReadStream(PathText(folder.Path().string()))) << "a folder is not a file";
}

TEST(StreamTest, BackslashesOpenTheSameFile) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "sub");
    WriteFile(folder / "sub/file.txt", "content\n");
    std::u16string path = PathText(folder / "sub/file.txt").Units();
    std::replace(path.begin(), path.end(), u'/', u'\\');
    auto stream = OpenReadStream(Text(path));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->ReadLine(), Text("content"));
}

TEST(StreamTest, FileStreamKeepsPositionAndSize) {
    TempFolder folder;
    // The flags (0,1) give MODE_WRITE and create the file, (1,1) give read and write but need an
    // existing file, and (0,0) give MODE_READ.
    auto file = TCStream::OpenFile(PathText(folder / "rw"), 0, 1);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->_mode, TCStream::MODE_WRITE);
    EXPECT_EQ(file->Pos(), 0);
    file->WriteBytes("hello world", 11);
    EXPECT_EQ(file->Pos(), 11);
    EXPECT_EQ(file->Size(), 11);
    // Seek returns the new position. Writing "W" at 6 replaces "w" without growing the file, so
    // the reread gives "hello World".
    EXPECT_EQ(file->Seek(6), 6);
    file->WriteBytes("W", 1);
    EXPECT_EQ(file->Pos(), 7);
    EXPECT_EQ(file->Size(), 11) << "overwriting inside the file keeps its size";
    file->Close();

    auto both = TCStream::OpenFile(PathText(folder / "rw"), 1, 1);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->_mode, TCStream::MODE_READ | TCStream::MODE_WRITE);
    EXPECT_EQ(both->Size(), 11);
    EXPECT_EQ(both->ReadString(11), Text("hello World"));
    EXPECT_EQ(both->Eof(), 1);
    EXPECT_FALSE(TCStream::OpenFile(PathText(folder / "absent"), 1, 1))
        << "r+b needs an existing file";
    EXPECT_EQ(TCStream::OpenFile(PathText(folder / "rw"), 0, 0)->_mode, TCStream::MODE_READ);
}

TEST(StreamTest, CloseTwiceIsHarmless) {
    TempFolder folder;
    WriteFile(folder / "f", "abc");
    auto stream = OpenReadStream(PathText(folder / "f"));
    ASSERT_TRUE(stream);
    // A second Close also returns 0, and a closed stream reports position 0, size 0 and end of
    // file.
    EXPECT_EQ(stream->Close(), 0);
    EXPECT_EQ(stream->Close(), 0);
    EXPECT_EQ(stream->Pos(), 0);
    EXPECT_EQ(stream->Size(), 0);
    EXPECT_EQ(stream->Eof(), 1);
}

TEST(StreamTest, TypedValuesAreLittleEndian) {
    // Each write keeps only its value's low bytes, least significant first. 0x1AB gives AB;
    // 0x12345 gives 45 23; -2 gives FE FF FF FF; 1.5f is 0x3FC00000; -0.25 is 0xBFD0000000000000.
    // Strings are written as their bytes with no length.
    auto memory = TMemoryStream::Create({});
    memory->WriteByte(0x1AB);
    memory->WriteShort(0x12345);
    memory->WriteInt(-2);
    memory->WriteLong(0x0102030405060708LL);
    memory->WriteFloat(1.5f);
    memory->WriteDouble(-0.25);
    memory->WriteString("hi");
    const std::vector<uint8_t> expected = {
        0xAB, 0x45, 0x23, 0xFE, 0xFF, 0xFF, 0xFF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
        0x00, 0x00, 0xC0, 0x3F, 0,    0,    0,    0,    0,    0,    0xD0, 0xBF, 'h',  'i'};
    EXPECT_EQ(memory->_data, expected);

    memory->Seek(0);
    EXPECT_EQ(memory->ReadByte(), 0xAB);
    EXPECT_EQ(memory->ReadShort(), 0x2345);
    EXPECT_EQ(memory->ReadInt(), -2);
    EXPECT_EQ(memory->ReadLong(), 0x0102030405060708LL);
    EXPECT_EQ(memory->ReadFloat(), 1.5f);
    EXPECT_EQ(memory->ReadDouble(), -0.25);
    EXPECT_EQ(memory->ReadString(2), Text("hi"));
    EXPECT_EQ(memory->Eof(), 1);
    // Reading past the end throws TStreamReadException.
    EXPECT_THROW(memory->ReadByte(), TStreamReadException);
    memory->Seek(1);
    // SkipBytes returns the count it skipped: from position 1, skipping 2 lands at 3.
    EXPECT_EQ(memory->SkipBytes(2), 2);
    EXPECT_EQ(memory->Pos(), 3);
}

TEST(StreamTest, BareStreamIsNeitherReadableNorWriteable) {
    // A TStream with no overrides throws runtime_error on Read and Write, and reports Pos -1, Size
    // 0, Seek -1 and Eof 0.
    TStream bare;
    char byte = 0;
    try {
        bare.Read(&byte, 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Stream is not readable");
    }
    try {
        bare.Write(&byte, 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Stream is not writeable");
    }
    EXPECT_EQ(bare.Pos(), -1);
    EXPECT_EQ(bare.Size(), 0);
    EXPECT_EQ(bare.Seek(3), -1);
    EXPECT_EQ(bare.Eof(), 0);
}

TEST(StreamTest, StreamWrapperForwardsAndCloseOnlyDetaches) {
    auto inner = TMemoryStream::Create({'a', 'b', '\n', 'c'});
    // The flags (1,0) wrap inner for reading; closing the wrapper detaches it without closing
    // inner.
    auto wrapper = OpenUrlStream(inner, 1, 0);
    ASSERT_TRUE(wrapper);
    EXPECT_NE(wrapper, inner);
    EXPECT_EQ(wrapper->Size(), 4);
    EXPECT_EQ(wrapper->ReadLine(), Text("ab"));
    // Reading "ab\n" through the wrapper moves inner to 3, so reads pass straight through.
    EXPECT_EQ(inner->Pos(), 3) << "the wrapper reads through the inner stream";
    EXPECT_EQ(wrapper->Close(), 0);
    EXPECT_EQ(inner->ReadLine(), Text("c")) << "the inner stream stays usable";
    EXPECT_EQ(wrapper->Pos(), -1) << "a detached wrapper has no stream behind it";
}

TEST(StreamTest, MemoryFallbackForStreamsWithoutPosition) {
    auto source = std::make_shared<PositionlessStream>(std::string(3000, 'z') + "\nend");
    // The source reports no position, so it is read into memory, giving position 0 and size 3004:
    // 3000 "z", the LF and "end". The source itself is never closed.
    auto stream = OpenReadStream(source);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Pos(), 0);
    EXPECT_EQ(stream->Size(), 3004);
    EXPECT_EQ(stream->ReadLine(), Text(std::string(3000, 'z').c_str()));
    EXPECT_EQ(stream->ReadLine(), Text("end"));
    EXPECT_EQ(stream->Eof(), 1);
    EXPECT_EQ(source->closes, 0) << "a stream handed in stays open for its owner";
}

TEST(StreamTest, PlainFilesNeedNoFallback) {
    TempFolder folder;
    WriteFile(folder / "f", "abc");
    auto stream = OpenReadStream(PathText(folder / "f"));
    // A file stream has a position, so OpenReadStream returns the TCStream itself rather than a
    // memory copy.
    EXPECT_TRUE(std::dynamic_pointer_cast<TCStream>(stream));
}

// A factory serving one protocol, recording what it was asked.
class RecordingFactory : public TStreamFactory {
  public:
    // Each factory answers only its own protocol. The Head and _succ checks below show that
    // constructing one puts it at the head of the chain.
    explicit RecordingFactory(Text protocol, std::string content = "")
        : protocol_(std::move(protocol)), content_(std::move(content)) {}
    std::shared_ptr<TStream> CreateStream(const Text& url, const Text& protocol, const Text& path,
                                          int32_t readable, int32_t writeable) override {
        // Every request is recorded whether answered or not, so a test can see which factories
        // were asked.
        asked.push_back({url, protocol, path, readable, writeable});
        if (protocol != protocol_) return nullptr;
        return std::make_shared<PositionlessStream>(content_);
    }
    struct Call {
        Text url, protocol, path;
        int32_t readable, writeable;
    };
    std::vector<Call> asked;

  private:
    Text protocol_;
    std::string content_;
};

TEST(StreamTest, FactoryChainAsksTheNewestFirst) {
    RecordingFactory older("mem", "older");
    RecordingFactory newer("bank", "newer");
    EXPECT_EQ(TStreamFactory::Head(), &newer);
    EXPECT_EQ(newer._succ, &older);

    // "MEM" reaches the factory for "mem", which receives the protocol lowercased. Its path is
    // everything after the first "::", keeping the later one. The newer factory is asked first and
    // declines.
    auto stream = OpenReadStream("MEM::some/where::x");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->ReadLine(), Text("older"));
    ASSERT_EQ(newer.asked.size(), 1u);
    ASSERT_EQ(older.asked.size(), 1u);
    EXPECT_EQ(older.asked[0].url, Text("MEM::some/where::x"));
    EXPECT_EQ(older.asked[0].protocol, Text("mem"));
    EXPECT_EQ(older.asked[0].path, Text("some/where::x"));
    EXPECT_EQ(older.asked[0].readable, 1);
    EXPECT_EQ(older.asked[0].writeable, 0);

    // "bank::" with an empty path is served by the newest factory, so the older one is not asked.
    EXPECT_EQ(OpenReadStream("bank::")->ReadLine(), Text("newer"));
    EXPECT_EQ(older.asked.size(), 1u) << "the newest answered, the older was not asked";
    // No factory serves ftp, so the result is null; the request still reaches the older factory
    // with writeable 1.
    EXPECT_FALSE(OpenUrlStream("ftp::x", 0, 1));
    EXPECT_EQ(older.asked.back().writeable, 1);
}

TEST(StreamTest, DestroyedFactoriesLeaveTheChain) {
    RecordingFactory kept("kept");
    {
        // Destroying a factory takes it out of the chain, so Head returns to kept and gone:: URLs
        // find no factory.
        RecordingFactory gone("gone");
        EXPECT_EQ(TStreamFactory::Head(), &gone);
    }
    EXPECT_EQ(TStreamFactory::Head(), &kept);
    EXPECT_FALSE(OpenReadStream("gone::x"));
}

TEST(StreamTest, LoadBytesReadsEverything) {
    TempFolder folder;
    std::string content;
    // i*7 cut to a byte cycles through all 256 values, since 7 and 256 share no factor, so zero
    // bytes and line ends are included.
    for (int i = 0; i < 10000; ++i) content.push_back(static_cast<char>(i * 7));
    WriteFile(folder / "big", content);
    const std::vector<uint8_t> bytes = LoadBytes(PathText(folder / "big"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);

    WriteFile(folder / "empty", "");
    EXPECT_TRUE(LoadBytes(PathText(folder / "empty")).empty());
}

TEST(StreamTest, LoadBytesFailuresRaise) {
    TempFolder folder;
    EXPECT_THROW(LoadBytes(PathText(folder / "missing")), TStreamReadException);
    // No factory serves incbin here, so it throws just as a missing file or a folder does.
    EXPECT_THROW(LoadBytes("incbin::font.ttf"), TStreamReadException);
    EXPECT_THROW(LoadBytes(PathText(folder.Path().string())), TStreamReadException);
}

TEST(StreamTest, LoadBytesEndsOnAStreamWithoutPosition) {
    RecordingFactory factory("pipe", "streamed bytes");
    // The factory's stream reports no position and size 0, yet LoadBytes must still return all of
    // its bytes.
    const std::vector<uint8_t> bytes = LoadBytes("pipe::x");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "streamed bytes");
}

}  // namespace
}  // namespace glyphgrid
