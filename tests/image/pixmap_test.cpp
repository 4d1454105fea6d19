// Pixmap formats, memory, conversion, resampling and colour masking.
#include "image/pixmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace glyphgrid {
namespace {

// The six known codes; code 0 and codes above 6 appear below only as unknown formats.
constexpr int32_t kAllFormats[] = {FORMAT_GREY8, FORMAT_ALPHA8, FORMAT_BGR24,
                                   FORMAT_RGB24, FORMAT_BGRA32, FORMAT_RGBA32};

// Bits are packed unsigned and then cast, so any alpha of 128 or more gives a negative value, e.g.
// Argb(255, 0, 0, 0) is -16777216.
int32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<int32_t>((a << 24) | (r << 16) | (g << 8) | b);
}

// Copies n bytes from p into a vector so raw memory can be compared with EXPECT_EQ and printed on
// failure.
std::vector<uint8_t> Bytes(const uint8_t* p, int32_t n) {
    return {p, p + n};
}

// Fills every pixel byte (not the padding) of a pixmap with seeded random bytes.
void FillRandom(TPixmap& pixmap, uint32_t seed) {
    std::mt19937 rng(seed);
    // Width times bytes per pixel counts only pixel bytes; the padding up to the pitch keeps
    // whatever it held.
    const int32_t rowBytes = pixmap.width * BytesPerPixel[pixmap.format];
    for (int32_t y = 0; y < pixmap.height; ++y) {
        uint8_t* row = pixmap.PixelPtr(0, y);
        for (int32_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(rng());
    }
}

// The pixel bytes of every row, without padding, for comparing pixmaps of different pitch.
std::vector<uint8_t> PixelBytes(const TPixmap& pixmap) {
    std::vector<uint8_t> out;
    const int32_t rowBytes = pixmap.width * BytesPerPixel[pixmap.format];
    for (int32_t y = 0; y < pixmap.height; ++y) {
        const uint8_t* row = pixmap.PixelPtr(0, y);
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

TEST(PixmapFormats, TablesGiveSizeAndAlphaOfEveryCode) {
    // The index is the format code: code 0 has no size and no alpha, and codes 2, 5 and 6 are the
    // ones with 8 alpha bits.
    const int32_t bytes[7] = {0, 1, 1, 3, 3, 4, 4};
    const int32_t alpha[7] = {0, 0, 8, 0, 0, 8, 8};
    for (int32_t code = 0; code <= 6; ++code) {
        EXPECT_EQ(BytesPerPixel[code], bytes[code]) << "format " << code;
        EXPECT_EQ(AlphaBitsPerPixel[code], alpha[code]) << "format " << code;
    }
}

struct ReadCase {
    int32_t format;
    int32_t expected;  // value read from memory bytes 10, 20, 30, 40
};

TEST(PixmapFormats, ReadPixelBuildsTheValueFromMemoryBytes) {
    // Each value shows the byte order of its format, e.g. BGR24 takes 10, 20, 30 as blue, green,
    // red and so reads red 30. Formats without alpha read alpha 255, ALPHA8 reads its byte as
    // alpha over white, and codes 0 and 7 read 0.
    const ReadCase cases[] = {
        {FORMAT_GREY8, Argb(255, 10, 10, 10)},
        {FORMAT_ALPHA8, Argb(10, 255, 255, 255)},
        {FORMAT_BGR24, Argb(255, 30, 20, 10)},
        {FORMAT_RGB24, Argb(255, 10, 20, 30)},
        {FORMAT_BGRA32, Argb(40, 30, 20, 10)},
        {FORMAT_RGBA32, Argb(40, 10, 20, 30)},
        {0, 0},
        {7, 0},
    };
    for (const ReadCase& c : cases) {
        // Pixel (1, 1) of a 2 x 2 image with a wide pitch, so the address arithmetic counts.
        uint8_t memory[2 * 16] = {};
        // Unknown codes use 4 bytes, so the pattern still fits the 32-byte buffer; pixel (1, 1)
        // starts one pitch of 16 plus one pixel in.
        const int32_t bpp = c.format >= 1 && c.format <= 6 ? BytesPerPixel[c.format] : 4;
        const uint8_t pattern[4] = {10, 20, 30, 40};
        // Four bytes are always copied; narrower formats use only the first ones, e.g. GREY8 sees
        // just 10.
        std::memcpy(memory + 16 + bpp, pattern, 4);
        auto pixmap = TPixmap::CreateStatic(memory, 2, 2, 16, c.format);
        EXPECT_EQ(pixmap->ReadPixel(1, 1), c.expected) << "format " << c.format;
    }
}

TEST(PixmapFormats, OpaqueAndAlphaOnlyValuesAreNegative) {
    uint8_t v = 0;
    // Grey 0 reads as opaque black, 0xFF000000, which is -16777216 as a signed value.
    EXPECT_EQ(TPixmap::CreateStatic(&v, 1, 1, 1, FORMAT_GREY8)->ReadPixel(0, 0), -16777216);
    v = 128;
    // Alpha 128 sets the top bit, so the value read is negative.
    EXPECT_LT(TPixmap::CreateStatic(&v, 1, 1, 1, FORMAT_ALPHA8)->ReadPixel(0, 0), 0);
}

struct WriteCase {
    int32_t format;
    std::vector<uint8_t> expected;  // bytes stored for alpha 40, red 30, green 20, blue 12
};

TEST(PixmapFormats, WritePixelStoresTheTableBytes) {
    // The value written is alpha 40, red 30, green 20, blue 12; GREY8 stores (30 + 20 + 12) / 3 =
    // 20, and ALPHA8 stores only the alpha.
    const WriteCase cases[] = {
        {FORMAT_GREY8, {20}},
        {FORMAT_ALPHA8, {40}},
        {FORMAT_BGR24, {12, 20, 30}},
        {FORMAT_RGB24, {30, 20, 12}},
        {FORMAT_BGRA32, {12, 20, 30, 40}},
        {FORMAT_RGBA32, {30, 20, 12, 40}},
    };
    for (const WriteCase& c : cases) {
        uint8_t memory[2 * 16];
        std::memset(memory, 0xEE, sizeof memory);
        auto pixmap = TPixmap::CreateStatic(memory, 2, 2, 16, c.format);
        EXPECT_EQ(pixmap->WritePixel(1, 1, Argb(40, 30, 20, 12)), 0);
        const int32_t bpp = BytesPerPixel[c.format];
        EXPECT_EQ(Bytes(memory + 16 + bpp, bpp), c.expected) << "format " << c.format;
        // Nothing around the pixel changes.
        for (int32_t i = 0; i < 32; ++i) {
            // Only bytes 16 + bpp up to 16 + 2 * bpp may change; the 0xEE fill elsewhere catches a
            // write into the neighbouring pixel or row.
            if (i < 16 + bpp || i >= 16 + 2 * bpp) {
                ASSERT_EQ(memory[i], 0xEE) << "format " << c.format << " byte " << i;
            }
        }
    }
}

TEST(PixmapFormats, WritePixelOnUnknownFormatStoresNothing) {
    uint8_t memory[8];
    std::memset(memory, 0xEE, sizeof memory);
    // Code 9 is no known format, so both WritePixel and ClearPixels must leave all eight bytes as
    // they were.
    auto pixmap = TPixmap::CreateStatic(memory, 2, 1, 8, 9);
    pixmap->WritePixel(0, 0, -1);
    pixmap->ClearPixels(-1);
    for (uint8_t b : memory) EXPECT_EQ(b, 0xEE);
}

TEST(PixmapFormats, GreyStoresTheTruncatedMeanOfTheColours) {
    uint8_t v = 0;
    auto pixmap = TPixmap::CreateStatic(&v, 1, 1, 1, FORMAT_GREY8);
    // The mean of 255, 128 and 0 is 383 / 3 = 127.67, stored as 127; the alpha has no effect.
    pixmap->WritePixel(0, 0, Argb(0, 255, 128, 0));
    EXPECT_EQ(v, 127);
    pixmap->WritePixel(0, 0, Argb(0, 255, 255, 255));
    EXPECT_EQ(v, 255);
}

TEST(PixmapFormats, WriteThenReadKeepsWhatTheFormatCanHold) {
    const int32_t value = Argb(0x12, 0xC4, 0x5A, 0x07);
    for (int32_t format : kAllFormats) {
        // The last argument is the row alignment in bytes: with 4 the pitch rounds up to a
        // multiple of 4, with 1 rows are tight.
        auto pixmap = TPixmap::Create(3, 2, format, 4);
        pixmap->WritePixel(2, 1, value);
        const int32_t read = pixmap->ReadPixel(2, 1);
        switch (format) {
            case FORMAT_BGRA32:
            case FORMAT_RGBA32:
                EXPECT_EQ(read, value);
                break;
            case FORMAT_BGR24:
            case FORMAT_RGB24:
                EXPECT_EQ(read, Argb(255, 0xC4, 0x5A, 0x07));
                break;
            case FORMAT_ALPHA8:
                EXPECT_EQ(read, Argb(0x12, 255, 255, 255));
                break;
            case FORMAT_GREY8: {
                // (196 + 90 + 7) / 3 = 293 / 3 = 97 after truncation, repeated in all three
                // channels with alpha 255.
                const uint32_t grey = (0xC4 + 0x5A + 0x07) / 3;
                EXPECT_EQ(read, Argb(255, grey, grey, grey));
                break;
            }
        }
    }
}

TEST(PixmapMemory, CreateRoundsThePitchAndAlignsTheStart) {
    struct Case {
        int32_t w, h, format, pitch, capacity;
    };
    // Pitch is width times bytes per pixel rounded up to 4, e.g. 7 * 3 = 21 becomes 24; capacity
    // is pitch times height, and width 0 gives 0 for both.
    const Case cases[] = {
        {1024, 512, FORMAT_BGRA32, 4096, 2097152},
        {3, 1, FORMAT_RGB24, 12, 12},
        {5, 3, FORMAT_ALPHA8, 8, 24},
        {7, 2, FORMAT_BGR24, 24, 48},
        {0, 4, FORMAT_RGBA32, 0, 0},
    };
    for (const Case& c : cases) {
        auto pixmap = TPixmap::Create(c.w, c.h, c.format, 4);
        EXPECT_EQ(pixmap->width, c.w);
        EXPECT_EQ(pixmap->height, c.h);
        EXPECT_EQ(pixmap->format, c.format);
        EXPECT_EQ(pixmap->pitch, c.pitch) << c.w << " x " << c.h;
        EXPECT_EQ(pixmap->capacity, c.capacity) << c.w << " x " << c.h;
        ASSERT_NE(pixmap->pixels, nullptr);
        // The start is 16-byte aligned even though rows are only rounded to 4.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pixmap->pixels) % 16, 0u);
        EXPECT_EQ(pixmap->_source, nullptr);
        // The whole capacity is usable.
        if (c.capacity > 0) std::memset(pixmap->pixels, 0xAB, static_cast<size_t>(c.capacity));
    }
}

TEST(PixmapMemory, NewAndStaticPixmapsHaveTheirFields) {
    TPixmap empty;
    EXPECT_EQ(empty.pixels, nullptr);
    EXPECT_EQ(empty.width + empty.height + empty.pitch + empty.format + empty.capacity, 0);

    uint8_t memory[40];
    auto pixmap = TPixmap::CreateStatic(memory, 3, 2, 20, FORMAT_BGR24);
    EXPECT_EQ(pixmap->pixels, memory);
    EXPECT_EQ(pixmap->pitch, 20);
    EXPECT_EQ(pixmap->capacity, -1);
    // PixelPtr(x, y) is pixels + y * pitch + x * bytes per pixel: 20 + 2 * 3.
    EXPECT_EQ(pixmap->PixelPtr(2, 1), memory + 20 + 6);
}

TEST(PixmapMemory, WindowSharesMemoryAndKeepsItsParentAlive) {
    std::weak_ptr<TPixmap> parentRef;
    std::shared_ptr<TPixmap> window;
    {
        auto parent = TPixmap::Create(10, 8, FORMAT_RGB24, 4);
        parent->ClearPixels(0);
        parentRef = parent;
        // Origin (3, 2) in the parent, 4 x 5 pixels, using the parent's pitch and memory.
        window = TPixmap::Window(parent, 3, 2, 4, 5);
        EXPECT_EQ(window->pitch, parent->pitch);
        EXPECT_EQ(window->format, FORMAT_RGB24);
        EXPECT_EQ(window->capacity, -1);
        EXPECT_EQ(window->_source, parent);
        EXPECT_EQ(window->PixelPtr(0, 0), parent->PixelPtr(3, 2));
        // Parent pixel (4, 3) is window pixel (1, 1), read back after the block ends.
        parent->WritePixel(4, 3, Argb(255, 1, 2, 3));
    }
    // The only reference to the parent is the window's.
    ASSERT_FALSE(parentRef.expired());
    EXPECT_EQ(window->ReadPixel(1, 1), Argb(255, 1, 2, 3));
    window->WritePixel(3, 4, Argb(255, 7, 8, 9));
    // Window pixel (3, 4) is parent pixel (6, 6), so a write through the window shows in the
    // parent.
    EXPECT_EQ(parentRef.lock()->ReadPixel(6, 6), Argb(255, 7, 8, 9));
    window.reset();
    // Dropping the window releases the last reference to the parent.
    EXPECT_TRUE(parentRef.expired());
}

TEST(PixmapMemory, ClearPixelsLeavesTheBytesPastEachRow) {
    for (int32_t value : {0, Argb(9, 8, 7, 6)}) {
        uint8_t memory[3 * 16];
        std::memset(memory, 0xEE, sizeof memory);
        // Three BGRA32 pixels fill 12 of the 16 bytes of each row; bytes 12 to 15 are padding and
        // must keep 0xEE.
        auto pixmap = TPixmap::CreateStatic(memory, 3, 3, 16, FORMAT_BGRA32);
        pixmap->ClearPixels(value);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(pixmap->ReadPixel(x, y), value);
            for (int32_t i = 12; i < 16; ++i) EXPECT_EQ(memory[y * 16 + i], 0xEE);
        }
    }
}

TEST(PixmapMemory, ClearPixelsOnTightRowsClearsEverything) {
    for (int32_t format : kAllFormats) {
        // Alignment 1 makes the pitch equal to the row bytes, so the capacity holds no padding and
        // every byte must be cleared.
        auto pixmap = TPixmap::Create(4, 3, format, 1);
        std::memset(pixmap->pixels, 0xEE, static_cast<size_t>(pixmap->capacity));
        pixmap->ClearPixels(0);
        for (int32_t i = 0; i < pixmap->capacity; ++i) ASSERT_EQ(pixmap->pixels[i], 0);
        pixmap->ClearPixels(Argb(200, 100, 50, 30));
        // A 1 x 1 pixmap given the same value holds what each format keeps of it, such as the grey
        // mean or only the alpha.
        auto expected = TPixmap::Create(1, 1, format, 1);
        expected->WritePixel(0, 0, Argb(200, 100, 50, 30));
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 4; ++x) {
                ASSERT_EQ(pixmap->ReadPixel(x, y), expected->ReadPixel(0, 0));
            }
        }
    }
}

