// The FreeType face behind a font, and the helpers its glyphs share when they load and render:
// used by the font's own sources only.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "font/freetype_font.h"
#include "font/glyph_bitmap.h"

namespace glyphgrid {

// Owner of the process's FreeType library handle. Every open face holds it too, so the handle
// outlives the last face even when fonts are still referenced while statics are destroyed.
class FreeTypeLibrary {
  public:
    explicit FreeTypeLibrary(FT_Library library) : library_(library) {}
    ~FreeTypeLibrary() { FT_Done_FreeType(library_); }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    FT_Library Get() const { return library_; }

  private:
    FT_Library library_;
};

// An open face and what its glyphs need to render on their own: a glyph that is not rendered
// yet holds this, not its font.
// An open face and what its glyphs need to render on their own: a glyph that is not rendered
// yet holds this, not its font.
class TFreeTypeFace {
  public:
    TFreeTypeFace() = default;
    TFreeTypeFace(const TFreeTypeFace&) = delete;
    TFreeTypeFace& operator=(const TFreeTypeFace&) = delete;
    // The face is closed before the memory block it reads from is released.
    ~TFreeTypeFace() {
        if (face) FT_Done_Face(face);
    }

    std::shared_ptr<FreeTypeLibrary> library;
    std::vector<uint8_t> buf;  // the font file for faces opened from memory, else empty
    FT_Face face = nullptr;
    int32_t style = 0;
    int32_t ascend = 0;
    int32_t sdf_spread = kDefaultFontSdfSpread;
    // For a font of colour bitmap strikes only: the asked size over the chosen strike's, by
    // which every bitmap, offset, advance and line metric is scaled; 0 when nothing is scaled.
    double strike_scale = 0.0;
    // The pixel size the face was asked for at load (SetLargestPixelSize chose from it).
    int32_t asked_size = 0;
    // The area of the pen whose pixels can be drawn, when one was declared.
    bool limited = false;
    int64_t visible_x0 = 0, visible_y0 = 0, visible_x1 = 0, visible_y1 = 0;
};

// Sets the largest pixel size from size down to 1 that the face accepts; false when none is.
bool SetLargestPixelSize(FT_Face face, int32_t size);

// Runs work(face, i) for every i below count, on up to `threads` threads. FreeType's faces are
// not to be used by two threads at once, so every thread but the calling one works on a face
// of its own, in a library of its own, opened from the same font bytes at the same size with
// the same settings: what work makes of a glyph does not depend on the face it was given. The
// first exception a thread throws is thrown here once every thread has ended.
using GlyphWork = std::function<void(const std::shared_ptr<TFreeTypeFace>& face, size_t i)>;
void ForEachOnOwnFaces(const std::shared_ptr<TFreeTypeFace>& face, size_t count, int32_t threads,
                       const GlyphWork& work);

// 26.6 fixed point to whole pixels; the shift is arithmetic, so fractions go toward minus
// infinity.
inline int32_t WholePixels(FT_Pos value) {
    return static_cast<int32_t>(value >> 6);
}

// FT_Load_Glyph places the bitmap box of an outline even when it does not render, with the
// same computation the smooth renderer uses. The renderer then refuses boxes beyond 16-bit
// coordinates, and outlines flagged as overlapping, which it renders four times oversampled,
// wider than 8191 pixels (FreeType 2.12). Knowing this lets an advance be measured without
// rasterising while keeping the failures, and so the zero advances, that rendering would give.
bool OutlineWouldRender(FT_GlyphSlot slot);

// The hinting load flags of a font's glyphs: the monochrome style bit hints for the one-bit
// renderer (FT_LOAD_RENDER then renders in FT_RENDER_MODE_MONO); otherwise FreeType's default.
// Distance fields are hinted as smooth glyphs are, whatever the monochrome bit says. A hinting
// bit changes the flags; only LIGHT changes the target, and so the mode FT_LOAD_RENDER would
// render in (see RenderModeOf).
inline FT_Int32 HintingTarget(int32_t style) {
    const bool mono = (style & FontStyleMono) != 0 && (style & FontStyleSdf) == 0;
    const FT_Int32 target = mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    if ((style & FontStyleHintNone) != 0) return FT_LOAD_NO_HINTING | target;
    if ((style & FontStyleHintLight) != 0) return FT_LOAD_TARGET_LIGHT;
    if ((style & FontStyleHintAuto) != 0) return FT_LOAD_FORCE_AUTOHINT | target;
    return target;
}

// The mode a font's coverage glyphs are rendered in: one-bit for the monochrome style, else
// anti-aliased, whatever target the hinting chose.
inline FT_Render_Mode RenderModeOf(int32_t style) {
    const bool mono = (style & FontStyleMono) != 0 && (style & FontStyleSdf) == 0;
    return mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
}

// Loads a glyph hinted for the font's style and renders it in the style's mode: in one call when
// the hinting target is that mode (or light, which renders as normal does), else loaded first and
// rendered after, as FT_LOAD_RENDER would, so that light hinting still gives one-bit pixels.
inline FT_Error LoadRenderedGlyph(FT_Face face, FT_UInt index, int32_t style) {
    const FT_Int32 flags = HintingTarget(style);
    const FT_Render_Mode mode = RenderModeOf(style);
    const FT_Render_Mode target = FT_LOAD_TARGET_MODE(flags);
    if (target == mode || (target == FT_RENDER_MODE_LIGHT && mode == FT_RENDER_MODE_NORMAL)) {
        return FT_Load_Glyph(face, index, FT_LOAD_RENDER | flags);
    }
    if (const FT_Error error = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | flags)) return error;
    if (face->glyph->format == FT_GLYPH_FORMAT_BITMAP) return 0;
    return FT_Render_Glyph(face->glyph, mode);
}

// A font of colour bitmap strikes only (such as a CBDT emoji font, whose one strike is 109
// pixels) cannot be drawn at other sizes by FreeType: the strike nearest above the size (or the
// largest) is selected and its glyphs are scaled. True with scale set when the face is such a
// font and a strike was selected; false, with nothing done, for any other face.
bool SelectColourStrike(FT_Face face, int32_t size, double& scale);

// A glyph slot's bitmap scaled by a colour strike's scale with area averaging (premultiplied
// colours and coverage alike), and its offsets scaled with it.
struct ScaledSlotBitmap {
    std::vector<uint8_t> pixels;
    GlyphBitmap bitmap;  // a view of pixels
    int32_t left = 0;    // as the slot's bitmap_left and bitmap_top
    int32_t top = 0;
};
ScaledSlotBitmap ScaleSlotBitmap(FT_GlyphSlot slot, double scale);

// A 26.6 value of the face in whole pixels, scaled by the colour strike's scale (rounded to
// nearest) when there is one, else as WholePixels.
inline int32_t FacePixels(const TFreeTypeFace& source, FT_Pos value) {
    if (source.strike_scale <= 0) return WholePixels(value);
    return static_cast<int32_t>(std::lround(static_cast<double>(value) / 64.0 * source.strike_scale));
}

// The border of transparent pixels around a glyph's pixmap.
inline int32_t BorderOf(int32_t style) {
    // A multi-channel field is a box of distances: its ink is the whole field, with no border.
    if ((style & FontStyleSdf) != 0 && (style & (FontStyleMsdf | FontStyleMtsdf)) != 0) return 0;
    return (style & FontStyleSmooth) != 0 ? 1 : 0;
}

}  // namespace glyphgrid
