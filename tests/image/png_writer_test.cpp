// PNG writer: files decoded by libpng's reader, chunk layout, header fields, compression level
// and the failure paths (missing folder, libpng error, failing stream, full disk).
#include "image/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/pixmap.h"
#include "io/stream.h"

namespace glyphgrid {
namespace {

namespace fs = std::filesystem;

using ByteVector = std::vector<uint8_t>;

// Reads the whole file as raw bytes for byte-for-byte comparison with other files or streams.
ByteVector ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// trunc replaces any earlier content, so the file holds exactly these bytes.
void WriteFile(const fs::path& path, const ByteVector& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Sorted, so checks against an expected list do not depend on the order the system lists entries.
std::vector<std::string> ListFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Temporary paths come from mkdtemp, so their characters survive the Latin-1 conversion unchanged.
Text PathText(const fs::path& path) {
    return Text::FromLatin1(path.string());
}

// PNG stores lengths and sizes most significant byte first. For example, the bytes 00 00 04 00
// give 1024.
uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Only the type and data are kept; DecodePng checks the CRCs separately.
struct Chunk {
    std::string type;
    ByteVector data;
};

// Splits a PNG file into its chunks after checking the signature.
std::vector<Chunk> ParseChunks(const ByteVector& file) {
    static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<Chunk> chunks;
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
        ADD_FAILURE() << "no PNG signature";
        return chunks;
    }
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so data of length n
    // takes 12 + n bytes. An empty IEND takes 12.
    size_t pos = 8;
    while (pos + 12 <= file.size()) {
        const uint32_t length = BigEndian32(&file[pos]);
        // A length that runs past the end stops parsing. The check below then reports the leftover
        // bytes.
        if (pos + 12 + length > file.size()) break;
        Chunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        chunk.data.assign(file.begin() + static_cast<ptrdiff_t>(pos + 8),
                          file.begin() + static_cast<ptrdiff_t>(pos + 8 + length));
        chunks.push_back(std::move(chunk));
        pos += 12 + length;
    }
    EXPECT_EQ(pos, file.size()) << "bytes after the last whole chunk";
    return chunks;
}

// The zlib stream: the IDAT payloads joined.
ByteVector ZlibStream(const std::vector<Chunk>& chunks) {
    ByteVector z;
    for (const Chunk& c : chunks) {
        // A writer may split the zlib stream across several IDAT chunks at any point. They are
        // joined in file order before the header bytes are read.
        if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
    }
    return z;
}

// ok stays false unless libpng reads the whole file. The other fields are the header values and
// the unfiltered rows.
struct Decoded {
    bool ok = false;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    int channels = 0;
    std::vector<ByteVector> rows;
};

struct MemoryReader {
    const ByteVector* bytes;
    size_t pos;
};

// png_error jumps back to the setjmp in RunDecoder, so a truncated file gives ok == false instead
// of a read past the buffer.
void ReadFromMemory(png_structp png, png_bytep out, size_t n) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->pos + n > reader->bytes->size()) png_error(png, "truncated file");
    std::memcpy(out, reader->bytes->data() + reader->pos, n);
    reader->pos += n;
}

bool RunDecoder(png_structp png, png_infop info, Decoded& out) {
    // The jump target must be a frame that is still active while libpng runs. This one returns
    // false when any read error occurs.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    // The identity transform leaves bit depth, colour type and channel order as stored, so the
    // fields and rows are exactly what the writer produced.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_get_IHDR(png, info, &out.width, &out.height, &out.bitDepth, &out.colourType, &out.interlace,
                 nullptr, nullptr);
    out.channels = png_get_channels(png, info);
    // These rows belong to the info struct, which is destroyed after this returns, so they are
    // copied here.
    png_bytepp rows = png_get_rows(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    out.rows.resize(out.height);
    for (png_uint_32 y = 0; y < out.height; ++y) out.rows[y].assign(rows[y], rows[y] + rowBytes);
    return true;
}