TEST(PixmapMemory, CopyIsIndependentAndDropsThePadding) {
    uint8_t memory[4 * 32];
    auto source = TPixmap::CreateStatic(memory, 5, 4, 32, FORMAT_BGR24);
    std::memset(memory, 0xEE, sizeof memory);
    // Filling after the memset leaves the padding at 0xEE and makes only the pixel bytes random.
    FillRandom(*source, 1);
    auto copy = source->Copy();
    // The copy gets its own pitch, 5 * 3 = 15 rounded up to 16, instead of the source's 32.
    EXPECT_EQ(copy->pitch, 16);
    EXPECT_EQ(copy->format, FORMAT_BGR24);
    EXPECT_EQ(PixelBytes(*copy), PixelBytes(*source));
    copy->WritePixel(0, 0, Argb(255, 1, 1, 1));
    // The two values differ, showing the copy has its own memory.
    EXPECT_NE(source->ReadPixel(0, 0), copy->ReadPixel(0, 0));
}

TEST(PixmapConvert, EveryPairAgreesWithReadAndWritePixel) {
    // 300 pixels crosses the chunk size of the conversion between two non-RGBA formats.
    const int32_t count = 300;
    for (int32_t from : kAllFormats) {
        auto source = TPixmap::Create(count, 1, from, 4);
        FillRandom(*source, static_cast<uint32_t>(from));
        for (int32_t to : kAllFormats) {
            auto expected = TPixmap::Create(count, 1, to, 4);
            // Reference result: each pixel read as ARGB and written in the target format one at a
            // time.
            for (int32_t x = 0; x < count; ++x) expected->WritePixel(x, 0, source->ReadPixel(x, 0));

            // Four spare 0xEE bytes after the run catch a write past count pixels.
            std::vector<uint8_t> run(static_cast<size_t>(count) * BytesPerPixel[to] + 4, 0xEE);
            // ConvertPixelRun takes raw bytes with no pitch, which works here because the source
            // is a single row.
            ConvertPixelRun(source->pixels, from, run.data(), to, count);
            EXPECT_EQ(Bytes(run.data(), count * BytesPerPixel[to]), PixelBytes(*expected))
                << from << " -> " << to;
            for (size_t i = run.size() - 4; i < run.size(); ++i) EXPECT_EQ(run[i], 0xEE);

            // Convert must match the same reference for every pair, from == to included.
            auto converted = source->Convert(to);
            EXPECT_EQ(converted->format, to);
            EXPECT_EQ(PixelBytes(*converted), PixelBytes(*expected)) << from << " -> " << to;
        }
    }
}

