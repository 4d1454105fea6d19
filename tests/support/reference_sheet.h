// The sheets the tool should make, computed here independently with FreeType called directly,
// and the decoding of the PNGs it writes: shared by the end-to-end tests of the generator.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace glyphgrid::testing {

namespace fs = std::filesystem;

constexpr int kSheetWidth = 1024;
constexpr int kSheetHeight = 512;

// A sheet as the tool should make it: the coverage bits, and the four lines of its text.
struct ExpectedSheet {
    std::vector<unsigned char> lit;  // 1024 x 512, 1 where the sheet is white
    int tileCount = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    std::vector<int> widths;
    std::string text;
    std::vector<int> overhanging;  // codes whose ink reaches outside their own tile
};

// The progress line of a sheet: its tiles, the characters that did not fit, and the glyphs
// (by character, in UTF-8) whose ink reaches outside their tiles.
inline std::string ProgressLine(const std::string& base, const ExpectedSheet& sheet) {
    std::string line = base + ": " + std::to_string(sheet.tileCount) + " tiles of " +
                       std::to_string(sheet.tileWidth) + " x " + std::to_string(sheet.tileHeight);
    if (sheet.tileCount < 224) {
        line += "; " + std::to_string(224 - sheet.tileCount) + " characters did not fit";
    }
    if (!sheet.overhanging.empty()) {
        line += "; " + std::to_string(sheet.overhanging.size()) +
                (sheet.overhanging.size() == 1 ? " glyph reaches outside its tile:"
                                               : " glyphs reach outside their tiles:");
        for (int c : sheet.overhanging) {
            line += ' ';
            if (c < 128) {
                line += static_cast<char>(c);
            } else {
                line += static_cast<char>(0xC0 | (c >> 6));
                line += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }
    return line + "\n";
}

inline std::string SettingsText(const ExpectedSheet& sheet) {
    std::string widths;
    for (size_t i = 0; i < sheet.widths.size(); ++i) {
        if (i) widths += ",";
        widths += std::to_string(sheet.widths[i]);
    }
    return "Font Tiles : 32 to " + std::to_string(sheet.tileCount) + "\r\n" +
           "Font Tile Width : " + std::to_string(sheet.tileWidth) + "\r\n" +
           "Font Tile Height : " + std::to_string(sheet.tileHeight) + "\r\n" +
           "Font Kerning Widths : " + widths + "\r\n";
}

// Lays out and rasterises a sheet with FreeType directly: cells as wide as the widest advance
// and as high as the line height, rows while y + height < 512, glyph bitmaps placed by their
// offsets below the ascender, coverage 128 and above lit; clipped to the window's back buffer.
inline ExpectedSheet ComputeSheet(const std::string& fontPath, int size, int windowWidth = 1024,
                                  int windowHeight = 512) {
    ExpectedSheet sheet;
    sheet.lit.assign(static_cast<size_t>(kSheetWidth) * kSheetHeight, 0);
    FT_Library library;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    EXPECT_EQ(FT_New_Face(library, fontPath.c_str(), 0, &face), 0);
    EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, size), 0);
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    sheet.tileHeight = static_cast<int>(face->size->metrics.height >> 6);

    auto advance = [&](int code) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return 0;
        return static_cast<int>(face->glyph->advance.x >> 6);
    };
    for (int c = 32; c <= 255; ++c) sheet.tileWidth = std::max(sheet.tileWidth, advance(c));

    int x = 0;
    int y = 0;
    for (int c = 32; c <= 255; ++c) {
        if (y + sheet.tileHeight >= kSheetHeight) continue;
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_RENDER) == 0) {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const int left = x + face->glyph->bitmap_left;
            const int top = y + ascender - face->glyph->bitmap_top;
            bool outside = false;
            for (int r = 0; r < static_cast<int>(bitmap.rows); ++r) {
                for (int col = 0; col < static_cast<int>(bitmap.width); ++col) {
                    const int px = left + col;
                    const int py = top + r;
                    if (bitmap.buffer[r * bitmap.pitch + col] >= 128 &&
                        (px < x || py < y || px >= x + sheet.tileWidth ||
                         py >= y + sheet.tileHeight)) {
                        outside = true;
                    }
                    if (px < 0 || py < 0 || px >= std::min(kSheetWidth, windowWidth) ||
                        py >= std::min(kSheetHeight, windowHeight)) {
                        continue;
                    }
                    if (bitmap.buffer[r * bitmap.pitch + col] >= 128) {
                        sheet.lit[static_cast<size_t>(py) * kSheetWidth + px] = 1;
                    }
                }
            }
            if (outside) sheet.overhanging.push_back(c);
        }
        ++sheet.tileCount;
        x += sheet.tileWidth;
        if (x + sheet.tileWidth > kSheetWidth) {
            x = 0;
            y += sheet.tileHeight;
        }
        sheet.widths.push_back(advance(c));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    sheet.text = SettingsText(sheet);
    return sheet;
}

// Checks the three outputs of one sheet against the expectation, pixel by pixel.
inline void ExpectSheetFiles(const fs::path& base, const ExpectedSheet& expected) {
    SCOPED_TRACE(base.string());
    EXPECT_EQ(ReadFile(base.string() + " - Settings.txt"), expected.text);
    Image white;
    Image aliased;
    ASSERT_TRUE(ReadPng(base.string() + "_White.png", white));
    ASSERT_TRUE(ReadPng(base.string() + "_Aliased.png", aliased));
    ASSERT_EQ(white.width, kSheetWidth);
    ASSERT_EQ(white.height, kSheetHeight);
    ASSERT_EQ(aliased.width, kSheetWidth);
    ASSERT_EQ(aliased.height, kSheetHeight);
    int mismatches = 0;
    for (size_t i = 0; i < expected.lit.size(); ++i) {
        const unsigned char a = expected.lit[i] ? 255 : 0;
        const unsigned char* w = &white.rgba[i * 4];
        const unsigned char* s = &aliased.rgba[i * 4];
        const bool ok = w[0] == 255 && w[1] == 255 && w[2] == 255 && w[3] == a && s[0] == a &&
                        s[1] == a && s[2] == a && s[3] == a;
        if (!ok && ++mismatches <= 5) {
            ADD_FAILURE() << "pixel (" << i % kSheetWidth << ", " << i / kSheetWidth
                          << ") expected alpha " << int(a) << ", white " << int(w[0]) << ","
                          << int(w[1]) << "," << int(w[2]) << "," << int(w[3]) << ", aliased "
                          << int(s[0]) << "," << int(s[1]) << "," << int(s[2]) << "," << int(s[3]);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace glyphgrid::testing
