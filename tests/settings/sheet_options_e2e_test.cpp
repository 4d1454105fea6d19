// End-to-end tests of the sheet options: the real executable runs with each settings key alone
// and with several together; every PNG is decoded and compared pixel by pixel with a sheet
// made here with FreeType called directly in the same render mode, and every BMFont
// descriptor is read back by a reader of its own (the text records by a tokenizer here, the
// XML by Python's standard parser) and checked against FreeType (and its kerning against
// HarfBuzz's shaping of each pair of characters), including strings composed from it.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bmfont_records.h"
#include "support/code_page_reference.h"
#include "support/font_files.h"
#include "support/reference_kerning.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"
#include "support/xml_elements.h"

namespace {

namespace fs = std::filesystem;
using glyphgrid::testing::CodePage;
using glyphgrid::testing::Image;
using glyphgrid::testing::MakeRangeKerningFont;
using glyphgrid::testing::ReadFile;
using glyphgrid::testing::ReadPng;
using glyphgrid::testing::RunResult;
using glyphgrid::testing::RunToolIn;

using glyphgrid::testing::kDejaVuMono;
using glyphgrid::testing::kDejaVuSans;
using glyphgrid::testing::kLiberationSerif;

// Threshold and Mono both draw a pixel at full intensity once its coverage reaches 128. Mono
// differs in asking FreeType for 1-bit bitmaps, so coverage is only ever 0 or 255. Smooth blends
// the gray coverage into the sheet.
enum class Mode { Threshold, Mono, Smooth };

// What a run is asked for, as the reference sheet needs it.
struct Request {
    // The defaults are the sheet that a run with no RENDER, SHEET WIDTH, SHEET HEIGHT or CODEPAGE
    // key is expected to make, as the cases built with Request() rely on.
    explicit Request(Mode m = Mode::Threshold, int width = 1024, int height = 512,
                     const char* page = "")
        : mode(m), sheetWidth(width), sheetHeight(height), codePage(page) {}
    Mode mode;
    int sheetWidth;
    int sheetHeight;
    std::string codePage;  // iconv name; empty for code = character
};

// A glyph as FreeType renders it in the mode: coverage 0..255 per pixel, placed relative to
// the pen at the top of the line.
struct Glyph {
    bool present = false;  // the font has the character
    // Zero means FT_Get_Char_Index found no glyph for the character.
    unsigned index = 0;
    // Whole pixels: the 26.6 fixed-point advance is shifted right by 6, which truncates.
    int advance = 0;
    int left = 0;  // bitmap offset from the pen
    // Rows from the top of the line (the ascender) down to the bitmap's first row. For example,
    // ascender 15 and bitmap_top 11 give 4.
    int top = 0;
    int width = 0;
    int rows = 0;
    // Row-major, width * rows entries.
    std::vector<unsigned char> coverage;
    // The pixels this glyph draws: coverage that passes the masked blend, or any on a smooth
    // sheet.
    bool Draws(int x, int y, Mode mode) const {
        // x must lie in 0..width-1 and y in 0..rows-1; no bounds are checked.
        const unsigned char a = coverage[static_cast<size_t>(y) * width + x];
        // The 128 cut-off is the same one ComputeReference applies, so the ink tested here is
        // exactly the ink drawn on a non-smooth reference sheet.
        return mode == Mode::Smooth ? a > 0 : a >= 128;
    }
};

// Opens one font file at one pixel size with its own FreeType library, and pairs it with the
// kerning reference for the same file and size.
class Face {
  public:
    Face(const std::string& path, int size, Mode mode) : mode_(mode), kerning_(path, size) {
        EXPECT_EQ(FT_Init_FreeType(&library_), 0);
        EXPECT_EQ(FT_New_Face(library_, path.c_str(), 0, &face_), 0);
        // A width of 0 makes FreeType use the height for both, so size is the pixel height of the
        // em.
        EXPECT_EQ(FT_Set_Pixel_Sizes(face_, 0, size), 0);
    }
    // The face is released before the library it was created from.
    ~Face() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    FT_Face Get() const { return face_; }
    // Both metrics come in 26.6 fixed point and are truncated to whole pixels. Height is the line
    // spacing, which becomes the tile height.
    int Ascender() const { return static_cast<int>(face_->size->metrics.ascender >> 6); }
    int Height() const { return static_cast<int>(face_->size->metrics.height >> 6); }