TEST(PixmapConvert, ConvertToTheSameFormatIsAnIndependentCopy) {
    auto source = TPixmap::Create(7, 5, FORMAT_RGB24, 4);
    FillRandom(*source, 3);
    auto copy = source->Convert(FORMAT_RGB24);
    EXPECT_NE(copy->pixels, source->pixels);
    EXPECT_EQ(PixelBytes(*copy), PixelBytes(*source));
    const auto before = PixelBytes(*source);
    copy->ClearPixels(0);
    EXPECT_EQ(PixelBytes(*source), before);
}

TEST(PixmapConvert, PasteOfAlphaIntoBgraStoresWhiteWithThatAlpha) {
    auto glyph = TPixmap::Create(3, 2, FORMAT_ALPHA8, 4);
    FillRandom(*glyph, 4);
    auto target = TPixmap::Create(6, 5, FORMAT_BGRA32, 4);
    target->ClearPixels(0);
    // Paste reports 0; an ALPHA8 pixel at (2, 1) onward becomes 255, 255, 255 with the glyph byte
    // as alpha, and everything outside the 3 x 2 area stays 0.
    EXPECT_EQ(target->Paste(*glyph, 2, 1), 0);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            const uint8_t* p = target->PixelPtr(x, y);
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            const std::vector<uint8_t> expected =
                inside ? std::vector<uint8_t>{255, 255, 255, *glyph->PixelPtr(x - 2, y - 1)}
                       : std::vector<uint8_t>{0, 0, 0, 0};
            EXPECT_EQ(Bytes(p, 4), expected) << x << ", " << y;
        }
    }
}

