// The layers of a glyph with effects: its own coverage, and its outline stroked by FreeType's
// stroker, rendered as the glyph is rendered.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <memory>

#include "font/freetype_face.h"
#include "font/freetype_font.h"
#include "font/glyph_bitmap.h"

namespace glyphgrid {

namespace {

// Deleters for the handles below, so each early return frees the FreeType glyph or stroker it
// holds.
struct GlyphDone {
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
struct StrokerDone {
    void operator()(FT_Stroker stroker) const { FT_Stroker_Done(stroker); }
};
using GlyphHandle = std::unique_ptr<FT_GlyphRec, GlyphDone>;
using StrokerHandle = std::unique_ptr<FT_StrokerRec_, StrokerDone>;

// The coverage of a rendered bitmap whose top-left pixel is at (left, top) from the pen.
bool KeepCoverage(const FT_Bitmap& ft, int32_t left, int32_t top, Coverage& out) {
    // Reset first, so a failed or blank bitmap leaves nothing from an earlier call in out.
    out = Coverage{};
    out.x = left;
    out.y = top;
    GlyphBitmap bitmap;
    bitmap.buffer = ft.buffer;
    bitmap.width = static_cast<int32_t>(ft.width);
    bitmap.rows = static_cast<int32_t>(ft.rows);
    bitmap.pitch = ft.pitch;
    bitmap.mode = static_cast<GlyphPixelMode>(ft.pixel_mode);
    // A blank bitmap is a success: out keeps its position and holds no pixels.
    if (bitmap.width == 0 || bitmap.rows == 0) return true;
    // Border 0: the coverage is the bare bitmap, without the border a glyph pixmap gets.
    const std::shared_ptr<TPixmap> pixmap = GlyphCoveragePixmap(bitmap, 0);
    if (!pixmap) return false;
    out.w = pixmap->width;
    out.h = pixmap->height;
    out.pixels.resize(static_cast<size_t>(out.w) * static_cast<size_t>(out.h));
    // Copied row by row through PixelPtr, so the pixmap's row layout need not match the packed w x
    // h array.
    for (int32_t y = 0; y < out.h; ++y) {
        const uint8_t* row = pixmap->PixelPtr(0, y);
        std::copy_n(row, out.w, &out.pixels[static_cast<size_t>(y) * out.w]);
    }
    return true;
}

// The straight-alpha colours of a BGRA bitmap, which FreeType gives premultiplied.
void KeepColours(const FT_Bitmap& ft, std::vector<RgbaColour>& colour) {
    colour.clear();
    colour.reserve(static_cast<size_t>(ft.width) * ft.rows);
    for (unsigned y = 0; y < ft.rows; ++y) {
        // With a negative pitch, row y is read at (rows - 1 - y) times the pitch's magnitude from
        // the buffer.
        const uint8_t* row = ft.pitch >= 0
                                 ? ft.buffer + static_cast<ptrdiff_t>(y) * ft.pitch
                                 : ft.buffer + static_cast<ptrdiff_t>(ft.rows - 1 - y) * -ft.pitch;
        for (unsigned x = 0; x < ft.width; ++x, row += 4) {
            // Bytes are blue, green, red, alpha. Each colour is unpremultiplied with rounding, for
            // example v 64 and a 128 give (16320 + 64) / 128 = 128. The result is capped at 255,
            // and alpha 0 gives 0.
            const uint32_t a = row[3];
            const auto straight = [a](uint8_t v) {
                return static_cast<uint8_t>(
                    a == 0 ? 0 : std::min<uint32_t>(255, (v * 255u + a / 2) / a));
            };
            colour.push_back(
                {straight(row[2]), straight(row[1]), straight(row[0]), static_cast<uint8_t>(a)});
        }
    }
}

}  // namespace

bool TFreeTypeFont::LayerCoverage(int32_t index, Coverage& out,
                                  std::vector<RgbaColour>* colour) const {
    // Cleared first, so a failing or colourless glyph leaves colour empty.
    if (colour) colour->clear();
    if (index < 0 || index >= static_cast<int32_t>(_glyphs.size())) return false;
    const TFreeTypeFace& source = *_ft_face;
    FT_Face face = source.face;
    // Only colour faces load with FT_LOAD_COLOR; others give grey coverage.
    const FT_Int32 colourLoad = FT_HAS_COLOR(face) ? FT_LOAD_COLOR : 0;
    // Indices here are FreeType's glyph numbers minus one, as CharToGlyph gives them, so index 0
    // loads glyph 1.
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(index) + 1,
                      FT_LOAD_RENDER | colourLoad | HintingTarget(source.style)) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    FT_Bitmap bitmap = slot->bitmap;
    int32_t left = slot->bitmap_left, top = slot->bitmap_top;
    ScaledSlotBitmap scaled;
    if (source.strike_scale > 0) {
        // A colour strike drawn at another size: its bitmap scaled by area averaging.
        scaled = ScaleSlotBitmap(slot, source.strike_scale);
        // The buffer points into scaled, which lives to the end of this method, past KeepColours.
        bitmap.buffer = const_cast<unsigned char*>(scaled.bitmap.buffer);
        bitmap.width = static_cast<unsigned>(scaled.bitmap.width);
        bitmap.rows = static_cast<unsigned>(scaled.bitmap.rows);
        bitmap.pitch = scaled.bitmap.pitch;
        bitmap.pixel_mode = static_cast<unsigned char>(scaled.bitmap.mode);
        left = scaled.left;
        top = scaled.top;
    }
    // Placed from the top of the line: with ascend 12 and top 9, the coverage starts 3 rows down.
    if (!KeepCoverage(bitmap, left, source.ascend - top, out)) return false;
    // Colours are kept only for a BGRA bitmap that has pixels.
    if (colour && bitmap.pixel_mode == FT_PIXEL_MODE_BGRA && !out.Empty()) {
        KeepColours(bitmap, *colour);
    }
    return true;
}

bool TFreeTypeFont::StrokeCoverage(int32_t index, int32_t radius64, Coverage& out) const {
    if (index < 0 || index >= static_cast<int32_t>(_glyphs.size())) return false;
    const TFreeTypeFace& source = *_ft_face;
    FT_Face face = source.face;
    // Loaded and hinted exactly as for rendering, so that the stroke follows the drawn glyph.
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(index) + 1,
                      FT_LOAD_DEFAULT | HintingTarget(source.style)) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return false;
    }
    FT_Glyph loaded = nullptr;
    if (FT_Get_Glyph(face->glyph, &loaded) != 0) return false;
    GlyphHandle glyph(loaded);
    FT_Stroker made = nullptr;
    if (FT_Stroker_New(source.library->Get(), &made) != 0) return false;
    const StrokerHandle stroker(made);
    // The miter limit 0 plays no part with round joins.
    FT_Stroker_Set(stroker.get(), radius64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    // Both borders: the stroke is 2 radius wide, centred on the outline.
    FT_Glyph stroked = glyph.release();
    // The handle gives up the glyph because FT_Glyph_Stroke, told to destroy the original,
    // replaces it in stroked. On failure the code frees what stroked holds.
    if (FT_Glyph_Stroke(&stroked, stroker.get(), 1) != 0) {
        FT_Done_Glyph(stroked);
        return false;
    }
    glyph.reset(stroked);
    const bool mono = (source.style & FontStyleMono) != 0;
    FT_Glyph rendered = glyph.release();
    // Same hand-off: the bitmap glyph replaces the outline one, and the null origin renders it
    // unshifted.
    if (FT_Glyph_To_Bitmap(&rendered, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL, nullptr,
                           1) != 0) {
        FT_Done_Glyph(rendered);
        return false;
    }
    glyph.reset(rendered);
    // After FT_Glyph_To_Bitmap the glyph is a bitmap glyph. Its left and top are placed as
    // LayerCoverage places the slot's.
    const auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph.get());
    return KeepCoverage(bitmap->bitmap, bitmap->left, source.ascend - bitmap->top, out);
}

}  // namespace glyphgrid