// Decodes with libpng's reader, which checks every CRC and the zlib stream.
Decoded DecodePng(const ByteVector& file) {
    Decoded out;
    MemoryReader reader{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, ReadFromMemory);
    out.ok = RunDecoder(png, info, out);
    // Runs on success and on failure alike, freeing both structs.
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// The row a decoder should see, built from ReadPixel alone.
ByteVector ExpectedRow(const TPixmap& pixmap, int32_t y, int colourType) {
    ByteVector row;
    for (int32_t x = 0; x < pixmap.width; ++x) {
        const auto v = static_cast<uint32_t>(pixmap.ReadPixel(x, y));
        const auto a = static_cast<uint8_t>(v >> 24);
        const auto r = static_cast<uint8_t>(v >> 16);
        const auto g = static_cast<uint8_t>(v >> 8);
        const auto b = static_cast<uint8_t>(v);
        if (colourType == PNG_COLOR_TYPE_GRAY) {
            row.push_back(r);
        } else {
            row.insert(row.end(), {r, g, b});
            if (colourType == PNG_COLOR_TYPE_RGB_ALPHA) row.push_back(a);
        }
    }
    return row;
}

// Only width times bytes-per-pixel bytes of each row are filled, starting at PixelPtr(0, y). The
// seed makes every run produce the same pixels.
void FillRandom(TPixmap& pixmap, uint32_t seed) {
    std::mt19937 rng(seed);
    const int32_t rowBytes = pixmap.width * BytesPerPixel[pixmap.format];
    for (int32_t y = 0; y < pixmap.height; ++y) {
        for (int32_t i = 0; i < rowBytes; ++i)
            pixmap.PixelPtr(0, y)[i] = static_cast<uint8_t>(rng());
    }
}

// Covers pitch times height from the first byte, padding included. Comparing two snapshots shows
// any write into the buffer.
ByteVector AllBytes(const TPixmap& pixmap) {
    return {pixmap.pixels, pixmap.pixels + static_cast<ptrdiff_t>(pixmap.pitch) * pixmap.height};
}

// A small opaque image that compresses well.
std::shared_ptr<TPixmap> Gradient(int32_t w, int32_t h) {
    // Alpha is always FF, green is x*3 and blue is y*5, each kept to 8 bits. For example, pixel
    // (2, 1) is 0xFF000605.
    auto pixmap = TPixmap::Create(w, h, FORMAT_RGBA32, 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            pixmap->WritePixel(
                x, y, static_cast<int32_t>(0xFF000000u | (x * 3u & 255u) << 8 | (y * 5u & 255u)));
        }
    }
    return pixmap;
}

class PngWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp gives each test an empty folder of its own, so folder listings see only that
        // test's files.
        char name[] = "/tmp/glyphgrid-png-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override {
        std::error_code ignored;
        // Errors are ignored, so a failed removal does not add a test failure.
        fs::remove_all(dir_, ignored);
    }

    fs::path dir_;
};

struct FormatCase {
    int32_t format;
    int colourType;
    int channels;
};

// ALPHA8 is expected as four-channel RGBA and GREY8 as one-channel grey.
const FormatCase kFormatCases[] = {
    {FORMAT_GREY8, PNG_COLOR_TYPE_GRAY, 1},       {FORMAT_ALPHA8, PNG_COLOR_TYPE_RGB_ALPHA, 4},
    {FORMAT_BGR24, PNG_COLOR_TYPE_RGB, 3},        {FORMAT_RGB24, PNG_COLOR_TYPE_RGB, 3},
    {FORMAT_BGRA32, PNG_COLOR_TYPE_RGB_ALPHA, 4}, {FORMAT_RGBA32, PNG_COLOR_TYPE_RGB_ALPHA, 4},
};