TEST(PixmapConvert, PasteReadsOnlyTheSourcePixelsOfAWindow) {
    auto parent = TPixmap::Create(8, 6, FORMAT_RGB24, 4);
    FillRandom(*parent, 5);
    auto window = TPixmap::Window(parent, 2, 1, 3, 4);
    auto target = TPixmap::Create(3, 4, FORMAT_RGBA32, 4);
    // The window's rows lie a parent pitch apart, so Paste must step by that pitch and take only 3
    // pixels from each row.
    target->Paste(*window, 0, 0);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(target->ReadPixel(x, y), parent->ReadPixel(x + 2, y + 1));
        }
    }
}

// An RGBA32 pixmap of w x h from a list of per-channel byte values (same value in R, G, B, A).
std::shared_ptr<TPixmap> Levels(int32_t w, int32_t h, const std::vector<int>& levels) {
    auto pixmap = TPixmap::Create(w, h, FORMAT_RGBA32, 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The same byte goes into all four channels, so any channel can be checked.
            std::memset(pixmap->PixelPtr(x, y), levels[static_cast<size_t>(y * w + x)], 4);
        }
    }
    return pixmap;
}

std::vector<int> LevelsOf(const TPixmap& pixmap, int32_t channel) {
    std::vector<int> out;
    for (int32_t y = 0; y < pixmap.height; ++y) {
        for (int32_t x = 0; x < pixmap.width; ++x) out.push_back(pixmap.PixelPtr(x, y)[channel]);
    }
    return out;
}

