// The yardstick for a run's speed: a minimal single-threaded program that does the essential
// work of one tile sheet per font and size - rasterise the 224 characters with FreeType, lay
// them out on a 1024 x 512 grid with the coverage thresholded at 128, and write the white and
// the aliased image as PNG at compression level 5 - and nothing else.
//
// Usage: baseline_sheets SIZE FONT... (the PNGs go into the working folder)
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 512;

// Writes a 1024 x 512 buffer of four bytes per pixel, stored blue, green, red, alpha, as an 8-bit
// RGBA PNG; PNG_TRANSFORM_BGR swaps blue and red on the way out. It returns false if the file
// cannot be opened or libpng reports an error.
bool WritePng(const std::string& path, const std::vector<unsigned char>& bgra) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so from now on an error frees the write
    // structures, closes the file and returns false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 5);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) {
        // Each row pointer aims into the caller's buffer with a stride of 1024 * 4 = 4096 bytes;
        // the const_cast is there only because libpng's row type is non-const.
        rows[y] = const_cast<png_bytep>(bgra.data() + static_cast<size_t>(y) * kWidth * 4);
    }
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_BGR, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SIZE FONT...\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[1]);
    FT_Library library;
    if (FT_Init_FreeType(&library)) return 1;
    // The buffers are made once and reused for every font: coverage holds one byte per pixel, and
    // white and aliased hold four.
    std::vector<unsigned char> coverage(static_cast<size_t>(kWidth) * kHeight);
    std::vector<unsigned char> white(coverage.size() * 4);
    std::vector<unsigned char> aliased(coverage.size() * 4);
    for (int f = 2; f < argc; ++f) {
        FT_Face face;
        if (FT_New_Face(library, argv[f], 0, &face) || FT_Set_Pixel_Sizes(face, 0, size)) return 1;
        // Metrics are 26.6 fixed point, so shifting right by 6 floors them to whole pixels; for
        // example, 1216 becomes 19.
        const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
        const int cellHeight = static_cast<int>(face->size->metrics.height >> 6);
        int cellWidth = 0;
        // The first pass takes the widest advance over the codes that load; codes that fail to
        // load are skipped.
        for (int c = 32; c <= 255; ++c) {
            if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) {
                cellWidth = std::max(cellWidth, static_cast<int>(face->glyph->advance.x >> 6));
            }
        }
        std::fill(coverage.begin(), coverage.end(), 0);
        int x = 0;
        int y = 0;
        // Rows are drawn only while a whole cell fits: with cellHeight 38 that is y = 0 to 456,
        // thirteen rows, and it stops at 494 because 494 + 38 >= 512.
        for (int c = 32; c <= 255 && y + cellHeight < kHeight; ++c) {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER) == 0) {
                const FT_Bitmap& bitmap = face->glyph->bitmap;
                const int left = x + face->glyph->bitmap_left;
                // Puts the glyph's baseline `ascender` pixels below the top of its cell.
                const int top = y + ascender - face->glyph->bitmap_top;
                for (unsigned r = 0; r < bitmap.rows; ++r) {
                    for (unsigned col = 0; col < bitmap.width; ++col) {
                        const int px = left + static_cast<int>(col);
                        const int py = top + static_cast<int>(r);
                        if (px < 0 || py < 0 || px >= kWidth || py >= kHeight) continue;
                        // This is the threshold: coverage 0 to 127 is dropped and 128 to 255
                        // becomes 255; source rows are stepped by the bitmap's pitch.
                        if (bitmap.buffer[r * bitmap.pitch + col] >= 128) {
                            coverage[static_cast<size_t>(py) * kWidth + px] = 255;
                        }
                    }
                }
            }
            // The cell advances even when a code fails to load, so each code keeps its slot; with
            // cellWidth 0 every glyph lands at x = 0.
            x += cellWidth;
            // Wraps when the next cell would cross the right edge: with cellWidth 30, cells start
            // at 0 to 990, which is 34 per row.
            if (x + cellWidth > kWidth) {
                x = 0;
                y += cellHeight;
            }
        }
        // In the white sheet, colour is 255 and alpha is the coverage; in the aliased sheet all
        // four bytes are the coverage, so each pixel is transparent black or opaque white.
        for (size_t i = 0; i < coverage.size(); ++i) {
            const unsigned char a = coverage[i];
            white[i * 4 + 0] = 255;
            white[i * 4 + 1] = 255;
            white[i * 4 + 2] = 255;
            white[i * 4 + 3] = a;
            aliased[i * 4 + 0] = aliased[i * 4 + 1] = aliased[i * 4 + 2] = aliased[i * 4 + 3] = a;
        }
        // Sheets are numbered by font order from argv[2]: sheet0_White.png, sheet0_Aliased.png,
        // and so on.
        const std::string base = "sheet" + std::to_string(f - 2);
        if (!WritePng(base + "_White.png", white) || !WritePng(base + "_Aliased.png", aliased)) {
            return 1;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return 0;
}
