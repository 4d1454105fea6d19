#include "sheet/glyph_composition.h"

#include <algorithm>

#include "font/freetype_font.h"

namespace glyphgrid {

namespace {

// The box of a coverage's non-zero pixels, relative to the pen.
InkBox CoveredBox(const Coverage& c) {
    int32_t x0 = c.w, y0 = c.h, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < c.h; ++y) {
        const uint8_t* row = &c.pixels[static_cast<size_t>(y) * c.w];
        for (int32_t x = 0; x < c.w; ++x) {
            if (row[x] == 0) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return {};
    return {c.x + x0, c.y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

InkBox Union(const InkBox& a, const InkBox& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

bool ComposeGlyphLayers(const TFreeTypeFont& font, int32_t index, const SheetOptions& options,
                        ComposedGlyph& glyph) {
    glyph = ComposedGlyph{};
    const GlyphEffects& effects = options.effects;
    if (!font.LayerCoverage(index, glyph.fill, &glyph.fillColours)) return false;
    // A sheet that lights the pixels from coverage 128 up shows its fill, and its outline, so.
    const bool threshold = options.render == RenderMode::Threshold;
    if (threshold && glyph.fillColours.empty()) glyph.fill = ThresholdCoverage(glyph.fill, 128);
    if (effects.outline64 > 0 && !glyph.fill.Empty()) {
        if (font.StrokeCoverage(index, effects.outline64, glyph.outline)) {
            if (threshold) glyph.outline = ThresholdCoverage(glyph.outline, 128);
        } else {
            // A stored bitmap has no outline to stroke: it grows by the same radius.
            glyph.outline = DilateCoverage(glyph.fill, effects.outline64);
        }
    }
    if (effects.shadow && !glyph.fill.Empty()) {
        const Coverage shape = MaxCoverage(glyph.fill, glyph.outline);
        glyph.shadow =
            BoxBlur3(ShiftCoverage(shape, effects.shadowX, effects.shadowY), effects.shadowBlur);
    }
    glyph.box = CoveredBox(glyph.fill);
    if (effects.outlineColour.a > 0) glyph.box = Union(glyph.box, CoveredBox(glyph.outline));
    if (effects.shadowColour.a > 0) glyph.box = Union(glyph.box, CoveredBox(glyph.shadow));
    return true;
}

void LayComposedGlyph(uint8_t* page, int32_t pitch, int32_t left, int32_t top, int32_t w, int32_t h,
                      int32_t penX, int32_t penY, const ComposedGlyph& glyph,
                      const GlyphEffects& effects) {
    // The layers are placed from the pen: the block's corner is at (left - penX, top - penY).
    const int32_t x = left - penX, y = top - penY;
    LayCoverage(page, pitch, x, y, w, h, glyph.shadow, effects.shadowColour);
    LayCoverage(page, pitch, x, y, w, h, glyph.outline, effects.outlineColour);
    if (glyph.fillColours.empty()) {
        LayCoverage(page, pitch, x, y, w, h, glyph.fill, effects.fill);
    } else {
        LayColours(page, pitch, x, y, w, h, glyph.fill, glyph.fillColours, effects.fill.a);
    }
}

}  // namespace glyphgrid