TEST_F(PngWriterTest, EveryFormatDecodesToItsPixelValues) {
    for (const FormatCase& c : kFormatCases) {
        // An odd-sized window into a wider parent: the rows are a pitch apart with padding.
        auto parent = TPixmap::Create(17, 9, c.format, 4);
        // Seeding by format gives each case different pixels.
        FillRandom(*parent, static_cast<uint32_t>(c.format));
        // The 13 by 7 window at (2, 1) is expected to have the parent's pitch, so each of its rows
        // is followed by bytes it does not own.
        auto pixmap = TPixmap::Window(parent, 2, 1, 13, 7);
        const ByteVector before = AllBytes(*parent);

        const fs::path path = dir_ / ("format" + std::to_string(c.format) + ".png");
        ASSERT_EQ(SavePixmapAsPNG(pixmap, PathText(path), 6), 1) << "format " << c.format;
        // The writer must leave the whole parent buffer unchanged, including the bytes outside the
        // window.
        EXPECT_EQ(AllBytes(*parent), before) << "the pixmap was modified";

        const Decoded png = DecodePng(ReadFile(path));
        ASSERT_TRUE(png.ok) << "format " << c.format;
        EXPECT_EQ(png.width, 13u);
        EXPECT_EQ(png.height, 7u);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.colourType, c.colourType) << "format " << c.format;
        EXPECT_EQ(png.channels, c.channels);
        EXPECT_EQ(png.interlace, PNG_INTERLACE_NONE);
        for (int32_t y = 0; y < 7; ++y) {
            // The expected row comes from ReadPixel, so the BGR and RGB byte orders are checked
            // without restating either layout.
            EXPECT_EQ(png.rows[static_cast<size_t>(y)], ExpectedRow(*pixmap, y, c.colourType))
                << "format " << c.format << " row " << y;
        }
    }
}

TEST_F(PngWriterTest, AlphaPixmapIsWrittenAsWhiteWithItsAlpha) {
    auto glyph = TPixmap::Create(3, 1, FORMAT_ALPHA8, 4);
    const uint8_t alpha[3] = {0, 128, 255};
    std::memcpy(glyph->pixels, alpha, 3);
    const fs::path path = dir_ / "glyph.png";
    ASSERT_EQ(SavePixmapAsPNG(glyph, PathText(path), 5), 1);
    const Decoded png = DecodePng(ReadFile(path));
    ASSERT_TRUE(png.ok);
    // Each alpha pixel becomes white RGB with its alpha value of 0, 128 or 255.
    EXPECT_EQ(png.rows[0], (ByteVector{255, 255, 255, 0, 255, 255, 255, 128, 255, 255, 255, 255}));
}

TEST_F(PngWriterTest, PaddedRowsGiveTheSameFileAsTightRows) {
    for (const FormatCase& c : kFormatCases) {
        auto parent = TPixmap::Create(12, 6, c.format, 4);
        FillRandom(*parent, 40u + static_cast<uint32_t>(c.format));
        auto padded = TPixmap::Window(parent, 1, 0, 9, 6);
        // An alignment of 1 gives a pitch with no padding. The assert below makes sure the window
        // really is wider.
        auto tight = TPixmap::Create(9, 6, c.format, 1);
        tight->Paste(*padded, 0, 0);
        ASSERT_GT(padded->pitch, tight->pitch);
        ASSERT_EQ(SavePixmapAsPNG(padded, PathText(dir_ / "padded.png"), 9), 1);
        ASSERT_EQ(SavePixmapAsPNG(tight, PathText(dir_ / "tight.png"), 9), 1);
        // The encoded bytes must depend only on the pixels, not on the pitch.
        EXPECT_EQ(ReadFile(dir_ / "padded.png"), ReadFile(dir_ / "tight.png"))
            << "format " << c.format;
    }
}

