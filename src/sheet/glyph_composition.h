// Glyphs with effects: each glyph made as layers (its fill, its outline, its shadow), each
// layer by its own step, and laid on an RGBA page by one rule: the fill over the outline over
// the shadow over the background, every layer's alpha its coverage times its colour's alpha.
#pragma once

#include <cstdint>
#include <vector>

#include "image/glyph_layers.h"
#include "layout/glyph_ink.h"
#include "settings/sheet_options.h"

namespace glyphgrid {

class TFreeTypeFont;

/// A glyph's layers, placed from its pen (the top of the line).
struct ComposedGlyph {
    Coverage fill;
    /// One straight-alpha colour per pixel of fill's block for a colour glyph (its own colours
    /// are drawn, not the fill colour); empty for every other glyph.
    std::vector<RgbaColour> fillColours;
    Coverage outline;
    Coverage shadow;
    /// The box of every pixel any visible layer covers; empty for a blank glyph.
    InkBox box;
};

/// Makes the layers of a glyph of a FreeType font for the options' render mode and effects:
/// the fill as the font renders it (thresholded at 128 for RENDER=THRESHOLD), the outline from
/// FreeType's stroker (a stored bitmap is dilated by the outline's radius instead), the shadow
/// from the fill and outline together, moved and blurred (three box blurs). False when the
/// glyph cannot be rendered.
bool ComposeGlyphLayers(const TFreeTypeFont& font, int32_t index, const SheetOptions& options,
                        ComposedGlyph& glyph);

/// Lays a glyph's layers onto a straight-alpha RGBA page (pitch bytes a row) already filled with
/// the background, within the box from (left, top), w x h, with the pen at (penX, penY).
void LayComposedGlyph(uint8_t* page, int32_t pitch, int32_t left, int32_t top, int32_t w, int32_t h,
                      int32_t penX, int32_t penY, const ComposedGlyph& glyph,
                      const GlyphEffects& effects);

}  // namespace glyphgrid
