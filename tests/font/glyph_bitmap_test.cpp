/*
 * Checks GlyphCoveragePixmap, which turns a rasteriser's bitmap in any of several pixel modes into
 * an 8-bit alpha pixmap with an optional border of zeros. Each parameterised case gives raw bytes,
 * width, rows and a pitch that may be negative or shorter than a row, with the pixel size and
 * coverage expected; the test reads back every byte up to the padded pitch for borders 0 and 1.
 * GlyphBitmapPixelWidth and GlyphBitmapPixelRows give the pixel size, which differs from the
 * sample size for the LCD modes. Separate tests expect no pixmap for zero pixels across, unknown
 * modes, null buffers and overflowing sizes, and a border-only pixmap for zero rows.
 */
#include "font/glyph_bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace glyphgrid {
namespace {

// A bitmap case: the bytes exactly as a rasteriser would leave them (no byte more, so a read
// beyond a row shows under the address sanitizer) and the coverage expected, top row first.
struct BitmapCase {
    const char* name;
    GlyphPixelMode mode;
    // Width and rows count samples, and pitch is bytes per row, negative when rows are stored
    // bottom up.
    int32_t width, rows, pitch;
    std::vector<uint8_t> bytes;
    // Pixels after conversion: a third of the samples across for Lcd, and a third of the rows for
    // LcdV.
    int32_t pixelWidth, pixelRows;
    std::vector<uint8_t> coverage;
};

void PrintTo(const BitmapCase& c, std::ostream* out) {
    *out << c.name;
}

class GlyphCoverageTest : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(GlyphCoverageTest, ConvertsEveryPixelAndAddsTheBorder) {
    const BitmapCase& c = GetParam();
    const std::vector<uint8_t> bytes = c.bytes;  // exactly sized heap copy
    GlyphBitmap bitmap;
    bitmap.width = c.width;
    bitmap.rows = c.rows;
    bitmap.pitch = c.pitch;
    bitmap.mode = c.mode;
    // A negative pitch has the buffer point at the lowest row in memory, which is the first byte.
    bitmap.buffer = bytes.data();
    // For LcdAveragesThreeSamples, 6 samples must give 2 pixels; for LcdVerticalAveragesThreeRows,
    // 3 rows must give 1.
    EXPECT_EQ(GlyphBitmapPixelWidth(bitmap), c.pixelWidth);
    EXPECT_EQ(GlyphBitmapPixelRows(bitmap), c.pixelRows);