TEST_F(PngWriterTest, SheetHasOnlyHeaderDataAndEndChunks) {
    auto sheet = TPixmap::Create(1024, 512, FORMAT_BGRA32, 4);
    sheet->ClearPixels(0);
    const uint8_t first[4] = {10, 20, 30, 40};
    // The first pixel's memory bytes are B, G, R, A = 10, 20, 30, 40, so the decoded RGBA row
    // starts 30, 20, 10, 40.
    std::memcpy(sheet->pixels, first, 4);
    for (int32_t y = 100; y < 140; ++y) {
        // -1 sets every bit, giving a block of opaque white.
        for (int32_t x = 200; x < 230; ++x) sheet->WritePixel(x, y, -1);
    }
    const fs::path path = dir_ / "sheet.png";
    ASSERT_EQ(SavePixmapAsPNG(sheet, PathText(path), 5), 1);

    const ByteVector file = ReadFile(path);
    const std::vector<Chunk> chunks = ParseChunks(file);
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    EXPECT_TRUE(chunks.back().data.empty());
    // Between IHDR and IEND only IDAT may appear, so no ancillary chunks are written.
    for (size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].type, "IDAT") << i;

    const ByteVector& ihdr = chunks.front().data;
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(BigEndian32(&ihdr[0]), 1024u);
    EXPECT_EQ(BigEndian32(&ihdr[4]), 512u);
    // After width and height come bit depth 8, colour type 6 (RGBA) and zero for compression
    // method, filter method and interlace.
    EXPECT_EQ(ByteVector(ihdr.begin() + 8, ihdr.end()), (ByteVector{8, 6, 0, 0, 0}));

    const ByteVector z = ZlibStream(chunks);
    ASSERT_GE(z.size(), 2u);
    // The top two bits of the second zlib header byte are FLEVEL.
    EXPECT_EQ(z[1] >> 6, 1) << "FLEVEL of zlib level 5";

    const Decoded png = DecodePng(file);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(ByteVector(png.rows[0].begin(), png.rows[0].begin() + 4),
              (ByteVector{30, 20, 10, 40}));
    // Rows 0, 37, 74 and so on up to 481 are checked, and row 111 crosses the white block.
    for (int32_t y = 0; y < 512; y += 37) {
        EXPECT_EQ(png.rows[static_cast<size_t>(y)],
                  ExpectedRow(*sheet, y, PNG_COLOR_TYPE_RGB_ALPHA));
    }
}

TEST_F(PngWriterTest, CompressionIsClampedAndShowsInTheZlibHeader) {
    struct Case {
        int32_t compression;
        int flevel;   // zlib's FLEVEL: levels 0-1 give 0, 2-5 give 1, 6 gives 2, 7-9 give 3
        bool stored;  // level 0 writes stored (uncompressed) deflate blocks
    };
    // -3 is expected to behave like 0 and 12 like 9, showing the level is clamped to 0 through 9.
    const Case cases[] = {{-3, 0, true}, {0, 0, true},  {1, 0, false}, {5, 1, false},
                          {6, 2, false}, {9, 3, false}, {12, 3, false}};
    auto image = Gradient(64, 64);
    for (const Case& c : cases) {
        const fs::path path = dir_ / "level.png";
        ASSERT_EQ(SavePixmapAsPNG(image, PathText(path), c.compression), 1) << c.compression;
        const ByteVector z = ZlibStream(ParseChunks(ReadFile(path)));
        ASSERT_GE(z.size(), 3u);
        EXPECT_EQ(z[1] >> 6, c.flevel) << "compression " << c.compression;
        // The third byte starts the first deflate block. Bits 1 and 2 are its type, and 0 means
        // stored.
        const int blockType = (z[2] >> 1) & 3;
        EXPECT_EQ(blockType == 0, c.stored) << "compression " << c.compression;
        EXPECT_TRUE(DecodePng(ReadFile(path)).ok);
    }
}

TEST_F(PngWriterTest, MissingFolderGivesZeroAndCreatesNothing) {
    const fs::path path = dir_ / "missing" / "out.png";
    // A missing parent folder makes the save return 0 without creating that folder, and so does an
    // empty path.
    EXPECT_EQ(SavePixmapAsPNG(Gradient(4, 4), PathText(path), 5), 0);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_TRUE(ListFolder(dir_).empty());
    EXPECT_EQ(SavePixmapAsPNG(Gradient(4, 4), Text(""), 5), 0);
}

