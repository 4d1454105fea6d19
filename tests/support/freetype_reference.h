// Glyphs as FreeType itself renders them, called here directly with a library of its own and
// the load flags a test names, and the pages of an engine sheet composed from them where a
// descriptor puts each glyph: the reference the end-to-end tests of fonts and pages decode the
// tool's PNGs against.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/bmfont_compose.h"
#include "support/sheet_run.h"

namespace glyphgrid::testing {

/// A glyph's coverage with its rectangle relative to a pen at the top-left of a line.
struct ReferenceGlyph {
    int left = 0, top = 0, width = 0, rows = 0;
    int advance = 0;
    std::vector<uint8_t> values;  // width x rows, top row first

    uint8_t At(int x, int y) const { return values[static_cast<size_t>(y * width + x)]; }
};

/// One font file opened by FreeType at a pixel size.
class FreeTypeReference {
  public:
    FreeTypeReference(const std::string& path, int size) {
        if (FT_Init_FreeType(&library_) != 0 ||
            FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
            ADD_FAILURE() << "FreeType cannot open " << path;
            face_ = nullptr;
            return;
        }
        EXPECT_EQ(FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size)), 0) << path;
        ascender_ = static_cast<int>(face_->size->metrics.ascender >> 6);
        lineHeight_ = static_cast<int>(face_->size->metrics.height >> 6);
    }
    ~FreeTypeReference() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    FreeTypeReference(const FreeTypeReference&) = delete;
    FreeTypeReference& operator=(const FreeTypeReference&) = delete;

    /// The spread of the distance fields FreeType's SDF renderers make from now on.
    void SetSdfSpread(int spread) {
        FT_Int value = spread;
        FT_Property_Set(library_, "sdf", "spread", &value);
        FT_Property_Set(library_, "bsdf", "spread", &value);
    }

    int Ascender() const { return ascender_; }
    int LineHeight() const { return lineHeight_; }
    bool Has(int code) const { return face_ && FT_Get_Char_Index(face_, code) != 0; }

    /// The glyph of a character the face has, loaded with FT_LOAD_RENDER and the flags, or,
    /// when a render mode is given, loaded with the flags and rendered in that mode after. Its
    /// top is measured from a line whose baseline lies baseline pixels below the pen; coverage
    /// reads 0 or 255 for one-bit bitmaps, and below 128 is 0 and the rest 255 with threshold.
    ReferenceGlyph Render(int code, FT_Int32 flags, int baseline, bool threshold = false,
                          std::optional<FT_Render_Mode> renderAfter = std::nullopt) const {
        ReferenceGlyph glyph;
        const FT_UInt index = FT_Get_Char_Index(face_, static_cast<FT_ULong>(code));
        FT_Error error = 0;
        if (renderAfter) {
            error = FT_Load_Glyph(face_, index, flags);
            if (error == 0) error = FT_Render_Glyph(face_->glyph, *renderAfter);
        } else {
            error = FT_Load_Glyph(face_, index, FT_LOAD_RENDER | flags);
        }
        EXPECT_EQ(error, 0) << "U+" << std::hex << code;
        if (error != 0) return glyph;
        const FT_GlyphSlot slot = face_->glyph;
        glyph.advance = static_cast<int>(slot->advance.x >> 6);
        glyph.left = slot->bitmap_left;
        glyph.top = baseline - slot->bitmap_top;
        glyph.width = static_cast<int>(slot->bitmap.width);
        glyph.rows = static_cast<int>(slot->bitmap.rows);
        glyph.values.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.rows));
        for (int y = 0; y < glyph.rows; ++y) {
            const uint8_t* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
            for (int x = 0; x < glyph.width; ++x) {
                int value = slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                ? (((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? 255 : 0)
                                : row[x];
                if (threshold) value = value >= 128 ? 255 : 0;
                glyph.values[static_cast<size_t>(y * glyph.width + x)] =
                    static_cast<uint8_t>(value);
            }
        }
        return glyph;
    }

  private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    int ascender_ = 0;
    int lineHeight_ = 0;
};