TEST(PixmapScale, HalvingTakesTheTruncatedMeanOfEachBlock) {
    // The blocks' sums are 47, 255, 5 and 805; divided by 4 and truncated they give 11, 63, 1 and
    // 201.
    auto source = Levels(4, 4,
                         {10, 11, 0, 0,    //
                          12, 14, 0, 255,  //
                          1, 1, 200, 201,  //
                          1, 2, 202, 202});
    for (auto scale : {ScalePixmap, ScalePixmapBilinear}) {
        auto half = scale(source, 2, 2);
        EXPECT_EQ(half->format, FORMAT_RGBA32);
        for (int32_t c = 0; c < 4; ++c) {
            EXPECT_EQ(LevelsOf(*half, c), (std::vector<int>{11, 63, 1, 201}));
        }
    }
}

TEST(PixmapScale, ResultKeepsTheSourceFormat) {
    auto source = TPixmap::Create(4, 2, FORMAT_BGR24, 4);
    // Halving 4 x 2 to 2 x 1: the left block gives (0 + 2 + 4 + 6) / 4 = 3, then 13 and 23, and
    // the right gives (100 + 0 + 50 + 3) / 4 = 38 in each byte.
    const uint8_t row0[] = {0, 10, 20, 2, 12, 22, 100, 100, 100, 0, 0, 0};
    const uint8_t row1[] = {4, 14, 24, 6, 16, 26, 50, 50, 50, 3, 3, 3};
    std::memcpy(source->PixelPtr(0, 0), row0, sizeof row0);
    std::memcpy(source->PixelPtr(0, 1), row1, sizeof row1);
    for (auto scale : {ScalePixmap, ScalePixmapBilinear}) {
        auto half = scale(source, 2, 1);
        EXPECT_EQ(half->format, FORMAT_BGR24);
        EXPECT_EQ(Bytes(half->pixels, 6), (std::vector<uint8_t>{3, 13, 23, 38, 38, 38}));
    }
}