TEST_F(PngWriterTest, ExistingFileIsReplacedCompletely) {
    const fs::path path = dir_ / "old.png";
    WriteFile(path, ByteVector(100000, 0x5A));
    ASSERT_EQ(SavePixmapAsPNG(Gradient(5, 3), PathText(path), 5), 1);
    ASSERT_EQ(SavePixmapAsPNG(Gradient(5, 3), PathText(dir_ / "fresh.png"), 5), 1);
    // Matching a fresh file shows that none of the old file's 100000 bytes remain at the end.
    EXPECT_EQ(ReadFile(path), ReadFile(dir_ / "fresh.png"));
    // Only the two PNGs remain, so no temporary file is left beside them.
    EXPECT_EQ(ListFolder(dir_), (std::vector<std::string>{"fresh.png", "old.png"}));
}

TEST_F(PngWriterTest, LibpngErrorGivesZeroSilentlyAndLeavesNoFile) {
    const fs::path path = dir_ / "empty.png";
    // A zero width or a zero height each make libpng fail.
    for (auto size : {std::pair{0, 5}, std::pair{5, 0}}) {
        auto empty = TPixmap::Create(size.first, size.second, FORMAT_BGRA32, 4);
        // Both output streams are captured to show the failure prints nothing.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(SavePixmapAsPNG(empty, PathText(path), 5), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(ListFolder(dir_).empty()) << "a partial or temporary file was left";
    }
    // The next save works normally, and a later failure leaves it intact.
    ASSERT_EQ(SavePixmapAsPNG(Gradient(6, 6), PathText(path), 5), 1);
    const ByteVector good = ReadFile(path);
    EXPECT_TRUE(DecodePng(good).ok);
    // A failed save over a good file leaves it byte for byte as it was.
    EXPECT_EQ(SavePixmapAsPNG(TPixmap::Create(0, 3, FORMAT_RGB24, 4), PathText(path), 5), 0);
    EXPECT_EQ(ReadFile(path), good);
    EXPECT_EQ(ListFolder(dir_), std::vector<std::string>{"empty.png"});
    EXPECT_TRUE(fs::remove(path));
}

// Collects written bytes in memory; optionally refuses every write after a byte budget, or
// raises an exception of its own from Write.
class TestStream : public TStream {
  public:
    ByteVector bytes;
    // The budget limits the total bytes kept. Once it is reached, Write reports fewer bytes than
    // asked and then 0.
    size_t budget = SIZE_MAX;
    bool throwOwn = false;
    // Counts Close calls, to show the writer leaves a caller's stream open.
    int closes = 0;

    int32_t Write(const void* buffer, int32_t count) override {
        if (throwOwn) throw std::logic_error("own failure");
        // bytes never grows past budget, so the subtraction cannot wrap. For example, with budget
        // 500, 480 bytes held and a count of 64, only 20 are kept.
        const size_t n = std::min(static_cast<size_t>(count), budget - bytes.size());
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + n);
        return static_cast<int32_t>(n);
    }
    int32_t Close() override {
        ++closes;
        return 0;
    }
};

TEST_F(PngWriterTest, OpenStreamReceivesTheFileAndStaysOpen) {
    auto stream = std::make_shared<TestStream>();
    ASSERT_EQ(SavePixmapAsPNG(Gradient(9, 4), std::shared_ptr<TStream>(stream), 5), 1);
    ASSERT_EQ(SavePixmapAsPNG(Gradient(9, 4), PathText(dir_ / "same.png"), 5), 1);
    // Saving to a stream and saving to a path must give the same bytes.
    EXPECT_EQ(stream->bytes, ReadFile(dir_ / "same.png"));
    EXPECT_EQ(stream->closes, 0);
}

