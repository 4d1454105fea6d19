// Coverage pixmaps from glyph bitmaps.
#include "font/glyph_bitmap.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace glyphgrid {

namespace {

// Row access that stays inside each row's |pitch| bytes; bytes beyond read as 0.
class RowReader {
  public:
    // Points top_ at the visual top row for either row order, so Row(r) can step by the signed
    // pitch; with pitch -8 and 3 rows, top_ is buffer + 16 and Row(1) is buffer + 8.
    explicit RowReader(const GlyphBitmap& bitmap)
        : pitch_(bitmap.pitch), rowBytes_(bitmap.pitch < 0 ? -pitch_ : pitch_) {
        top_ = bitmap.buffer;
        // Bottom-up rows: the top row is the last one in memory.
        if (pitch_ < 0 && bitmap.rows > 0) top_ += rowBytes_ * (bitmap.rows - 1);
    }

    const uint8_t* Row(int32_t r) const { return top_ + pitch_ * r; }
    ptrdiff_t RowBytes() const { return rowBytes_; }
    // A byte index past the row's bytes reads 0, so a width larger than the pitch allows gives
    // transparent pixels instead of reading into the next row.
    uint8_t Byte(const uint8_t* row, ptrdiff_t i) const { return i < rowBytes_ ? row[i] : 0; }

  private:
    ptrdiff_t pitch_;
    ptrdiff_t rowBytes_;
    const uint8_t* top_ = nullptr;
};

uint8_t Mean3(int a, int b, int c) {
    // Rounds to nearest: 255, 255 and 0 give 511 / 3 = 170; the largest sum, 766, still gives 255.
    return static_cast<uint8_t>((a + b + c + 1) / 3);
}

// Writes the coverage of pixel row r, width pixels, to out.
void ReadCoverageRow(const GlyphBitmap& bitmap, const RowReader& reader, int32_t r, int32_t width,
                     uint8_t* out) {
    const uint8_t* row = reader.Row(r);
    switch (bitmap.mode) {
        case GlyphPixelMode::Gray: {
            // Copies no more than one row holds; the output bytes left over keep the 0 the pixmap
            // was cleared to.
            const ptrdiff_t count = std::min<ptrdiff_t>(width, reader.RowBytes());
            std::memcpy(out, row, static_cast<size_t>(count));
            break;
        }
        case GlyphPixelMode::Mono:
            for (int32_t x = 0; x < width; ++x) {
                // Bit 7 of each byte is the leftmost pixel: x = 10 reads byte 1, bit 5.
                out[x] = ((reader.Byte(row, x >> 3) >> (7 - (x & 7))) & 1) != 0 ? 255 : 0;
            }
            break;
        case GlyphPixelMode::Gray2:
            for (int32_t x = 0; x < width; ++x) {
                const int level = (reader.Byte(row, x >> 2) >> (6 - 2 * (x & 3))) & 3;
                // Levels 0..3 times 85 give 0, 85, 170 and 255; x = 5 reads byte 1 shifted right
                // by 4.
                out[x] = static_cast<uint8_t>(level * 85);
            }
            break;
        case GlyphPixelMode::Gray4:
            for (int32_t x = 0; x < width; ++x) {
                const int level = (reader.Byte(row, x >> 1) >> (4 - 4 * (x & 1))) & 15;
                // Levels 0..15 times 17 span 0..255; even x sits in the top nibble.
                out[x] = static_cast<uint8_t>(level * 17);
            }
            break;
        case GlyphPixelMode::Lcd:
            for (int32_t x = 0; x < width; ++x) {
                const ptrdiff_t i = 3 * static_cast<ptrdiff_t>(x);
                out[x] =
                    Mean3(reader.Byte(row, i), reader.Byte(row, i + 1), reader.Byte(row, i + 2));
            }
            break;
        case GlyphPixelMode::LcdV: {
            // Pixel row r comes from sample rows 3r to 3r + 2, which stay inside because the pixel
            // rows were counted as rows / 3.
            const uint8_t* r0 = reader.Row(3 * r);
            const uint8_t* r1 = reader.Row(3 * r + 1);
            const uint8_t* r2 = reader.Row(3 * r + 2);
            for (int32_t x = 0; x < width; ++x) {
                out[x] = Mean3(reader.Byte(r0, x), reader.Byte(r1, x), reader.Byte(r2, x));
            }
            break;
        }
        case GlyphPixelMode::Bgra:
            for (int32_t x = 0; x < width; ++x) {
                // Byte 3 of each four-byte pixel is alpha.
                out[x] = reader.Byte(row, 4 * static_cast<ptrdiff_t>(x) + 3);
            }
            break;
        case GlyphPixelMode::None:
            break;
    }
}

bool KnownMode(GlyphPixelMode mode) {
    // Depends on Mono through Bgra being the contiguous values 1..7; None and any other number are
    // rejected.
    return mode >= GlyphPixelMode::Mono && mode <= GlyphPixelMode::Bgra;
}

}  // namespace

int32_t GlyphBitmapPixelWidth(const GlyphBitmap& bitmap) {
    // Truncates: 10 Lcd samples give 3 pixels and the tenth sample is never read.
    return bitmap.mode == GlyphPixelMode::Lcd ? bitmap.width / 3 : bitmap.width;
}

int32_t GlyphBitmapPixelRows(const GlyphBitmap& bitmap) {
    return bitmap.mode == GlyphPixelMode::LcdV ? bitmap.rows / 3 : bitmap.rows;
}

std::shared_ptr<TPixmap> GlyphCoveragePixmap(const GlyphBitmap& bitmap, int32_t border) {
    const int32_t width = GlyphBitmapPixelWidth(bitmap);
    const int32_t rows = GlyphBitmapPixelRows(bitmap);
    // Zero pixels across gives null, but zero rows still gives a pixmap of only its border.
    if (width <= 0 || rows < 0 || border < 0 || !KnownMode(bitmap.mode)) return nullptr;
    if (rows > 0 && bitmap.buffer == nullptr) return nullptr;

    // A pixmap addresses its bytes with 32-bit ints.
    const int64_t outWidth = static_cast<int64_t>(width) + 2 * static_cast<int64_t>(border);
    const int64_t outRows = static_cast<int64_t>(rows) + 2 * static_cast<int64_t>(border);
    // Rounds the row up to a multiple of 4, the alignment the pixmap is created with: 5 pixels
    // plus a border of 1 on each side gives 7, then 8.
    const int64_t outPitch = (outWidth + 3) & ~int64_t{3};
    if (outPitch * outRows > std::numeric_limits<int32_t>::max()) return nullptr;

    std::shared_ptr<TPixmap> pixmap = TPixmap::Create(
        static_cast<int32_t>(outWidth), static_cast<int32_t>(outRows), FORMAT_ALPHA8, 4);
    // Clearing the whole buffer is what makes the border, the row padding and any pixel a row does
    // not write 0.
    std::memset(pixmap->pixels, 0,
                static_cast<size_t>(pixmap->pitch) * static_cast<size_t>(pixmap->height));
    const RowReader reader(bitmap);
    for (int32_t r = 0; r < rows; ++r) {
        ReadCoverageRow(bitmap, reader, r, width, pixmap->PixelPtr(border, r + border));
    }
    return pixmap;
}

}  // namespace glyphgrid