/// The value pages of a descriptor composed from the glyphs: each character's glyph with its pen
/// where the descriptor puts it (box less offset), each pixel the largest value drawn there.
/// Every glyph's advance must be the descriptor's, and its ink the box less the padding.
inline std::vector<std::vector<uint8_t>> ComposePages(
    const FntFont& font, int pageCount, int padLeft, int padUp, int padRight, int padDown,
    const std::function<ReferenceGlyph(int)>& glyphOf) {
    const size_t area = static_cast<size_t>(font.scaleW) * static_cast<size_t>(font.scaleH);
    std::vector<std::vector<uint8_t>> pages(static_cast<size_t>(pageCount),
                                            std::vector<uint8_t>(area, 0));
    for (const auto& [id, c] : font.chars) {
        SCOPED_TRACE("char " + std::to_string(id));
        const ReferenceGlyph glyph = glyphOf(id);
        EXPECT_EQ(c.xadvance, glyph.advance);
        if (c.page < 0 || c.page >= pageCount) {
            ADD_FAILURE() << "page " << c.page;
            continue;
        }
        const int penX = c.x - c.xoffset, penY = c.y - c.yoffset;
        int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
        for (int y = 0; y < glyph.rows; ++y) {
            for (int x = 0; x < glyph.width; ++x) {
                if (glyph.At(x, y) == 0) continue;
                const int px = penX + glyph.left + x, py = penY + glyph.top + y;
                minX = std::min(minX, px);
                minY = std::min(minY, py);
                maxX = std::max(maxX, px);
                maxY = std::max(maxY, py);
                if (px < 0 || py < 0 || px >= font.scaleW || py >= font.scaleH) continue;
                uint8_t& v = pages[static_cast<size_t>(c.page)]
                                  [static_cast<size_t>(py) * static_cast<size_t>(font.scaleW) +
                                   static_cast<size_t>(px)];
                v = std::max(v, glyph.At(x, y));
            }
        }
        if (maxX < 0) {
            EXPECT_EQ(c.width, 0);
            EXPECT_EQ(c.height, 0);
            continue;
        }
        EXPECT_EQ(c.x + padLeft, minX);
        EXPECT_EQ(c.y + padUp, minY);
        EXPECT_EQ(c.x + c.width - padRight, maxX + 1);
        EXPECT_EQ(c.y + c.height - padDown, maxY + 1);
    }
    return pages;
}

/// Decodes a page's white and aliased images and compares them with the values: the white image
/// white with the value in its alpha, the aliased one with it in all four channels.
inline void ExpectPageValues(const std::filesystem::path& white,
                             const std::filesystem::path& aliased, int width, int height,
                             const std::vector<uint8_t>& values) {
    SCOPED_TRACE(white.string());
    Image w, a;
    ASSERT_TRUE(ReadPng(white, w));
    ASSERT_TRUE(ReadPng(aliased, a));
    ASSERT_EQ(w.width, width);
    ASSERT_EQ(w.height, height);
    ASSERT_EQ(a.width, width);
    ASSERT_EQ(a.height, height);
    int mismatches = 0;
    std::string first;
    for (size_t i = 0; i < values.size(); ++i) {
        const int want = values[i];
        const unsigned char* wp = &w.rgba[i * 4];
        const unsigned char* ap = &a.rgba[i * 4];
        const bool ok = wp[0] == 255 && wp[1] == 255 && wp[2] == 255 && wp[3] == want &&
                        ap[0] == want && ap[1] == want && ap[2] == want && ap[3] == want;
        if (ok || mismatches++ > 0) continue;
        std::ostringstream s;
        s << "(" << i % static_cast<size_t>(width) << ", " << i / static_cast<size_t>(width)
          << "): expected " << want << ", white alpha " << int(wp[3]) << ", aliased " << int(ap[0]);
        first = s.str();
    }
    EXPECT_EQ(mismatches, 0) << "the first at " << first;
}

/// The file name of an engine sheet's page of one kind: page 0 unnumbered.
inline std::string EnginePageName(const std::string& base, const char* kind, int page) {
    return base + "_" + kind + (page == 0 ? "" : "_" + std::to_string(page)) + ".png";
}

}  // namespace glyphgrid::testing