TEST_F(PngWriterTest, FailedWriteRaisesTheStreamException) {
    auto stream = std::make_shared<TestStream>();
    // 500 bytes lies inside the data of 64 by 64 random pixels, so the first short write happens
    // mid-encoding.
    stream->budget = 500;  // past the header, inside the image data
    auto image = TPixmap::Create(64, 64, FORMAT_RGBA32, 4);
    FillRandom(*image, 7);
    try {
        SavePixmapAsPNG(image, std::shared_ptr<TStream>(stream), 5);
        FAIL() << "no exception";
    } catch (const TStreamWriteException& e) {
        EXPECT_STREQ(e.what(), "Error writing to stream");
    }
    // Exactly the budget arrived before the exception.
    EXPECT_EQ(stream->bytes.size(), 500u);

    auto throwing = std::make_shared<TestStream>();
    throwing->throwOwn = true;
    // An exception thrown by the stream itself reaches the caller unchanged rather than as
    // TStreamWriteException.
    EXPECT_THROW(SavePixmapAsPNG(image, std::shared_ptr<TStream>(throwing), 5), std::logic_error);

    // Nothing of the failed encodings is left behind.
    auto fresh = std::make_shared<TestStream>();
    // A fresh stream afterwards gets a complete, decodable file.
    EXPECT_EQ(SavePixmapAsPNG(image, std::shared_ptr<TStream>(fresh), 5), 1);
    EXPECT_TRUE(DecodePng(fresh->bytes).ok);
}

// Each case is passed to both entry points so their outputs can be compared.
struct RowsCase {
    bool greyAlpha;
    int32_t compression;
    int32_t filters;
};

// Row by row, the same file as the whole image gives, each row asked for once and in order.
TEST_F(PngWriterTest, RowByRowGivesTheFileOfTheWholeImage) {
    const RowsCase cases[] = {{false, 5, -1}, {false, 9, PNG_FILTER_UP}, {true, 5, PNG_FILTER_SUB}};
    for (const RowsCase& c : cases) {
        const int32_t w = 37, h = 23, bytes = c.greyAlpha ? 2 : 4;
        // The width in RGBA pixels is rounded up so each row holds w * bytes bytes. For
        // grey-alpha, 37 * 2 = 74 rounds to 19 pixels, or 76 bytes.
        auto image = TPixmap::Create((w * bytes + 3) / 4, h, FORMAT_RGBA32, 4);
        FillRandom(*image, 11u + static_cast<uint32_t>(c.compression));
        auto whole = std::make_shared<TestStream>();
        if (c.greyAlpha) {
            // The grey-alpha call takes a buffer with no padding, so the rows are copied w * 2
            // bytes apart.
            std::vector<uint8_t> tight(static_cast<size_t>(w * h * 2));
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(&tight[static_cast<size_t>(y * w * 2)], image->PixelPtr(0, y), w * 2);
            ASSERT_EQ(SaveGreyAlphaAsPNG(tight.data(), w, h, std::shared_ptr<TStream>(whole),
                                         c.compression, c.filters),
                      1);
        } else {
            ASSERT_EQ(
                SavePixmapAsPNG(image, std::shared_ptr<TStream>(whole), c.compression, c.filters),
                1);
        }

        PngRowsFormat format;
        format.width = w;
        format.height = h;
        format.greyAlpha = c.greyAlpha;
        format.compression = c.compression;
        format.filters = c.filters;
        format.runLength = c.greyAlpha;  // as SaveGreyAlphaAsPNG compresses
        std::vector<int32_t> asked;
        auto rows = std::make_shared<TestStream>();
        ASSERT_EQ(SavePngRows(
                      format,
                      [&](int32_t y, uint8_t* row) {
                          asked.push_back(y);
                          // The callback fills exactly w * bytes bytes of the row.
                          std::memcpy(row, image->PixelPtr(0, y), w * bytes);
                      },
                      std::shared_ptr<TStream>(rows)),
                  1);
        EXPECT_EQ(rows->bytes, whole->bytes) << "grey-alpha " << c.greyAlpha;
        std::vector<int32_t> order(h);
        for (int32_t y = 0; y < h; ++y) order[static_cast<size_t>(y)] = y;
        // Each row from 0 to h - 1 is requested once and in order.
        EXPECT_EQ(asked, order);
    }
}

