// The pages of a multi-channel distance field sheet (RENDER=MSDF, MTSDF), composed in memory
// from the glyphs' fields: every byte of a field must reach the file as it was made, and the
// back buffer has no alpha channel to hold a fourth one.
#pragma once

#include <cstdint>
#include <memory>

#include "settings/sheet_options.h"

namespace glyphgrid {

class TImageGlyph;
class TPixmap;
struct PendingOutput;

/// A page of the mode's pixels, FORMAT_RGB24 for MSDF and FORMAT_RGBA32 for MTSDF, every byte
/// 0: as far outside every glyph as the field reaches.
std::shared_ptr<TPixmap> BlankFieldPage(int32_t width, int32_t height, RenderMode mode);

/// Copies a glyph's field onto the page with the glyph's pen at (x, y), clipped to the page,
/// then lets the glyph's image go. A glyph whose pixmap is one channel (the built-in font's)
/// gives that channel to every channel of the page.
void PasteFieldGlyph(TPixmap& page, TImageGlyph& glyph, int32_t x, int32_t y);

/// Encodes a composed page as its white and aliased images, which are the same field (RGB, or
/// RGBA for MTSDF): the white page is the one the descriptor names, the aliased one keeps the
/// sheet's files the same for every mode. When coverage is given it receives the median of
/// the three channels as a FORMAT_ALPHA8 pixmap, the single-channel field the preview draws.
void EncodeFieldPage(const std::shared_ptr<TPixmap>& page, PendingOutput& white,
                     PendingOutput* aliased, int32_t filters,
                     std::shared_ptr<TPixmap>* coverage = nullptr);

}  // namespace glyphgrid
