// FreeType called directly, as the reference the font classes are checked against, and the
// Debian font files the tests use.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace glyphgrid::testing {

inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuSerifBold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
inline const std::string kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const std::string kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const std::string kLiberationSerifItalic =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf";
inline const std::string kLiberationMono =
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
inline const std::string kNotoSansMono = "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf";
/// A bitmap-only font with a single 15-pixel strike.
inline const std::string kMisc9x15 = "/usr/share/fonts/X11/misc/9x15.pcf.gz";

/// 26.6 to whole pixels, rounding toward minus infinity, computed independently of a shift.
inline int32_t Floor64(long value) {
    return static_cast<int32_t>(std::floor(static_cast<double>(value) / 64.0));
}

/// A glyph as FreeType leaves it after one FT_Load_Glyph.
struct ReferenceGlyph {
    FT_Error error = 0;
    long advance = 0;  ///< 26.6
    int32_t left = 0, top = 0;
    int32_t width = 0, rows = 0;
    int32_t pixelMode = 0;
    FT_Glyph_Format format = FT_GLYPH_FORMAT_NONE;
    /// Coverage, width x rows, top row first: grey bytes as they are, set bits as 255.
    std::vector<uint8_t> coverage;

    uint8_t At(int32_t x, int32_t y) const { return coverage[static_cast<size_t>(y * width + x)]; }
};

/// A face opened by FreeType directly, with a library of its own.
class ReferenceFace {
  public:
    ReferenceFace(const std::string& path, int32_t size) {
        if (FT_Init_FreeType(&library_) != 0) ADD_FAILURE() << "FT_Init_FreeType";
        if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
            ADD_FAILURE() << "FreeType cannot open " << path;
            face_ = nullptr;
            return;
        }
        if (size > 0) sized_ = FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size)) == 0;
    }
    ~ReferenceFace() {
        if (face_) FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    ReferenceFace(const ReferenceFace&) = delete;
    ReferenceFace& operator=(const ReferenceFace&) = delete;

    FT_Face Face() const { return face_; }
    bool Sized() const { return sized_; }
    bool SetSize(int32_t size) {
        sized_ = FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size)) == 0;
        return sized_;
    }
    const FT_Size_Metrics& Metrics() const { return face_->size->metrics; }
    /// FreeType's glyph number for a code, 0 when there is none.
    uint32_t GlyphOf(uint32_t code) const { return FT_Get_Char_Index(face_, code); }

    /// Loads a glyph number with the given flags and copies what the slot holds.
    ReferenceGlyph Load(uint32_t glyph, FT_Int32 flags) const {
        ReferenceGlyph out;
        out.error = FT_Load_Glyph(face_, glyph, flags);
        if (out.error != 0) return out;
        return CopySlot();
    }

    /// Loads a glyph number with FT_LOAD_DEFAULT and renders it as a signed distance field
    /// with the given spread (either renderer, "sdf" or "bsdf"); copies what the slot holds.
    ReferenceGlyph RenderSdf(uint32_t glyph, int spread) const {
        ReferenceGlyph out;
        FT_Int value = spread;
        out.error = FT_Property_Set(library_, "sdf", "spread", &value);
        if (out.error == 0) out.error = FT_Property_Set(library_, "bsdf", "spread", &value);
        if (out.error == 0) out.error = FT_Load_Glyph(face_, glyph, FT_LOAD_DEFAULT);
        if (out.error == 0) out.error = FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_SDF);
        if (out.error != 0) return out;
        return CopySlot();
    }

  private:
    ReferenceGlyph CopySlot() const {
        ReferenceGlyph out;
        const FT_GlyphSlot slot = face_->glyph;
        out.advance = slot->advance.x;
        out.left = slot->bitmap_left;
        out.top = slot->bitmap_top;
        out.width = static_cast<int32_t>(slot->bitmap.width);
        out.rows = static_cast<int32_t>(slot->bitmap.rows);
        out.pixelMode = slot->bitmap.pixel_mode;
        out.format = slot->format;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP || slot->bitmap.buffer == nullptr) return out;
        out.coverage.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.rows));
        for (int32_t y = 0; y < out.rows; ++y) {
            const uint8_t* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
            for (int32_t x = 0; x < out.width; ++x) {
                uint8_t value = 0;
                if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                    value = ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? 255 : 0;
                } else {
                    value = row[x];
                }
                out.coverage[static_cast<size_t>(y * out.width + x)] = value;
            }
        }
        return out;
    }

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    bool sized_ = false;
};

/// The bytes of a file.
inline std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

/// Marks a simple glyph of a TrueType file as made of overlapping contours (the OVERLAP_SIMPLE
/// flag on its first point), as font tools do for unmerged outlines. Returns false when the
/// glyph is not a simple glyph of the file.
inline bool MarkGlyphOverlapping(std::vector<uint8_t>& font, uint32_t glyph) {
    const auto u16 = [&](size_t at) -> uint32_t {
        return at + 2 <= font.size() ? (uint32_t{font[at]} << 8) | font[at + 1] : 0;
    };
    const auto u32 = [&](size_t at) -> uint32_t { return (u16(at) << 16) | u16(at + 2); };
    size_t head = 0, loca = 0, glyf = 0;
    const uint32_t tables = u16(4);
    for (uint32_t i = 0; i < tables; ++i) {
        const size_t entry = 12 + 16 * static_cast<size_t>(i);
        const uint32_t tag = u32(entry);
        const size_t offset = u32(entry + 8);
        if (tag == 0x68656164) head = offset;  // 'head'
        if (tag == 0x6C6F6361) loca = offset;  // 'loca'
        if (tag == 0x676C7966) glyf = offset;  // 'glyf'
    }
    if (head == 0 || loca == 0 || glyf == 0) return false;
    const bool longOffsets = u16(head + 50) != 0;
    const size_t start = glyf + (longOffsets ? u32(loca + 4 * glyph) : 2 * u16(loca + 2 * glyph));
    const int16_t contours = static_cast<int16_t>(u16(start));
    if (contours <= 0) return false;
    const size_t instructions = start + 10 + 2 * static_cast<size_t>(contours);
    const size_t firstFlag = instructions + 2 + u16(instructions);
    if (firstFlag >= font.size()) return false;
    font[firstFlag] |= 0x40;
    return true;
}

}  // namespace glyphgrid::testing