TEST(PixmapScale, SamplesAreClampedAtBothEdges) {
    // Upscaling 2 -> 4: the outer samples fall before the first and after the last pixel and
    // take them unblended; the inner ones blend at 1/4 and 3/4.
    auto row = ScalePixmap(Levels(2, 1, {0, 200}), 4, 1);
    EXPECT_EQ(LevelsOf(*row, 0), (std::vector<int>{0, 50, 150, 200}));
    auto column = ScalePixmap(Levels(1, 2, {0, 200}), 1, 4);
    EXPECT_EQ(LevelsOf(*column, 2), (std::vector<int>{0, 50, 150, 200}));
    // 3 -> 2: samples at 0.25 and 1.75.
    auto third = ScalePixmap(Levels(3, 1, {0, 100, 200}), 2, 1);
    // Blending at 0.25 between 0 and 100 gives 25, and at 1.75 between 100 and 200 gives 175;
    // these positions fit (i + 0.5) * source / target - 0.5.
    EXPECT_EQ(LevelsOf(*third, 1), (std::vector<int>{25, 175}));
    // One pixel spread over 3 x 3 stays itself everywhere.
    auto spread = ScalePixmap(Levels(1, 1, {77}), 3, 3);
    EXPECT_EQ(LevelsOf(*spread, 3), std::vector<int>(9, 77));
    // 2 x 2 -> 3 x 3: the centre blends all four at 1/2, 1/2 (0+10+20+30)/4 = 15.
    auto grid = ScalePixmap(Levels(2, 2, {0, 10, 20, 30}), 3, 3);
    // Sample positions are -1/6 (clamped to 0), 0.5 and 7/6 (clamped to 1), so row 0 is 0, 5, 10
    // and row 2 is 20, 25, 30.
    EXPECT_EQ(LevelsOf(*grid, 0), (std::vector<int>{0, 5, 10, 10, 15, 20, 20, 25, 30}));
}

