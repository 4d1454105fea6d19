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

/// A glyph as a drawable image with its advance and rectangle.
class TImageGlyph {
public:
    std::shared_ptr<TImage> _image;
    float _advance = 0.0f;
    int32_t _x = 0, _y = 0, _w = 0, _h = 0;

    std::shared_ptr<TImage> Pixels() { return _image; }
    float Advance() { return _advance; }
    void GetRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h);
};

/// A font whose glyphs are drawable images.
class TImageFont {
public:
    std::shared_ptr<TFont> _src_font;
    std::vector<std::shared_ptr<TImageGlyph>> _glyphs;
    int32_t _imageFlags = 0;

    int32_t Style();
    int32_t Height();
    int32_t CountGlyphs();
    int32_t CharToGlyph(int32_t code);
    /// The glyph of an index, its image made on first use; never null.
    std::shared_ptr<TImageGlyph> LoadGlyph(int32_t index);
    /// Draws text with the pen at (x, y) under the matrix (ix, iy; jx, jy).
    void Draw(const Text& text, float x, float y, float ix, float iy, float jx, float jy);

    /// An image font over the font the loader chain gives for url; null when none.
    static std::shared_ptr<TImageFont> Load(const Text& url, int32_t size, int32_t style);
    /// The built-in 8 x 16 font for the codes 32 to 127.
    static std::shared_ptr<TImageFont> CreateDefault();
};

/// The process-wide default font, made on first need.
std::shared_ptr<TImageFont> DefaultImageFont();
/// Makes a font the current drawing context's font; null selects the default font.
void SetCurrentFont(const std::shared_ptr<TImageFont>& font);
/// The current drawing context's font.
std::shared_ptr<TImageFont> GetCurrentFont();
/// Width of a text in the current font: the advances summed as floats, truncated.
int32_t MeasureTextWidth(const Text& text);
/// The current font's height, whatever the text.
int32_t MeasureTextHeight(const Text& text);
/// Draws a text with the current font at (x, y), adjusted by origin and handle.
void DrawTextAt(const Text& text, float x, float y);

}  // namespace glyphgrid