    // Renders one character and copies its bitmap into an 8-bit coverage buffer, whatever bit
    // depth FreeType produced.
    Glyph Render(int character) const {
        Glyph g;
        // A negative character gets a glyph with present false and no bitmap, so its tile draws
        // nothing.
        if (character < 0) return g;
        g.index = FT_Get_Char_Index(face_, static_cast<FT_ULong>(character));
        // Without the mono target, FT_LOAD_RENDER gives the default 8-bit gray bitmap.
        const FT_Int32 flags = FT_LOAD_RENDER | (mode_ == Mode::Mono ? FT_LOAD_TARGET_MONO : 0);
        // Index 0 is the font's missing-glyph slot, so a character the font lacks is reported
        // absent rather than drawn as a box.
        if (g.index == 0 || FT_Load_Glyph(face_, g.index, flags) != 0) return g;
        g.present = true;
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        g.advance = static_cast<int>(slot->advance.x >> 6);
        g.left = slot->bitmap_left;
        // bitmap_top measures up from the baseline, so subtracting it from the ascender measures
        // down from the line's top instead.
        g.top = Ascender() - slot->bitmap_top;
        g.width = static_cast<int>(bitmap.width);
        g.rows = static_cast<int>(bitmap.rows);
        g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
        // Guards the decoding below, which assumes one bit per pixel in Mono and one byte per
        // pixel otherwise.
        EXPECT_EQ(bitmap.pixel_mode, mode_ == Mode::Mono ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY);
        for (int y = 0; y < g.rows; ++y) {
            // The row stride is the pitch, not the width, because FreeType may pad each row; a
            // mono row of 10 pixels still takes at least 2 bytes.
            const unsigned char* row = bitmap.buffer + y * bitmap.pitch;
            for (int x = 0; x < g.width; ++x) {
                const unsigned char a =
                    mode_ == Mode::Mono ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255 : row[x];
                g.coverage[static_cast<size_t>(y) * g.width + x] = a;
            }
        }
        return g;
    }

    // The kerning of two characters as HarfBuzz shapes them (see support/reference_kerning.h).
    int Kerning(int left, int right) const { return kerning_.Amount(left, right); }

