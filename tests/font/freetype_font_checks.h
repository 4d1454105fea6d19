// Opening FreeType fonts in the font tests, and the check of a glyph against FreeType's own
// rendering of the same glyph number.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "font/freetype_font.h"
#include "font/reference_face.h"
#include "io/filesystem.h"

namespace glyphgrid::testing {

inline std::shared_ptr<TFreeTypeFont> Open(const std::string& path, int32_t size, int32_t style) {
    return TFreeTypeFont::Load(SystemPathToText(path), size, style);
}

inline std::shared_ptr<TFreeTypeGlyph> GlyphOf(TFreeTypeFont& font, int32_t index) {
    return std::dynamic_pointer_cast<TFreeTypeGlyph>(font.LoadGlyph(index));
}

struct Rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

inline Rect RectOf(TGlyph& glyph) {
    Rect r;
    glyph.GetRect(r.x, r.y, r.w, r.h);
    return r;
}

// Checks a glyph of our font against FreeType's own rendering of the same glyph number.
inline void ExpectGlyphMatches(TFreeTypeFont& font, const ReferenceFace& ref, uint32_t code,
                               bool smooth) {
    SCOPED_TRACE(::testing::Message() << "code " << code << (smooth ? " smooth" : " plain"));
    const uint32_t number = ref.GlyphOf(code);
    ASSERT_NE(number, 0u);
    const int32_t index = font.CharToGlyph(static_cast<int32_t>(code));
    ASSERT_EQ(index, static_cast<int32_t>(number) - 1);
    const ReferenceGlyph want = ref.Load(number, FT_LOAD_RENDER);
    ASSERT_EQ(want.error, 0);
    const int32_t ascend = Floor64(ref.Metrics().ascender);

    const std::shared_ptr<TGlyph> glyph = font.LoadGlyph(index);
    EXPECT_EQ(glyph->Advance(), static_cast<float>(Floor64(want.advance)));
    const Rect rect = RectOf(*glyph);
    const std::shared_ptr<TPixmap> pixmap = glyph->Pixels();
    if (want.width == 0) {
        EXPECT_EQ(pixmap, nullptr);
        EXPECT_EQ(rect.x, want.left);
        EXPECT_EQ(rect.y, ascend - want.top);
        EXPECT_EQ(rect.w, 0);
        EXPECT_EQ(rect.h, want.rows);
        return;
    }
    const int32_t border = smooth ? 1 : 0;
    EXPECT_EQ(rect.x, want.left - border);
    EXPECT_EQ(rect.y, ascend - want.top - border);
    EXPECT_EQ(rect.w, want.width + 2 * border);
    EXPECT_EQ(rect.h, want.rows + 2 * border);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->format, FORMAT_ALPHA8);
    EXPECT_EQ(pixmap->pitch % 4, 0);
    ASSERT_EQ(pixmap->width, rect.w);
    ASSERT_EQ(pixmap->height, rect.h);
    for (int32_t y = 0; y < pixmap->height; ++y) {
        for (int32_t x = 0; x < pixmap->width; ++x) {
            const int32_t bx = x - border, by = y - border;
            const bool inside = bx >= 0 && by >= 0 && bx < want.width && by < want.rows;
            const uint8_t expected = inside ? want.At(bx, by) : 0;
            ASSERT_EQ(*pixmap->PixelPtr(x, y), expected) << "pixel " << x << ", " << y;
        }
    }
}

// The largest size from `from` down to 1 that the reference face accepts on its own, 0 when
// none is.
inline int32_t LargestAcceptedSize(ReferenceFace& ref, int32_t from) {
    for (int32_t n = from; n > 0; --n) {
        if (ref.SetSize(n)) return n;
    }
    return 0;
}

}  // namespace glyphgrid::testing