TEST(PixmapScale, ShortcutGivesTheBytesOfTheGeneralRule) {
    const int32_t sizes[][2] = {{1, 1},  {2, 2},    {2, 1},   {1, 2},   {3, 5},  {4, 4},
                                {5, 4},  {6, 7},    {8, 1},   {16, 16}, {17, 9}, {33, 64},
                                {64, 3}, {128, 32}, {31, 31}, {2, 130}};
    uint32_t seed = 100;
    for (int32_t format : kAllFormats) {
        for (const auto& size : sizes) {
            const int32_t w = size[0];
            const int32_t h = size[1];
            // A window into a wider parent, so the source pitch exceeds its rows.
            auto parent = TPixmap::Create(w + 3, h + 2, format, 4);
            FillRandom(*parent, ++seed);
            auto source = TPixmap::Window(parent, 1, 1, w, h);
            const int32_t targets[][2] = {
                {w / 2, h / 2}, {w, h / 2}, {w / 2, h}, {w, h}, {(w + 1) / 2, (h + 1) / 2}};
            for (const auto& target : targets) {
                if (target[0] < 1 || target[1] < 1) continue;
                // For every format and size here, a window source included, ScalePixmap must give
                // exactly the bytes of ScalePixmapBilinear.
                auto fast = ScalePixmap(source, target[0], target[1]);
                auto rule = ScalePixmapBilinear(source, target[0], target[1]);
                ASSERT_EQ(fast->format, format);
                ASSERT_EQ(fast->width, target[0]);
                ASSERT_EQ(fast->height, target[1]);
                ASSERT_EQ(PixelBytes(*fast), PixelBytes(*rule))
                    << "format " << format << ", " << w << " x " << h << " -> " << target[0]
                    << " x " << target[1];
            }
        }
    }
}

TEST(PixmapMask, MaskColourBecomesTransparentWithItsNeighboursMean) {
    // The mask colour with red 255, green 0, blue 255, laid out in RGB24 byte order.
    const uint8_t mask[3] = {255, 0, 255};
    auto source = TPixmap::Create(3, 3, FORMAT_RGB24, 4);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 3; ++x) std::memcpy(source->PixelPtr(x, y), mask, 3);
    }
    // Only the top-left pixel is unmasked at first.
    source->WritePixel(0, 0, Argb(0, 255, 0, 0));
    // Alpha is dropped in RGB24, so (0, 0) is red, (2, 2) is blue and the other seven pixels keep
    // the mask colour.
    source->WritePixel(2, 2, Argb(0, 0, 0, 255));
    auto masked = MaskPixmapColour(source, 255, 0, 255);
    ASSERT_EQ(masked->format, FORMAT_RGBA32);
    // Unmasked pixels become opaque copies; masked ones get alpha 0 and the truncated mean of
    // their unmasked neighbours, diagonals included. The centre sees red and blue, giving (255 +
    // 0) / 2 = 127 in red and blue, and a pixel with no unmasked neighbour becomes 0, 0, 0, 0.
    const std::vector<std::vector<uint8_t>> expected = {
        {255, 0, 0, 255}, {255, 0, 0, 0},   {0, 0, 0, 0},    //
        {255, 0, 0, 0},   {127, 0, 127, 0}, {0, 0, 255, 0},  //
        {0, 0, 0, 0},     {0, 0, 255, 0},   {0, 0, 255, 255}};
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(Bytes(masked->PixelPtr(x, y), 4), expected[static_cast<size_t>(y * 3 + x)])
                << x << ", " << y;
        }
    }
}

TEST(PixmapMask, AllMaskGivesTransparentBlackAndOthersAreOpaqueCopies) {
    auto allMask = TPixmap::Create(4, 2, FORMAT_BGRA32, 4);
    allMask->ClearPixels(Argb(17, 1, 2, 3));
    // Every pixel matches the mask, so each one ends up as 0, transparent black, whatever its
    // alpha was.
    auto cleared = MaskPixmapColour(allMask, 1, 2, 3);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(cleared->ReadPixel(x, y), 0);
    }

    auto colours = TPixmap::Create(5, 3, FORMAT_BGRA32, 4);
    FillRandom(*colours, 9);
    // No byte can equal 300, so each pixel is copied with its alpha forced to 255.
    auto copied = MaskPixmapColour(colours, 300, 0, 0);  // matches no pixel
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(copied->ReadPixel(x, y),
                      static_cast<int32_t>(static_cast<uint32_t>(colours->ReadPixel(x, y)) |
                                           0xFF000000u));
        }
    }
}

}  // namespace
}  // namespace glyphgrid
