// Kerning as HarfBuzz's shaping of a text of two characters gives it, computed here on its own:
// the reference the tool's descriptor kerning is checked against. The text goes through
// HarfBuzz's ordinary path (UTF-32 text, guessed script and language, a feature string as
// hb-shape reads it), with a face read from the file by HarfBuzz itself.
#pragma once

#include <hb.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glyphgrid::testing {

/// Kerning on, every default substitution and every other default positioning feature off.
inline const char* const kKerningOnlyFeatures =
    "kern,-rvrn,-ltra,-ltrm,-frac,-numr,-dnom,-rand,-trak,-ccmp,-locl,-rlig,-calt,-clig,-liga,"
    "-dlig,-rclt,-mark,-mkmk,-curs,-dist,-abvm,-blwm";

class ReferenceKerning {
  public:
    ReferenceKerning(const std::string& path, int size)
        : ReferenceKerning(hb_blob_create_from_file(path.c_str()), size) {}
    /// From the bytes of a font file, copied.
    ReferenceKerning(const std::vector<uint8_t>& bytes, int size)
        : ReferenceKerning(hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<unsigned>(bytes.size()),
                                          HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr),
                           size) {}
    ReferenceKerning(hb_blob_t* blob, int size) {
        face_ = hb_face_create(blob, 0);
        hb_blob_destroy(blob);
        font_ = hb_font_create(face_);
        hb_font_set_scale(font_, size * 64, size * 64);
        hb_font_set_ppem(font_, static_cast<unsigned>(size), static_cast<unsigned>(size));
        buffer_ = hb_buffer_create();
        // Parsed one by one from the comma separated list.
        std::string list = kKerningOnlyFeatures;
        for (size_t start = 0; start <= list.size();) {
            size_t end = list.find(',', start);
            if (end == std::string::npos) end = list.size();
            hb_feature_t feature;
            if (count_ < 32 && hb_feature_from_string(list.c_str() + start,
                                                      static_cast<int>(end - start), &feature)) {
                features_[count_++] = feature;
            }
            start = end + 1;
        }
    }
    ~ReferenceKerning() {
        hb_buffer_destroy(buffer_);
        hb_font_destroy(font_);
        hb_face_destroy(face_);
    }
    ReferenceKerning(const ReferenceKerning&) = delete;
    ReferenceKerning& operator=(const ReferenceKerning&) = delete;

    unsigned FeatureCount() const { return count_; }

    /// HarfBuzz's glyph id of a character; 0 for none.
    uint32_t GlyphOf(uint32_t character) const {
        hb_codepoint_t glyph = 0;
        return hb_font_get_nominal_glyph(font_, character, &glyph) ? glyph : 0;
    }

    /// The kerning of two characters in whole pixels (nearest, halves away from zero): the first
    /// glyph's shaped advance plus the second's offset, less the first glyph's own advance.
    /// 0 when the shaping does not give the two characters' own glyphs.
    int Amount(uint32_t first, uint32_t second) {
        const uint32_t text[] = {first, second};
        hb_buffer_clear_contents(buffer_);
        hb_buffer_add_utf32(buffer_, text, 2, 0, 2);
        hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer_);
        hb_shape(font_, buffer_, features_, count_);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, nullptr);
        const uint32_t a = GlyphOf(first), b = GlyphOf(second);
        if (n != 2 || a == 0 || b == 0 || info[0].codepoint != a || info[1].codepoint != b) {
            return 0;
        }
        const double moved =
            pos[0].x_advance + pos[1].x_offset - hb_font_get_glyph_h_advance(font_, a);
        return static_cast<int>(std::lround(moved / 64.0));
    }

  private:
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    hb_buffer_t* buffer_ = nullptr;
    hb_feature_t features_[32];
    unsigned count_ = 0;
};

}  // namespace glyphgrid::testing