  private:
    Mode mode_;
    mutable glyphgrid::testing::ReferenceKerning kerning_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// One drawn tile of the reference sheet.
struct Tile {
    // The byte value, 32 to 255, that the tile stands for on the sheet.
    int code = 0;
    // The character the code page maps the byte to; -1 draws nothing.
    int character = -1;
    // Top-left corner of the tile on the sheet; the glyph is placed at this pen plus its left and
    // top.
    int penX = 0;
    int penY = 0;
    Glyph glyph;
};

// The sheet the tool should make, computed with FreeType directly.
struct Reference {
    int width = 0;
    int height = 0;
    // Row-major, width * height entries. This is the alpha of every white-image pixel and all four
    // channels of the aliased image.
    std::vector<unsigned char> value;  // the drawn intensity per pixel
    // The widest advance over all 224 codes, including codes whose tiles are not drawn.
    int tileWidth = 0;
    int tileHeight = 0;
    int ascender = 0;
    std::vector<Tile> tiles;
    std::string text;  // the sheet settings text
};

// Works in two passes. The first renders all 224 codes so the tile width (the widest advance) is
// known before anything is placed. The second lays the tiles out left to right and top to bottom,
// draws each glyph unclipped to its tile, and builds the settings text from the drawn tiles.
Reference ComputeReference(const Face& face, const Request& request) {
    Reference sheet;
    sheet.width = request.sheetWidth;
    sheet.height = request.sheetHeight;
    sheet.value.assign(static_cast<size_t>(sheet.width) * sheet.height, 0);
    sheet.tileHeight = face.Height();
    sheet.ascender = face.Ascender();
    // With an empty page name each code maps to itself, as the comment on Request::codePage says.
    const std::array<int, 224> chars = CodePage(request.codePage);
    std::vector<Glyph> glyphs;
    for (int c = 32; c <= 255; ++c) {
        glyphs.push_back(face.Render(chars[static_cast<size_t>(c - 32)]));
        sheet.tileWidth = std::max(sheet.tileWidth, glyphs.back().advance);
    }
    int x = 0, y = 0;
    std::string widths;
    for (int c = 32; c <= 255; ++c) {
        // Once a row would reach the bottom edge, every later code is skipped, because y no longer
        // changes. With height 128 and tile height 19, rows start at 0, 19, ..., 95; at y = 114,
        // 114 + 19 >= 128 stops the layout, leaving six rows.
        if (y + sheet.tileHeight >= sheet.height) continue;
        Tile tile{c, chars[static_cast<size_t>(c - 32)], x, y, glyphs[static_cast<size_t>(c - 32)]};
        const Glyph& g = tile.glyph;
        for (int r = 0; r < g.rows; ++r) {
            for (int col = 0; col < g.width; ++col) {
                // Ink is clipped only to the sheet, not to the tile, so a glyph can mark pixels in
                // a neighbouring tile.
                const int px = x + g.left + col, py = y + g.top + r;
                if (px < 0 || py < 0 || px >= sheet.width || py >= sheet.height) continue;
                unsigned char& d = sheet.value[static_cast<size_t>(py) * sheet.width + px];
                const unsigned a = g.coverage[static_cast<size_t>(r) * g.width + col];
                if (request.mode == Mode::Smooth) {
                    // Source-over blend with rounding. For coverage 128 on 0: (32640 + 127) / 255
                    // = 128. For coverage 128 on 255: the result stays 255.
                    d = static_cast<unsigned char>((255 * a + d * (255 - a) + 127) / 255);
                } else if (a >= 128) {
                    d = 255;
                }
            }
        }
        sheet.tiles.push_back(tile);
        x += sheet.tileWidth;
        // The row wraps when the next tile would cross the right edge. With width 256 and tile
        // width 20, tiles start at 0 to 220, twelve per row.
        if (x + sheet.tileWidth > sheet.width) {
            x = 0;
            y += sheet.tileHeight;
        }
        // One advance per drawn tile in code order; an absent glyph contributes 0.
        if (!widths.empty()) widths += ",";
        widths += std::to_string(g.advance);
    }
    // The number after "to" is the count of drawn tiles, not the last code; the lines end in CRLF.
    sheet.text = "Font Tiles : 32 to " + std::to_string(sheet.tiles.size()) + "\r\n" +
                 "Font Tile Width : " + std::to_string(sheet.tileWidth) + "\r\n" +
                 "Font Tile Height : " + std::to_string(sheet.tileHeight) + "\r\n" +
                 "Font Kerning Widths : " + widths + "\r\n";
    return sheet;
}

// ---- Independent readers of BMFont descriptors: records of named fields. ----

using Record = glyphgrid::testing::BmfontRecord;
using glyphgrid::testing::Only;
using glyphgrid::testing::ParseBmfontText;
using glyphgrid::testing::ParseBmfontXml;

// ---- The test table. ----

struct SheetCase {
    const char* name;
    // The exact text written to settings.ini before the run.
    std::string settings;
    // File name and source; an empty source is the range kerning font, made in the test.
    std::vector<std::pair<std::string, std::string>> fonts;
    // The sizes the settings ask for; each one is checked in its own output_<size> folder.
    std::vector<int> sizes;
    Request request;
    std::string bmfont;                            // "", "TEXT" or "XML"
    std::vector<std::pair<int, int>> kerned = {};  // pairs the font kerns
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const SheetCase& c, std::ostream* out) {
    *out << c.name;
}

// Each test gets a fresh temporary folder holding the executable, settings.ini and a fonts folder.
// The run's outputs are checked there against references computed in the test.
class SheetOptionsRun : public ::testing::TestWithParam<SheetCase> {
  protected:
    void SetUp() override {
        // The tool runs inside this folder, so it is copied in beside the settings and fonts it
        // reads.
        fs::copy_file(GLYPHGRID_EXE, dir_ / "glyphgrid");
        fs::create_directories(dir_ / "fonts");
    }