TEST_F(PngWriterTest, RowByRowFailedWriteRaisesAndStopsAskingForRows) {
    PngRowsFormat format;
    format.width = 256;
    format.height = 256;
    std::mt19937 rng(3);
    int32_t asked = 0;
    // Each call fills one 256 by 4 byte RGBA row with noise and counts the call.
    const PngRowFill noise = [&](int32_t, uint8_t* row) {
        ++asked;
        for (int32_t i = 0; i < 256 * 4; ++i) row[i] = static_cast<uint8_t>(rng());
    };
    auto stream = std::make_shared<TestStream>();
    stream->budget = 500;
    EXPECT_THROW(SavePngRows(format, noise, std::shared_ptr<TStream>(stream)),
                 TStreamWriteException);
    EXPECT_EQ(stream->bytes.size(), 500u);
    EXPECT_GT(asked, 0);
    // Fewer than 256 calls shows rows are requested as encoding proceeds and that requests stop
    // after the failed write.
    EXPECT_LT(asked, 256);

    // Nothing to encode: no file, no row asked for.
    asked = 0;
    auto empty = std::make_shared<TestStream>();
    format.height = 0;
    // A height of 0 returns 0 before writing anything or calling the callback.
    EXPECT_EQ(SavePngRows(format, noise, std::shared_ptr<TStream>(empty)), 0);
    EXPECT_TRUE(empty->bytes.empty());
    EXPECT_EQ(asked, 0);
}

// A 64 KiB tmpfs, so that a large file fills the disk part-way through.
class PngFullDiskTest : public PngWriterTest {
  protected:
    void SetUp() override {
        PngWriterTest::SetUp();
        // Mounting needs privileges; without them the test is skipped.
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "cannot mount a 64 KiB tmpfs at " << dir_ << " ("
                         << std::strerror(errno) << "); the full-disk case needs root";
        }
        mounted_ = true;
    }
    void TearDown() override {
        // Unmounts before the base TearDown, so remove_all deletes the now-empty mount folder.
        if (mounted_) ::umount(dir_.c_str());
        PngWriterTest::TearDown();
    }

    bool mounted_ = false;
};

TEST_F(PngFullDiskTest, FullDiskRaisesAndKeepsTheEarlierFile) {
    const fs::path path = dir_ / "sheet.png";
    ASSERT_EQ(SavePixmapAsPNG(Gradient(16, 16), PathText(path), 5), 1);
    const ByteVector earlier = ReadFile(path);

    // Random pixels do not compress: about 256 KiB of image data for a 64 KiB disk.
    auto noise = TPixmap::Create(256, 256, FORMAT_RGBA32, 4);
    // 256 * 256 * 4 = 262144 bytes of noise cannot fit in 65536.
    FillRandom(*noise, 11);
    try {
        SavePixmapAsPNG(noise, PathText(path), 5);
        FAIL() << "no exception";
    } catch (const TStreamWriteException& e) {
        EXPECT_STREQ(e.what(), "Error writing to stream");
    }
    // The earlier file must be intact, and no partial file may be left in the folder.
    EXPECT_EQ(ReadFile(path), earlier);
    EXPECT_EQ(ListFolder(dir_), std::vector<std::string>{"sheet.png"}) << "partial file left";

    // The space is free again: a small save still works.
    ASSERT_EQ(SavePixmapAsPNG(Gradient(8, 8), PathText(path), 5), 1);
    EXPECT_TRUE(DecodePng(ReadFile(path)).ok);
}

}  // namespace
}  // namespace glyphgrid
