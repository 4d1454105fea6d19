// Rendering the parts of a glyph FreeType's one-call rendering does not give: its signed
// distance field with the font's spread, and only the visible part of a glyph that reaches
// beyond the area that can be seen.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "font/freetype_face.h"
#include "font/glyph_bitmap.h"

namespace glyphgrid {

// Renders the glyph's signed distance field: loaded exactly as for the other styles, then
// rendered by FreeType in FT_RENDER_MODE_SDF ("sdf" for outlines, "bsdf" for stored bitmaps)
// with the font's spread. The spread is a property of the renderer module, shared by every
// face of the library, so it is set right before each rendering; fonts with different spreads
// then each get theirs, and a released glyph comes back the same.
void TFreeTypeGlyph::RenderDistanceField(const TFreeTypeFace& source) {
    FT_Face face = source.face;
    const auto nothing = [this] {
        _pixmap.reset();
        _x = _y = _w = _h = 0;
    };
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(_index) + 1,
                      FT_LOAD_DEFAULT | HintingTarget(source.style)) != 0) {
        nothing();
        return;
    }
    FT_GlyphSlot slot = face->glyph;
    const bool outline = slot->format == FT_GLYPH_FORMAT_OUTLINE;
    // An outline the coverage renderer would refuse gets no field either, so a font's
    // advances (0 for a refused glyph) are the same in every style.
    if (outline && !OutlineWouldRender(slot)) {
        nothing();
        _withheld = true;
        return;
    }
    _advance = static_cast<float>(WholePixels(slot->advance.x));
    FT_Int spread = source.sdf_spread;

    if (outline && source.limited && slot->bitmap.width > 0 && slot->bitmap.rows > 0) {
        // The field covers the outline's bitmap box, placed as the coverage renderer places
        // it, widened by the spread on every side.
        const int64_t left = int64_t{slot->bitmap_left} - spread;
        const int64_t top = int64_t{source.ascend} - slot->bitmap_top - spread;
        const int64_t right = int64_t{slot->bitmap_left} + slot->bitmap.width + spread;
        const int64_t bottom =
            int64_t{source.ascend} - slot->bitmap_top + slot->bitmap.rows + spread;
        if (left < source.visible_x0 || top < source.visible_y0 || right > source.visible_x1 ||
            bottom > source.visible_y1) {
            const int64_t border = BorderOf(source.style);
            _pixmap.reset();
            _x = static_cast<int32_t>(left - border);
            _y = static_cast<int32_t>(top - border);
            _w = static_cast<int32_t>(right - left + 2 * border);
            _h = static_cast<int32_t>(bottom - top + 2 * border);
            _withheld = true;
            return;
        }
    }

    const char* renderer = outline ? "sdf" : "bsdf";
    if (FT_Property_Set(slot->library, renderer, "spread", &spread) != 0 ||
        FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) != 0) {
        nothing();
        return;
    }
    KeepSlotBitmap(source);
}