    // The white and aliased images against the reference, pixel by pixel.
    void ExpectImages(const std::string& base, const Reference& ref) {
        Image white, aliased;
        ASSERT_TRUE(ReadPng(base + "_White.png", white));
        ASSERT_TRUE(ReadPng(base + "_Aliased.png", aliased));
        // Sizes are asserted first because the loop below indexes both images by the reference's
        // pixel count.
        ASSERT_EQ(white.width, ref.width);
        ASSERT_EQ(white.height, ref.height);
        ASSERT_EQ(aliased.width, ref.width);
        ASSERT_EQ(aliased.height, ref.height);
        int mismatches = 0;
        for (size_t i = 0; i < ref.value.size(); ++i) {
            const unsigned char a = ref.value[i];
            const unsigned char* w = &white.rgba[i * 4];
            const unsigned char* s = &aliased.rgba[i * 4];
            const bool ok = w[0] == 255 && w[1] == 255 && w[2] == 255 && w[3] == a && s[0] == a &&
                            s[1] == a && s[2] == a && s[3] == a;
            if (!ok && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel (" << i % ref.width << ", " << i / ref.width
                              << ") expected " << int(a) << ", white alpha " << int(w[3])
                              << ", aliased " << int(s[0]);
            }
        }
        EXPECT_EQ(mismatches, 0);
        // Kept for ExpectComposedStrings, which reads glyph boxes from this image's alpha.
        page_ = white;
    }

    // Reads the descriptor with the reader the case names and checks each record against FreeType:
    // record order, info and common fields, the page file, one char per present glyph with its ink
    // box, the exact set of nonzero kernings, and finally strings composed from it.
    void ExpectDescriptor(const std::string& base, const std::string& fileName, const Face& face,
                          int size, const Reference& ref, const SheetCase& c) {
        const std::string file = ReadFile(base + ".fnt");
        ASSERT_FALSE(file.empty()) << base << ".fnt";
        const std::vector<Record> records =
            c.bmfont == "XML" ? ParseBmfontXml(file) : ParseBmfontText(file);
        // At least info, common, page, chars and one record more.
        ASSERT_GE(records.size(), 5u);
        // The order of the records.
        EXPECT_EQ(records[0].tag, "info");
        EXPECT_EQ(records[1].tag, "common");
        EXPECT_EQ(records[2].tag, "page");
        EXPECT_EQ(records[3].tag, "chars");

        const Record& info = records[0];
        // The face name must be FreeType's family name, compared as a string.
        EXPECT_EQ(info.fields.at("face"), face.Get()->family_name);
        EXPECT_EQ(info.Int("size"), size);
        EXPECT_EQ(info.Int("smooth"), c.request.mode == Mode::Smooth ? 1 : 0);
        EXPECT_EQ(info.Int("bold"), (face.Get()->style_flags & FT_STYLE_FLAG_BOLD) ? 1 : 0);
        EXPECT_EQ(info.Int("italic"), (face.Get()->style_flags & FT_STYLE_FLAG_ITALIC) ? 1 : 0);
        EXPECT_EQ(info.Int("unicode"), 1);
        const Record& common = records[1];
        // The line height is the tile height, and base is the ascender, since the pen sits at the
        // tile's top.
        EXPECT_EQ(common.Int("lineHeight"), ref.tileHeight);
        EXPECT_EQ(common.Int("base"), ref.ascender);
        EXPECT_EQ(common.Int("scaleW"), ref.width);
        EXPECT_EQ(common.Int("scaleH"), ref.height);
        EXPECT_EQ(common.Int("pages"), 1);
        EXPECT_EQ(records[2].Int("id"), 0);
        EXPECT_EQ(records[2].fields.at("file"), fileName + "_White.png");
        // The page file is named relative to the folder holding the .fnt.
        EXPECT_TRUE(fs::exists(fs::path(base).parent_path() / records[2].fields.at("file")));

        // One char per drawn tile whose character the font has; the box is the glyph's own
        // drawn pixels within its tile.
        const std::vector<Record> chars = Only(records, "char");
        EXPECT_EQ(records[3].Int("count"), static_cast<int>(chars.size()));
        // Keyed by character, so a character reached from two codes counts once, through the later
        // tile.
        std::map<int, const Tile*> tiles;  // by character
        for (const Tile& t : ref.tiles) {
            if (t.glyph.present) tiles[t.character] = &t;
        }
        ASSERT_EQ(chars.size(), tiles.size());
        std::map<int, Record> byId;
        for (const Record& r : chars) {
            EXPECT_EQ(r.Int("page"), 0);
            // 15 sets all four channel bits: the glyph is in every channel of the page.
            EXPECT_EQ(r.Int("chnl"), 15);
            byId[r.Int("id")] = r;
        }
        for (const auto& [character, tile] : tiles) {
            SCOPED_TRACE("character " + std::to_string(character));
            ASSERT_EQ(byId.count(character), 1u);
            const Record& r = byId[character];
            const Glyph& g = tile->glyph;
            // The box of the glyph's drawn pixels, counted only where they fall inside both the
            // tile and the sheet. A glyph whose only ink lies at tile columns 2..9 and rows 4..15
            // gives width 8, height 12, xoffset 2, yoffset 4.
            int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
            for (int y = 0; y < g.rows; ++y) {
                for (int x = 0; x < g.width; ++x) {
                    const int tx = g.left + x, ty = g.top + y;  // from the pen
                    if (!g.Draws(x, y, c.request.mode) || tx < 0 || ty < 0 || tx >= ref.tileWidth ||
                        ty >= ref.tileHeight || tile->penX + tx >= ref.width ||
                        tile->penY + ty >= ref.height) {
                        continue;
                    }
                    x0 = std::min(x0, tx), y0 = std::min(y0, ty);
                    x1 = std::max(x1, tx), y1 = std::max(y1, ty);
                }
            }
            // A glyph with no ink in its tile, such as a space, must have a zero box and zero
            // offsets but still its advance.
            const bool blank = x1 < x0;
            EXPECT_EQ(r.Int("width"), blank ? 0 : x1 - x0 + 1);
            EXPECT_EQ(r.Int("height"), blank ? 0 : y1 - y0 + 1);
            EXPECT_EQ(r.Int("xoffset"), blank ? 0 : x0);
            EXPECT_EQ(r.Int("yoffset"), blank ? 0 : y0);
            // The box sits on the page at the tile's pen plus the offsets.
            EXPECT_EQ(r.Int("x"), tile->penX + r.Int("xoffset"));
            EXPECT_EQ(r.Int("y"), tile->penY + r.Int("yoffset"));
            EXPECT_EQ(r.Int("xadvance"), g.advance);
        }

        // Every nonzero kerning between two of these characters, and nothing else.
        std::set<std::array<int, 3>> expected, written;
        for (const auto& [a, ta] : tiles) {
            for (const auto& [b, tb] : tiles) {
                const int k = face.Kerning(a, b);
                if (k != 0) expected.insert({a, b, k});
            }
        }
        const std::vector<Record> kernings = Only(records, "kerning");
        for (const Record& k : kernings) {
            written.insert({k.Int("first"), k.Int("second"), k.Int("amount")});
        }
        EXPECT_EQ(written, expected);
        // The set merges duplicates, so a pair written twice would make the record count larger
        // than the set.
        EXPECT_EQ(written.size(), kernings.size()) << "no pair twice";
        ASSERT_EQ(Only(records, "kernings").size(), 1u);
        EXPECT_EQ(Only(records, "kernings")[0].Int("count"), static_cast<int>(kernings.size()));
        // The case's listed pairs must really kern, so an empty expected set cannot pass for a
        // font that was meant to kern.
        for (const auto& [a, b] : c.kerned) EXPECT_NE(face.Kerning(a, b), 0) << a << " " << b;

        ExpectComposedStrings(face, ref, byId, tiles, c.request.mode);
    }

    // Strings drawn from the descriptor and the page (pen at the line's top-left, each box at
    // pen + offset, pen += xadvance + kerning) against the same strings from FreeType's glyphs
    // placed directly. Only characters whose own ink lies in their tile and whose box no other
    // glyph's ink reaches can match; the others are counted.
    void ExpectComposedStrings(const Face& face, const Reference& ref, std::map<int, Record>& byId,
                               const std::map<int, const Tile*>& tiles, Mode mode) {
        // Which glyph's ink covers each sheet pixel, and how many do.
        std::vector<int> owners(ref.value.size(), 0);
        // The character whose ink last reached the pixel; it is only meaningful where owners is 1.
        std::vector<int> owner(ref.value.size(), -1);
        std::map<int, bool> inside;  // all of a glyph's ink lies in its tile
        for (const auto& [character, tile] : tiles) {
            const Glyph& g = tile->glyph;
            inside[character] = true;
            for (int y = 0; y < g.rows; ++y) {
                for (int x = 0; x < g.width; ++x) {
                    if (!g.Draws(x, y, mode)) continue;
                    const int tx = g.left + x, ty = g.top + y;
                    // Ink outside the tile rules the character out, but it is still recorded
                    // below, because it can spoil another glyph's box.
                    if (tx < 0 || ty < 0 || tx >= ref.tileWidth || ty >= ref.tileHeight) {
                        inside[character] = false;
                    }
                    const int px = tile->penX + tx, py = tile->penY + ty;
                    if (px < 0 || py < 0 || px >= ref.width || py >= ref.height) continue;
                    const size_t i = static_cast<size_t>(py) * ref.width + px;
                    ++owners[i];
                    owner[i] = character;
                }
            }
        }
        std::vector<int> clean;
        int others = 0;
        for (const auto& [character, tile] : tiles) {
            const Record& r = byId[character];
            // A character is clean when all its ink is in its tile and every pixel of its box is
            // either unowned or owned by it alone.
            bool ok = inside[character];
            for (int y = r.Int("y"); ok && y < r.Int("y") + r.Int("height"); ++y) {
                for (int x = r.Int("x"); ok && x < r.Int("x") + r.Int("width"); ++x) {
                    const size_t i = static_cast<size_t>(y) * ref.width + x;
                    if (owners[i] > 1 || (owners[i] == 1 && owner[i] != character)) ok = false;
                }
            }
            if (ok) {
                clean.push_back(character);
            } else {
                ++others;
            }
        }
        RecordProperty("composable_characters", static_cast<int>(clean.size()));
        RecordProperty("characters_reached_by_other_ink", others);
        // For example, 200 characters need at least 150 clean ones.
        EXPECT_GE(clean.size(), tiles.size() * 3 / 4)
            << others << " characters have ink outside their tile or another glyph's ink";

        // The clean characters in code order, then in reverse, in lines of up to 24, so that
        // pairs the font kerns come up in both orders.
        std::vector<int> sequence = clean;
        // The reverse run makes each neighbouring pair appear in the opposite order too. Where the
        // two runs meet, the last clean character follows itself.
        sequence.insert(sequence.end(), clean.rbegin(), clean.rend());
        for (size_t start = 0; start < sequence.size(); start += 24) {
            const std::vector<int> text(
                sequence.begin() + static_cast<ptrdiff_t>(start),
                sequence.begin() + static_cast<ptrdiff_t>(std::min(start + 24, sequence.size())));
            const int margin = 64;
            // Each slot is the tile width plus 8. The 64-pixel margin on every side gives room for
            // offsets and kerning that move ink away from the pen.
            const int w = 24 * (ref.tileWidth + 8) + 2 * margin, h = ref.tileHeight + 2 * margin;
            std::vector<unsigned char> fromFnt(static_cast<size_t>(w) * h, 0);
            std::vector<unsigned char> direct(fromFnt.size(), 0);
            int penFnt = margin, penDirect = margin;
            for (size_t i = 0; i < text.size(); ++i) {
                const Record& r = byId[text[i]];
                for (int y = 0; y < r.Int("height"); ++y) {
                    for (int x = 0; x < r.Int("width"); ++x) {
                        // The white page's alpha channel holds the drawn intensity.
                        const unsigned char a =
                            page_.rgba[(static_cast<size_t>(r.Int("y") + y) * page_.width +
                                        r.Int("x") + x) *
                                           4 +
                                       3];
                        unsigned char& d =
                            fromFnt[static_cast<size_t>(margin + r.Int("yoffset") + y) * w +
                                    penFnt + r.Int("xoffset") + x];
                        // Both canvases combine overlapping ink by maximum, so the result does not
                        // depend on drawing order.
                        d = std::max(d, a);
                    }
                }
                const Glyph& g = tiles.at(text[i])->glyph;
                for (int y = 0; y < g.rows; ++y) {
                    for (int x = 0; x < g.width; ++x) {
                        if (!g.Draws(x, y, mode)) continue;
                        // Outside Smooth, every pixel that passes the threshold is 255, which
                        // matches what the sheet holds there.
                        const unsigned char a =
                            mode == Mode::Smooth ? g.coverage[static_cast<size_t>(y) * g.width + x]
                                                 : 255;
                        unsigned char& d = direct[static_cast<size_t>(margin + g.top + y) * w +
                                                  penDirect + g.left + x];
                        d = std::max(d, a);
                    }
                }
                // Kerning applies only between neighbours in the same line, and the pen does not
                // move after the last character.
                if (i + 1 < text.size()) {
                    int kerning = 0;
                    // The last record for the pair wins; a pair with no record kerns by 0.
                    for (const Record& k : kernings_) {
                        if (k.Int("first") == text[i] && k.Int("second") == text[i + 1])
                            kerning = k.Int("amount");
                    }
                    penFnt += r.Int("xadvance") + kerning;
                    penDirect += g.advance + face.Kerning(text[i], text[i + 1]);
                }
            }
            // Equal pens show that the advances and kernings summed along the line agree.
            EXPECT_EQ(penFnt, penDirect);
            EXPECT_TRUE(fromFnt == direct) << "string " << start / 24 << " differs";
        }
    }

    glyphgrid::testing::TempFolder folder_;
    // Initialised from folder_, which is declared just above and therefore constructed first.
    const fs::path dir_ = folder_.Path();
    Image page_;
    // Filled by the test body before each ExpectDescriptor call and read while composing strings.
    std::vector<Record> kernings_;
};

// Writes the settings, places the fonts, runs the tool once, checks its exit, error output and
// peak memory, then compares every font at every size with a reference computed here.
TEST_P(SheetOptionsRun, SheetsMatchFreeTypeCalledDirectly) {
    const SheetCase& c = GetParam();
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the run.
    std::ofstream(dir_ / "settings.ini") << c.settings;
    for (const auto& [name, source] : c.fonts) {
        const fs::path to = dir_ / "fonts" / name;
        // An empty source means the range kerning font is generated at the destination instead of
        // copied.
        ASSERT_TRUE(source.empty() ? MakeRangeKerningFont(to.string()) : fs::copy_file(source, to));
    }
    const RunResult run = RunToolIn(dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Whatever the font draws, only what can land on the back buffer is rasterised and kept:
    // the largest resident size of any run this test process waited for stays bounded.
    rusage usage{};
    // RUSAGE_CHILDREN covers every terminated child this process has waited for, so the limit
    // holds for the largest of all runs so far, not just this one.
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    // ru_maxrss is in kilobytes here, so the bound is 1 GiB.
    EXPECT_LT(usage.ru_maxrss, 1024 * 1024) << "kilobytes";
    for (const auto& [name, source] : c.fonts) {
        for (int size : c.sizes) {
            SCOPED_TRACE(name + " at " + std::to_string(size));
            // A generated font is read from the copy in the fonts folder, since it has no source
            // path.
            const Face face(source.empty() ? (dir_ / "fonts" / name).string() : source, size,
                            c.request.mode);
            const Reference ref = ComputeReference(face, c.request);
            // Drops the four-character extension, e.g. "Sans.ttf" gives "Sans".
            std::string fileName = name.substr(0, name.size() - 4);
            // With fewer than 127 drawn tiles the name carries the count, e.g. "Sans_[96]".
            if (ref.tiles.size() < 127) fileName += "_[" + std::to_string(ref.tiles.size()) + "]";
            const std::string base =
                (dir_ / ("output_" + std::to_string(size)) / fileName).string();
            EXPECT_EQ(ReadFile(base + " - Settings.txt"), ref.text);
            ExpectImages(base, ref);
            // Without a BMFONT key no descriptor may be written.
            if (c.bmfont.empty()) {
                EXPECT_FALSE(fs::exists(base + ".fnt"));
                continue;
            }
            const std::string file = ReadFile(base + ".fnt");
            // Set before ExpectDescriptor because ExpectComposedStrings takes the pen's kerning
            // from these records.
            kernings_ =
                Only(c.bmfont == "XML" ? ParseBmfontXml(file) : ParseBmfontText(file), "kerning");
            ExpectDescriptor(base, fileName, face, size, ref, c);
        }
    }
}

const std::vector<std::pair<std::string, std::string>> kSans = {{"Sans.ttf", kDejaVuSans}};
const std::vector<std::pair<std::string, std::string>> kSerif = {{"Serif.ttf", kLiberationSerif}};
const std::vector<std::pair<std::string, std::string>> kMono = {{"Mono.ttf", kDejaVuMono}};
// Capitals thousands of pixels large at these sizes, far beyond the back buffer.
const std::vector<std::pair<std::string, std::string>> kHuge = {
    {"Huge.ttf", std::string(GLYPHGRID_SOURCE_DIR) + "/tests/data/fonts/huge_glyphs.ttf"}};

INSTANTIATE_TEST_SUITE_P(
    Keys, SheetOptionsRun,
    ::testing::Values(
        SheetCase{"NoKeys", "SIZE=16\n", kSerif, {16}, Request(), ""},
        SheetCase{
            "BmfontText", "SIZE=16\nSIZE=24\nBMFONT=TEXT\n", kSerif, {16, 24}, Request(), "TEXT"},
        SheetCase{"BmfontOne", "SIZE=14\nBMFONT=1\n", kSans, {14}, Request(), "TEXT"},
        SheetCase{"BmfontXml", "SIZE=16\nBMFONT=XML\n", kSans, {16}, Request(), "XML"},
        // Kerning subtables each covering one range of glyphs (see MakeRangeKerningFont): the
        // last glyph of each range (D of A to D, H of E to H) keeps its pairs.
        SheetCase{"KerningCoveredByRanges",
                  "SIZE=20\nBMFONT=TEXT\n",
                  {{"Ranges.ttf", ""}},
                  {20},
                  Request(),
                  "TEXT",
                  {{'A', 'A'}, {'D', 'A'}, {'E', 'E'}, {'H', 'E'}}},
        SheetCase{"CodePage1252",
                  "SIZE=16\nCODEPAGE=1252\n",
                  kSerif,
                  {16},
                  Request(Mode::Threshold, 1024, 512, "CP1252"),
                  ""},
        SheetCase{"CodePage437",
                  "SIZE=12\nCODEPAGE=437\n",
                  kMono,
                  {12},
                  Request(Mode::Threshold, 1024, 512, "CP437"),
                  ""},
        SheetCase{"CodePageKoi8",
                  "SIZE=14\ncodepage=koi8-r\n",
                  kSans,
                  {14},
                  Request(Mode::Threshold, 1024, 512, "KOI8-R"),
                  ""},
        SheetCase{"RenderMono",
                  "SIZE=16\nSIZE=11\nRENDER=MONO\n",
                  kSerif,
                  {16, 11},
                  Request(Mode::Mono, 1024, 512, ""),
                  ""},
        SheetCase{"RenderMonoEnormousGlyphs",
                  "SIZE=16\nRENDER=MONO\n",
                  kHuge,
                  {16},
                  Request(Mode::Mono, 1024, 512, ""),
                  ""},
        SheetCase{"RenderSmooth",
                  "SIZE=16\nRENDER=SMOOTH\n",
                  kSans,
                  {16},
                  Request(Mode::Smooth, 1024, 512, ""),
                  ""},
        SheetCase{"RenderThreshold", "SIZE=16\nRENDER=THRESHOLD\n", kSans, {16}, Request(), ""},
        SheetCase{"SmallSheet",
                  "SIZE=16\nSHEET WIDTH=256\nSHEET HEIGHT=128\n",
                  kSans,
                  {16},
                  Request(Mode::Threshold, 256, 128, ""),
                  ""},
        SheetCase{"LargeSheet",
                  "SIZE=48\nSHEET WIDTH=2048\nSHEET HEIGHT=1000\n",
                  kSerif,
                  {48},
                  Request(Mode::Threshold, 2048, 1000, ""),
                  ""},
        SheetCase{"SheetLargerThanTheWindow",
                  "SIZE=20\nWIDTH=300\nHEIGHT=200\nSHEET WIDTH=1000\nSHEET HEIGHT=600\n",
                  kSans,
                  {20},
                  Request(Mode::Threshold, 1000, 600, ""),
                  ""},
        SheetCase{"XmlCodePageSmooth",
                  "SIZE=16\nBMFONT=XML\nCODEPAGE=1252\nRENDER=SMOOTH\n",
                  kSerif,
                  {16},
                  Request(Mode::Smooth, 1024, 512, "CP1252"),
                  "XML"},
        SheetCase{"TextMonoSmallSheetCodePage",
                  "SIZE=18\nBMFONT=TEXT\nRENDER=MONO\nSHEET WIDTH=300\nSHEET HEIGHT=200\n"
                  "CODEPAGE=ISO-8859-15\n",
                  kSans,
                  {18},
                  Request(Mode::Mono, 300, 200, "ISO-8859-15"),
                  "TEXT"},
        SheetCase{"TextSmoothLargeSheet",
                  "SIZE=40\nBMFONT=TEXT\nRENDER=SMOOTH\nSHEET WIDTH=2000\nSHEET HEIGHT=1200\n",
                  kMono,
                  {40},
                  Request(Mode::Smooth, 2000, 1200, ""),
                  "TEXT"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
