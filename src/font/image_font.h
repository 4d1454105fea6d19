// Image fonts: glyph images made on first use from a glyph source font, text layout under the
// drawing matrix, and the module-level text operations on the current drawing context.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "font/font.h"
#include "gfx/image.h"
#include "text/text.h"

namespace glyphgrid {

/// A glyph as a drawable image with its advance and rectangle. Its advance is taken when it is
/// loaded; its rectangle and image are taken from the source glyph the first time either is
/// asked for, so measuring never rasterises.
class TImageGlyph {
  public:
    std::shared_ptr<TImage> _image;
    float _advance = 0.0f;
    int32_t _x = 0, _y = 0, _w = 0, _h = 0;
    /// The glyph the rectangle and pixels are taken from; null for the built-in font's glyphs,
    /// whose images are made with them.
    std::shared_ptr<TGlyph> _src_glyph;
    /// Image flags for the image made from the source glyph's pixels.
    int32_t _imageFlags = 0;
    /// True once the rectangle and image are taken from the source glyph.
    bool _complete = false;
    /// The source glyph's PixelsWithheld(), taken with the rectangle.
    bool _withheld = false;

    /// The glyph's image, null when it has no pixels.
    std::shared_ptr<TImage> Pixels();
    /// Pixels the pen moves after this glyph.
    float Advance() { return _advance; }
    /// Offset of the image's top-left corner from the pen, and its size.
    void GetRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h);
    /// True when the source glyph's pixels were deliberately not made (TGlyph::PixelsWithheld):
    /// the glyph has a rectangle but no image.
    bool PixelsWithheld();
    /// Takes the rectangle and an image of a copy of the pixels from the source glyph, once,
    /// and lets the source glyph release its own pixels.
    void Complete();
    /// Drops the image and rectangle taken from the source glyph; they are taken again, the
    /// same, when next asked for. The built-in font's glyphs keep theirs.
    void Release();
};

/// A font whose glyphs are drawable images.
class TImageFont {
  public:
    std::shared_ptr<TFont> _src_font;
    std::vector<std::shared_ptr<TImageGlyph>> _glyphs;
    int32_t _imageFlags = 0;

    /// The source font's style bits; 0 for the default font.
    int32_t Style();
    /// Passes the area of the pen that can be drawn to the source font (TFont::SetVisibleArea).
    void SetVisibleArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    /// The source font's line height; 16 for the default font.
    int32_t Height();
    /// Number of glyph slots.
    int32_t CountGlyphs();
    /// The glyph index of a character code, -1 when the font has none.
    int32_t CharToGlyph(int32_t code);
    /// The glyph of an index, its image made on first use; never null.
    std::shared_ptr<TImageGlyph> LoadGlyph(int32_t index);
    /// Draws one glyph (an index of CharToGlyph; nothing for -1) with the pen at (x, y) under
    /// the matrix (ix, iy; jx, jy).
    void DrawGlyph(int32_t index, float x, float y, float ix, float iy, float jx, float jy);
    /// Draws text with the pen at (x, y) under the matrix (ix, iy; jx, jy).
    void Draw(const Text& text, float x, float y, float ix, float iy, float jx, float jy);

    /// An image font over the font the loader chain gives for url; null when none. Glyph
    /// images of the smooth and of the distance field styles are filtered and mipmapped.
    static std::shared_ptr<TImageFont> Load(const Text& url, int32_t size, int32_t style);
    /// Load, the source font's distance fields having the given spread (TFont::SetSdfSpread),
    /// of one face of a collection (0 for the font of a file of one face).
    static std::shared_ptr<TImageFont> Load(const Text& url, int32_t size, int32_t style,
                                            int32_t sdfSpread, int32_t face = 0);
    /// An image font over a source font; null when there is none.
    static std::shared_ptr<TImageFont> FromSource(std::shared_ptr<TFont> source, int32_t style);
    /// The built-in 8 x 16 font for the codes 32 to 127.
    static std::shared_ptr<TImageFont> CreateDefault();
};

/// The process-wide default font, made on first need.
std::shared_ptr<TImageFont> DefaultImageFont();
/// Makes a font the current drawing context's font; null selects the default font. While no
/// context exists the text operations use a font of their own, set here too.
void SetCurrentFont(const std::shared_ptr<TImageFont>& font);
/// The current drawing context's font (the default font when it has none).
std::shared_ptr<TImageFont> GetCurrentFont();
/// Width of a text in the current font: the advances summed as floats, truncated.
int32_t MeasureTextWidth(const Text& text);
/// Width of one glyph of the current font (an index of its CharToGlyph; 0 for -1), as
/// MeasureTextWidth gives it for the glyph's one-character text.
int32_t MeasureGlyphWidth(int32_t index);
/// The current font's height, whatever the text.
int32_t MeasureTextHeight(const Text& text);
/// Draws a text with the current font at (x, y), adjusted by origin and handle; nothing while
/// no drawing context exists.
void DrawTextAt(const Text& text, float x, float y);
/// Draws one glyph of the current font (an index of its CharToGlyph) with the pen at (x, y), as
/// DrawTextAt draws a character; any Unicode character can be drawn this way.
void DrawGlyphAt(int32_t index, float x, float y);

}  // namespace glyphgrid
