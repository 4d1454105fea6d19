// The abstract font layer: glyphs, fonts and the chain of font loaders.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/pixmap.h"
#include "text/text.h"

namespace glyphgrid {

/// One glyph: its pixels, its advance and its rectangle relative to the pen.
class TGlyph {
  public:
    virtual ~TGlyph() = default;
    /// The glyph's pixmap, or null when it has no pixels.
    virtual std::shared_ptr<TPixmap> Pixels() = 0;
    /// Pixels the pen moves after this glyph.
    virtual float Advance() = 0;
    /// Offset of the pixels' top-left corner from the pen, and their size.
    virtual void GetRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) = 0;
    /// Lets go of the glyph's pixels; the next Pixels() or GetRect() makes them again, exactly
    /// the same. Glyphs that cannot make them again keep them.
    virtual void ReleasePixels() {}
    /// True when the glyph has pixels that were deliberately not made (a glyph too large for
    /// the font's visible area or for the rasteriser); its pixmap is then null.
    virtual bool PixelsWithheld() { return false; }
};

/// A font at one pixel size.
class TFont {
  public:
    virtual ~TFont() = default;
    virtual int32_t Style() = 0;
    /// Line height in whole pixels.
    virtual int32_t Height() = 0;
    virtual int32_t CountGlyphs() = 0;
    /// The glyph index of a character code, -1 when the font has none.
    virtual int32_t CharToGlyph(int32_t code) = 0;
    /// The glyph of an index in 0..CountGlyphs()-1; never null.
    virtual std::shared_ptr<TGlyph> LoadGlyph(int32_t index) = 0;
    /// Declares that only the pixels of a glyph within [x0, x1) x [y0, y1) of its pen (x to
    /// the right, y down from the top of the line) can ever be drawn, so glyphs rendered
    /// afterwards need not be rasterised beyond it; the pixels inside stay exactly the same.
    /// Fonts that rasterise nothing ignore it.
    virtual void SetVisibleArea(int32_t /*x0*/, int32_t /*y0*/, int32_t /*x1*/, int32_t /*y1*/) {}
    /// Sets the distance in pixels at which the glyphs' signed distance fields saturate, for
    /// glyphs rendered afterwards. Fonts that make no distance fields ignore it.
    virtual void SetSdfSpread(int32_t /*spread*/) {}
    /// Renders these glyphs now, on up to `threads` threads where that pays (distance
    /// fields), so that asking for their advances and pixels later costs nothing: each comes
    /// out exactly as when asked for one by one. Fonts that gain nothing from it ignore it.
    virtual void RenderGlyphs(const std::vector<int32_t>& /*indices*/, int32_t /*threads*/) {}
};

/// A link of the font loader chain.
class TFontLoader {
  public:
    virtual ~TFontLoader() = default;
    std::shared_ptr<TFontLoader> _succ;
    /// A font of the url at size and style, or null.
    virtual std::shared_ptr<TFont> LoadFont(const Text& url, int32_t size, int32_t style) = 0;
    /// The font of one face of a file holding several (a collection); face 0 is the font
    /// LoadFont gives. Loaders that know no collections have only face 0.
    virtual std::shared_ptr<TFont> LoadFontFace(const Text& url, int32_t face, int32_t size,
                                                int32_t style) {
        return face == 0 ? LoadFont(url, size, style) : nullptr;
    }
};

/// Links a loader at the head of the chain unless it is linked already.
void AddFontLoader(const std::shared_ptr<TFontLoader>& loader);
/// Asks every loader from the head; the first font, or null.
std::shared_ptr<TFont> LoadFont(const Text& url, int32_t size, int32_t style);
/// LoadFont for one face of a collection.
std::shared_ptr<TFont> LoadFontFace(const Text& url, int32_t face, int32_t size, int32_t style);

}  // namespace glyphgrid