namespace {

// Coverage spans of FreeType's anti-aliasing rasteriser written into a block of rows: the
// part of a glyph's bitmap from column x0 and row top0 (counted from the top), rows of pitch
// bytes. The rasteriser counts its span rows from the bottom of the whole bitmap.
struct SpanTarget {
    uint8_t* pixels = nullptr;
    int64_t width = 0;   // columns and pitch of the block
    int64_t height = 0;  // rows of the block
    int64_t x0 = 0;
    int64_t top0 = 0;
    int64_t rows = 0;  // rows of the whole bitmap
};

// Overlapping outlines are rasterised four times finer in each direction, and each pixel
// sums its sixteen sub-pixel coverages, as FreeType's renderer does for them: every sub-pixel
// adds its coverage scaled to 0..16 (rounded), and a full 256 is kept at 255.
constexpr int kOverlapScale = 4;

void AddOversampledSpans(int y, int count, const FT_Span* spans, void* user) {
    const auto& target = *static_cast<const SpanTarget*>(user);
    const int64_t row = target.rows - 1 - y / kOverlapScale - target.top0;
    if (row < 0 || row >= target.height) return;
    uint8_t* line = target.pixels + row * target.width;
    // The sub-pixels of the block's columns.
    const int64_t blockBegin = target.x0 * kOverlapScale;
    const int64_t blockEnd = (target.x0 + target.width) * kOverlapScale;
    for (int i = 0; i < count; ++i) {
        const unsigned cover = (spans[i].coverage + kOverlapScale * kOverlapScale / 2) /
                               (kOverlapScale * kOverlapScale);
        const int64_t end = std::min<int64_t>(int64_t{spans[i].x} + spans[i].len, blockEnd);
        // The sub-pixels a span covers in one pixel are added at once: a pixel has 16
        // sub-pixels of at most 16 each, so its sum never passes 256, and one addition
        // saturates exactly as the additions one by one do.
        for (int64_t x = std::max<int64_t>(spans[i].x, blockBegin); x < end;) {
            const int64_t pixel = x / kOverlapScale;
            const int64_t next = std::min(end, (pixel + 1) * kOverlapScale);
            uint8_t& value = line[pixel - target.x0];
            const unsigned sum = value + cover * static_cast<unsigned>(next - x);
            value = static_cast<uint8_t>(sum - (sum >> 8));
            x = next;
        }
    }
}

// The rasteriser keeps its spans inside the clipping box; they are clamped to the block all
// the same, so that no span can write outside it.
void WriteSpans(int y, int count, const FT_Span* spans, void* user) {
    const auto& target = *static_cast<const SpanTarget*>(user);
    const int64_t row = target.rows - 1 - y - target.top0;
    if (row < 0 || row >= target.height) return;
    uint8_t* line = target.pixels + row * target.width;
    for (int i = 0; i < count; ++i) {
        const int64_t start = std::max<int64_t>(spans[i].x - target.x0, 0);
        const int64_t end = std::min<int64_t>(spans[i].x - target.x0 + spans[i].len, target.width);
        if (start < end) std::fill(line + start, line + end, spans[i].coverage);
    }
}

}  // namespace

