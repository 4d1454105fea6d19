// Fonts of colour bitmap strikes only, drawn at any size: a strike is chosen and its bitmaps are
// scaled by area averaging, never by picking the nearest pixel.
#include <algorithm>
#include <memory>

#include "font/freetype_face.h"
#include "image/area_scale.h"
#include "image/pixmap.h"

namespace glyphgrid {

bool SelectColourStrike(FT_Face face, int32_t size, double& scale) {
    if (size <= 0 || FT_IS_SCALABLE(face) || !FT_HAS_COLOR(face) || face->num_fixed_sizes <= 0) {
        return false;
    }
    // The smallest strike at least as large as the size keeps the most detail for the least
    // work; without one, the largest.
    FT_Int chosen = -1;
    for (FT_Int i = 0; i < face->num_fixed_sizes; ++i) {
        const FT_Pos ppem = face->available_sizes[i].y_ppem;
        if (ppem <= 0) continue;
        if (chosen < 0) {
            chosen = i;
            continue;
        }
        const FT_Pos best = face->available_sizes[chosen].y_ppem;
        const bool fits = ppem >= int64_t{size} * 64, bestFits = best >= int64_t{size} * 64;
        if ((fits && (!bestFits || ppem < best)) || (!fits && !bestFits && ppem > best)) chosen = i;
    }
    if (chosen < 0 || FT_Select_Size(face, chosen) != 0) return false;
    scale = size * 64.0 / static_cast<double>(face->available_sizes[chosen].y_ppem);
    return true;
}

ScaledSlotBitmap ScaleSlotBitmap(FT_GlyphSlot slot, double scale) {
    ScaledSlotBitmap scaled;
    GlyphBitmap source;
    source.buffer = slot->bitmap.buffer;
    source.width = static_cast<int32_t>(slot->bitmap.width);
    source.rows = static_cast<int32_t>(slot->bitmap.rows);
    source.pitch = slot->bitmap.pitch;
    source.mode = static_cast<GlyphPixelMode>(slot->bitmap.pixel_mode);
    scaled.left = static_cast<int32_t>(std::lround(slot->bitmap_left * scale));
    scaled.top = static_cast<int32_t>(std::lround(slot->bitmap_top * scale));
    if (source.width <= 0 || source.rows <= 0 || !source.buffer) return scaled;
    int32_t width = 0, rows = 0;
    if (source.mode == GlyphPixelMode::Bgra && source.pitch > 0) {
        // FreeType's colour bitmaps are premultiplied: averaged as they are.
        scaled.pixels = AreaAverageScale(source.buffer, source.width, source.rows, source.pitch, 4,
                                         scale, width, rows);
        scaled.bitmap.pitch = 4 * width;
    } else {
        // Any other kind goes through its coverage.
        const std::shared_ptr<TPixmap> coverage = GlyphCoveragePixmap(source, 0);
        if (!coverage) return scaled;
        scaled.pixels = AreaAverageScale(coverage->pixels, coverage->width, coverage->height,
                                         coverage->pitch, 1, scale, width, rows);
        source.mode = GlyphPixelMode::Gray;
        scaled.bitmap.pitch = width;
    }
    scaled.bitmap.buffer = scaled.pixels.data();
    scaled.bitmap.width = width;
    scaled.bitmap.rows = rows;
    scaled.bitmap.mode = source.mode;
    return scaled;
}

}  // namespace glyphgrid