    for (const int32_t border : {0, 1}) {
        SCOPED_TRACE(border);
        const auto pixmap = GlyphCoveragePixmap(bitmap, border);
        ASSERT_NE(pixmap, nullptr);
        EXPECT_EQ(pixmap->format, FORMAT_ALPHA8);
        // Rows of the result are padded to a multiple of 4 bytes.
        EXPECT_EQ(pixmap->pitch % 4, 0);
        ASSERT_EQ(pixmap->width, c.pixelWidth + 2 * border);
        ASSERT_EQ(pixmap->height, c.pixelRows + 2 * border);
        for (int32_t y = 0; y < pixmap->height; ++y) {
            // Padding bytes at the row ends are 0 as well.
            for (int32_t x = 0; x < pixmap->pitch; ++x) {
                const int32_t bx = x - border, by = y - border;
                const bool inside = bx >= 0 && by >= 0 && bx < c.pixelWidth && by < c.pixelRows;
                const uint8_t want =
                    inside ? c.coverage[static_cast<size_t>(by * c.pixelWidth + bx)] : 0;
                ASSERT_EQ(pixmap->pixels[y * pixmap->pitch + x], want) << x << ", " << y;
            }
        }
    }
}

// Worked cases: Mono reads the most significant bit first, so 0b10110000 gives 255, 0, 255, 255;
// Gray2 scales 2-bit values by 85 and Gray4 4-bit values by 17, so 0x80's high nibble 8 gives 136;
// Lcd averages three samples with rounding, so (255 + 255 + 254) / 3 gives 255; Bgra keeps the
// fourth byte of each pixel; and in Gray the pitch of 4 makes the fourth byte, 9, row padding that
// is skipped.
INSTANTIATE_TEST_SUITE_P(
    Modes, GlyphCoverageTest,
    ::testing::Values(
        BitmapCase{"Gray",
                   GlyphPixelMode::Gray,
                   3,
                   2,
                   4,
                   {0, 17, 255, 9, 128, 64, 1, 7},
                   3,
                   2,
                   {0, 17, 255, 128, 64, 1}},
        BitmapCase{"GrayBottomUp",
                   GlyphPixelMode::Gray,
                   3,
                   2,
                   -3,
                   {128, 64, 1, 0, 17, 255},
                   3,
                   2,
                   {0, 17, 255, 128, 64, 1}},
        BitmapCase{"MonoMostSignificantBitLeftmost",
                   GlyphPixelMode::Mono,
                   10,
                   2,
                   2,
                   {0b10110000, 0b01000000, 0b00000001, 0b10000000},
                   10,
                   2,
                   {255, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0}},
        BitmapCase{"MonoBottomUp",
                   GlyphPixelMode::Mono,
                   3,
                   2,
                   -1,
                   {0b01000000, 0b10100000},
                   3,
                   2,
                   {255, 0, 255, 0, 255, 0}},
        BitmapCase{"Gray2",
                   GlyphPixelMode::Gray2,
                   5,
                   1,
                   2,
                   {0b00011011, 0b11000000},
                   5,
                   1,
                   {0, 85, 170, 255, 255}},
        BitmapCase{"Gray4", GlyphPixelMode::Gray4, 3, 1, 2, {0x0F, 0x80}, 3, 1, {0, 255, 136}},
        BitmapCase{"LcdAveragesThreeSamples",
                   GlyphPixelMode::Lcd,
                   6,
                   1,
                   6,
                   {0, 30, 60, 255, 255, 254},
                   2,
                   1,
                   {30, 255}},
        BitmapCase{"LcdVerticalAveragesThreeRows",
                   GlyphPixelMode::LcdV,
                   2,
                   3,
                   2,
                   {0, 90, 30, 90, 60, 90},
                   2,
                   1,
                   {30, 90}},
        BitmapCase{"BgraGivesAlpha",
                   GlyphPixelMode::Bgra,
                   2,
                   1,
                   8,
                   {10, 20, 30, 40, 1, 2, 3, 200},
                   2,
                   1,
                   {40, 200}},
        // A pitch shorter than the row: only the bytes of the row are read.
        BitmapCase{"ShortPitchReadsNothingBeyondTheRow",
                   GlyphPixelMode::Gray,
                   4,
                   2,
                   2,
                   {5, 6, 7, 8},
                   4,
                   2,
                   {5, 6, 0, 0, 7, 8, 0, 0}},
        BitmapCase{"ShortPitchMono",
                   GlyphPixelMode::Mono,
                   12,
                   1,
                   1,
                   {0xFF},
                   12,
                   1,
                   {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GlyphCoverage, NoPixelsAcrossGivesNoPixmap) {
    const uint8_t byte = 0xFF;
    // The fields run buffer, width, rows, pitch, mode; a width of 0 leaves no pixels across.
    GlyphBitmap bitmap{&byte, 0, 1, 1, GlyphPixelMode::Gray};
    EXPECT_EQ(GlyphCoveragePixmap(bitmap, 1), nullptr);
    // Two LCD samples make no whole pixel.
    bitmap = {&byte, 2, 1, 6, GlyphPixelMode::Lcd};  // fewer than three samples
    EXPECT_EQ(GlyphCoveragePixmap(bitmap, 1), nullptr);
}

TEST(GlyphCoverage, UnknownModesAndMissingBuffersGiveNoPixmap) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // The None mode, the value 42 outside the enumeration, and below a null buffer with real rows
    // all give no pixmap.
    EXPECT_EQ(GlyphCoveragePixmap({bytes, 2, 2, 2, GlyphPixelMode::None}, 1), nullptr);
    EXPECT_EQ(GlyphCoveragePixmap({bytes, 2, 2, 2, static_cast<GlyphPixelMode>(42)}, 1), nullptr);
    EXPECT_EQ(GlyphCoveragePixmap({nullptr, 2, 2, 2, GlyphPixelMode::Gray}, 1), nullptr);
}

TEST(GlyphCoverage, ZeroRowsGiveOnlyTheBorder) {
    // With zero rows the null buffer is never read; the border alone gives 5 by 2 bytes, all zero.
    const auto pixmap = GlyphCoveragePixmap({nullptr, 3, 0, 3, GlyphPixelMode::Gray}, 1);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->width, 5);
    EXPECT_EQ(pixmap->height, 2);
    for (int32_t i = 0; i < pixmap->pitch * pixmap->height; ++i) EXPECT_EQ(pixmap->pixels[i], 0);
}

TEST(GlyphCoverage, SizesBeyondAPixmapGiveNoPixmap) {
    // 50000 x 50000 bytes do not fit a 32-bit byte count; nothing is read or allocated.
    const uint8_t byte = 0;
    EXPECT_EQ(GlyphCoveragePixmap({&byte, 50000, 50000, 50000, GlyphPixelMode::Gray}, 1), nullptr);
}

}  // namespace
}  // namespace glyphgrid