// Renders only the part of an outline glyph inside the visible area, when the glyph reaches
// beyond it. Smooth glyphs: the outline is placed exactly as FreeType's renderer places it for
// the whole bitmap, and the same anti-aliasing rasteriser runs with a clipping box: it works per
// scan line and carries the coverage of everything left of the box into the box's first column, so
// every pixel inside comes out exactly as in the whole bitmap, and nothing outside is rasterised or
// stored. Monochrome glyphs: see below. False, with nothing changed, when the glyph is to be
// rendered whole: it fits, it is not a plain outline, or FreeType would refuse it anyway.
bool TFreeTypeGlyph::RenderVisiblePart(const TFreeTypeFace& source) {
    FT_Face face = source.face;
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(_index) + 1,
                      FT_LOAD_DEFAULT | HintingTarget(source.style)) != 0) {
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    // Stored bitmaps come as the font has them.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || !OutlineWouldRender(slot)) return false;
    const bool overlap = (slot->outline.flags & FT_OUTLINE_OVERLAP) != 0;
    // The bitmap box in pen coordinates (y down from the top of the line).
    const int64_t left = slot->bitmap_left;
    const int64_t top = int64_t{source.ascend} - slot->bitmap_top;
    const int64_t right = left + slot->bitmap.width;
    const int64_t bottom = top + slot->bitmap.rows;
    if (left == right || top == bottom) return false;
    if (left >= source.visible_x0 && top >= source.visible_y0 && right <= source.visible_x1 &&
        bottom <= source.visible_y1) {
        return false;
    }
    const int64_t x0 = std::max(left, source.visible_x0);
    const int64_t y0 = std::max(top, source.visible_y0);
    const int64_t x1 = std::min(right, source.visible_x1);
    const int64_t y1 = std::min(bottom, source.visible_y1);
    _advance = static_cast<float>(WholePixels(slot->advance.x));
    _pixmap.reset();
    _x = static_cast<int32_t>(x0);
    _y = static_cast<int32_t>(y0);
    _w = _h = 0;
    if (x0 >= x1 || y0 >= y1) {
        // Nothing of the glyph can be seen: its pixels lie wholly beyond the area, so it cannot
        // be drawn where any page would hold it. It is withheld with its whole box rather than
        // passed off as a blank glyph.
        const int32_t border = BorderOf(source.style);
        _x = static_cast<int32_t>(left - border);
        _y = static_cast<int32_t>(top - border);
        _w = static_cast<int32_t>(right - left + 2 * border);
        _h = static_cast<int32_t>(bottom - top + 2 * border);
        _withheld = true;
        return true;
    }

    const int64_t width = x1 - x0;
    const int64_t height = y1 - y0;
    const int32_t border = BorderOf(source.style);
    // Hands the visible block to the glyph, widened by the border.
    const auto keep = [&](const uint8_t* buffer, int64_t pitch, GlyphPixelMode mode) {
        GlyphBitmap bitmap;
        bitmap.buffer = buffer;
        bitmap.width = static_cast<int32_t>(width);
        bitmap.rows = static_cast<int32_t>(height);
        bitmap.pitch = static_cast<int32_t>(pitch);
        bitmap.mode = mode;
        _x -= border;
        _y -= border;
        _w = bitmap.width + 2 * border;
        _h = bitmap.rows + 2 * border;
        _pixmap = GlyphCoveragePixmap(bitmap, border);
    };

    if ((source.style & FontStyleMono) != 0) {
        // FreeType's one-bit rasteriser decides each pixel from the outline alone, with no
        // carry between pixels, so an outline moved by whole pixels gives the same pixels moved
        // by as much: the outline is placed with the block's bottom-left corner at 0 and
        // rendered into a one-bit bitmap of the block only.
        FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(-x0 * 64),
                             static_cast<FT_Pos>((y1 - source.ascend) * 64));
        const int64_t pitch = (width + 7) / 8;
        std::vector<uint8_t> bits(static_cast<size_t>(pitch * height), 0);
        FT_Bitmap target{};
        target.width = static_cast<unsigned>(width);
        target.rows = static_cast<unsigned>(height);
        target.pitch = static_cast<int>(pitch);
        target.buffer = bits.data();
        target.num_grays = 2;
        target.pixel_mode = FT_PIXEL_MODE_MONO;
        if (FT_Outline_Get_Bitmap(slot->library, &slot->outline, &target) != 0) return true;
        keep(bits.data(), pitch, GlyphPixelMode::Mono);
        return true;
    }

    // Where FreeType's renderer puts the outline: the whole bitmap's bottom-left corner at 0.
    const int64_t rows = slot->bitmap.rows;
    FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(-left * 64),
                         static_cast<FT_Pos>((rows - slot->bitmap_top) * 64));
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height), 0);
    SpanTarget target{pixels.data(), width, height, x0 - left, y0 - top, rows};
    FT_Raster_Params params{};
    params.source = &slot->outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = overlap ? AddOversampledSpans : WriteSpans;
    params.user = &target;
    // The clipping box in whole pixels (sub-pixels for overlapping outlines) of the whole
    // bitmap, y up from its bottom row.
    const int64_t scale = overlap ? kOverlapScale : 1;
    params.clip_box.xMin = static_cast<FT_Pos>((x0 - left) * scale);
    params.clip_box.xMax = static_cast<FT_Pos>((x1 - left) * scale);
    params.clip_box.yMin = static_cast<FT_Pos>((rows - (y1 - top)) * scale);
    params.clip_box.yMax = static_cast<FT_Pos>((rows - (y0 - top)) * scale);
    if (overlap) {
        for (FT_Vector& point : std::span(slot->outline.points, slot->outline.n_points)) {
            point.x *= kOverlapScale;
            point.y *= kOverlapScale;
        }
    }
    if (FT_Outline_Render(slot->library, &slot->outline, &params) != 0) return true;
    keep(pixels.data(), width, GlyphPixelMode::Gray);
    return true;
}

}  // namespace glyphgrid
