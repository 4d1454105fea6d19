// Image fonts, text layout and the text operations on the current drawing context.
#include "font/image_font.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "font/default_font_bitmap.h"
#include "font/freetype_font.h"
#include "gfx/draw_graphics.h"
#include "gfx/graphics.h"

namespace glyphgrid {

namespace {

constexpr int32_t kDefaultFirstCode = 32;
constexpr int32_t kDefaultGlyphWidth = 8;

// The font the text operations use while no drawing context exists. Like the default font it
// is never destroyed, so no image is released while exit handlers tear the drawing layer down.
std::shared_ptr<TImageFont>& DetachedFont() {
    static auto* font = new std::shared_ptr<TImageFont>();
    return *font;
}

// A float sum of advances as an int, truncated toward zero; sums beyond the int range saturate
// instead of overflowing the conversion.
int32_t TruncateToInt(float value) {
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Draws a glyph image with its top-left corner at (tx, ty). An image wider or taller than the
// back buffer, drawn under the plain matrix at whole pixels, is drawn through a one-off image of
// only its part that lands on the back buffer: each pixel there is drawn from the same pixel of
// the image as before, while the texture of the whole image, a power of two in each direction,
// could be many times the back buffer (an enormous glyph rasterised as far as any pen of a sheet
// can show it). Any other image is drawn through its own texture, kept with the image.
void DrawGlyphImage(const std::shared_ptr<TImage>& image, float tx, float ty, bool plain) {
    const float w = static_cast<float>(image->width);
    const float h = static_cast<float>(image->height);
    int32_t width = 0, height = 0, depth = 0, hertz = 0, flags = 0;
    CurrentGraphicsSettings(width, height, depth, hertz, flags);
    const bool larger = image->width > width || image->height > height;
    if (plain && larger && width > 0 && height > 0 && tx == std::floor(tx) &&
        ty == std::floor(ty) && !image->pixmaps.empty() && image->pixmaps[0]) {
        // The image's columns and rows from (x0, y0) to (x1, y1) land on the back buffer.
        const double x0 = std::clamp(-double{tx}, 0.0, double{w});
        const double y0 = std::clamp(-double{ty}, 0.0, double{h});
        const double x1 = std::clamp(width - double{tx}, 0.0, double{w});
        const double y1 = std::clamp(height - double{ty}, 0.0, double{h});
        if (x0 >= x1 || y0 >= y1) return;
        const auto left = static_cast<int32_t>(x0);
        const auto top = static_cast<int32_t>(y0);
        const auto partWidth = static_cast<int32_t>(x1 - x0);
        const auto partHeight = static_cast<int32_t>(y1 - y0);
        const std::shared_ptr<TImage> part =
            TImage::Load(TPixmap::Window(image->pixmaps[0], left, top, partWidth, partHeight),
                         image->flags, image->mask_r, image->mask_g, image->mask_b);
        if (const std::shared_ptr<TImageFrame> frame = part->Frame(0)) {
            const float pw = static_cast<float>(partWidth);
            const float ph = static_cast<float>(partHeight);
            frame->Draw(0.0f, 0.0f, pw, ph, tx + static_cast<float>(left),
                        ty + static_cast<float>(top), 0.0f, 0.0f, pw, ph);
        }
        return;
    }
    if (const std::shared_ptr<TImageFrame> frame = image->Frame(0)) {
        frame->Draw(0.0f, 0.0f, w, h, tx, ty, 0.0f, 0.0f, w, h);
    }
}

}  // namespace

std::shared_ptr<TImage> TImageGlyph::Pixels() {
    Complete();
    return _image;
}

void TImageGlyph::GetRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    Complete();
    x = _x;
    y = _y;
    w = _w;
    h = _h;
}

void TImageGlyph::Complete() {
    if (_complete || !_src_glyph) return;
    _src_glyph->GetRect(_x, _y, _w, _h);
    _withheld = _src_glyph->PixelsWithheld();
    // The image gets its own copy, so it never shares the source glyph's pixmap; the source's
    // is not needed after that, and the source can make it again.
    if (const std::shared_ptr<TPixmap> pixmap = _src_glyph->Pixels()) {
        _image = TImage::Load(pixmap->Copy(), _imageFlags, 0, 0, 0);
    }
    _src_glyph->ReleasePixels();
    _complete = true;
}

bool TImageGlyph::PixelsWithheld() {
    Complete();
    return _withheld;
}

void TImageGlyph::Release() {
    if (!_src_glyph) return;
    _image.reset();
    _x = _y = _w = _h = 0;
    _withheld = false;
    _complete = false;
}

void TImageFont::SetVisibleArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (_src_font) _src_font->SetVisibleArea(x0, y0, x1, y1);
}

int32_t TImageFont::Style() {
    return _src_font ? _src_font->Style() : 0;
}

int32_t TImageFont::Height() {
    return _src_font ? _src_font->Height() : 16;
}

int32_t TImageFont::CountGlyphs() {
    return static_cast<int32_t>(_glyphs.size());
}

int32_t TImageFont::CharToGlyph(int32_t code) {
    if (_src_font) return _src_font->CharToGlyph(code);
    if (code >= kDefaultFirstCode && code < kDefaultFirstCode + DefaultFontCharCount) {
        return code - kDefaultFirstCode;
    }
    return -1;
}

std::shared_ptr<TImageGlyph> TImageFont::LoadGlyph(int32_t index) {
    // An index outside the table names no glyph: an empty one, not cached.
    if (index < 0 || index >= CountGlyphs()) return std::make_shared<TImageGlyph>();
    std::shared_ptr<TImageGlyph>& slot = _glyphs[static_cast<size_t>(index)];
    if (slot) return slot;
    slot = std::make_shared<TImageGlyph>();
    if (!_src_font) return slot;
    // Only the advance is taken now: the rectangle and pixels come when the glyph is drawn,
    // so measuring a glyph that is never drawn does not rasterise it.
    std::shared_ptr<TGlyph> source = _src_font->LoadGlyph(index);
    slot->_advance = source->Advance();
    slot->_imageFlags = _imageFlags;
    slot->_src_glyph = std::move(source);
    return slot;
}

void TImageFont::DrawGlyph(int32_t index, float x, float y, float ix, float iy, float jx,
                           float jy) {
    if (index < 0) return;
    const std::shared_ptr<TImageGlyph> glyph = LoadGlyph(index);
    const std::shared_ptr<TImage> image = glyph->Pixels();
    if (!image) return;
    // Sums are formed in double and rounded to float when stored, so the matrix product is
    // complete before the pen position is added to it.
    int32_t gx = 0, gy = 0, gw = 0, gh = 0;
    glyph->GetRect(gx, gy, gw, gh);
    const float tx =
        static_cast<float>(x + (static_cast<double>(gx) * ix + static_cast<double>(gy) * iy));
    const float ty =
        static_cast<float>(y + (static_cast<double>(gx) * jx + static_cast<double>(gy) * jy));
    const bool plain = ix == 1.0f && iy == 0.0f && jx == 0.0f && jy == 1.0f;
    DrawGlyphImage(image, tx, ty, plain);
}

void TImageFont::Draw(const Text& text, float x, float y, float ix, float iy, float jx, float jy) {
    for (int32_t i = 0; i < text.Length(); ++i) {
        const int32_t index = CharToGlyph(text[i]);
        if (index < 0) continue;
        DrawGlyph(index, x, y, ix, iy, jx, jy);
        const double advance = LoadGlyph(index)->Advance();
        x = static_cast<float>(x + advance * ix);
        y = static_cast<float>(y + advance * jx);
    }
}

std::shared_ptr<TImageFont> TImageFont::Load(const Text& url, int32_t size, int32_t style) {
    return FromSource(LoadFont(url, size, style), style);
}

std::shared_ptr<TImageFont> TImageFont::FromSource(std::shared_ptr<TFont> source, int32_t style) {
    if (!source) return nullptr;
    auto font = std::make_shared<TImageFont>();
    font->_glyphs.resize(static_cast<size_t>(source->CountGlyphs()));
    // A distance field is drawn as smooth coverage is: its values are written as they are
    // over black, and scaled images are filtered.
    const bool graded = (style & (FontStyleSmooth | FontStyleSdf)) != 0;
    font->_imageFlags = graded ? (ImageFiltered | ImageMipmapped) : 0;
    font->_src_font = std::move(source);
    return font;
}

std::shared_ptr<TImageFont> TImageFont::Load(const Text& url, int32_t size, int32_t style,
                                             int32_t sdfSpread, int32_t face) {
    std::shared_ptr<TImageFont> font = FromSource(LoadFontFace(url, face, size, style), style);
    // No glyph is rendered yet, so every one gets the spread.
    if (font) font->_src_font->SetSdfSpread(sdfSpread);
    return font;
}

std::shared_ptr<TImageFont> TImageFont::CreateDefault() {
    auto font = std::make_shared<TImageFont>();
    font->_glyphs.resize(DefaultFontCharCount);

    const auto& bitmap = DefaultFontBitmap();
    std::shared_ptr<TPixmap> sheet = TPixmap::Create(DefaultFontCharCount * kDefaultGlyphWidth,
                                                     DefaultFontScanLines, FORMAT_RGBA32, 4);
    for (int32_t r = 0; r < DefaultFontScanLines; ++r) {
        for (int32_t j = 0; j < DefaultFontCharCount; ++j) {
            const uint8_t bits = bitmap[static_cast<size_t>(r * DefaultFontCharCount + j)];
            for (int32_t k = 0; k < kDefaultGlyphWidth; ++k) {
                const int32_t value = ((bits >> k) & 1) != 0 ? -1 : 0;  // -1: all 32 bits set
                sheet->WritePixel(kDefaultGlyphWidth * j + k, r, value);
            }
        }
    }

    for (int32_t i = 0; i < DefaultFontCharCount; ++i) {
        auto glyph = std::make_shared<TImageGlyph>();
        glyph->_advance = static_cast<float>(kDefaultGlyphWidth);
        glyph->_w = kDefaultGlyphWidth;
        glyph->_h = DefaultFontScanLines;
        const std::shared_ptr<TPixmap> window = TPixmap::Window(
            sheet, kDefaultGlyphWidth * i, 0, kDefaultGlyphWidth, DefaultFontScanLines);
        glyph->_image = TImage::Load(window->Copy(), 0, 0, 0, 0);
        font->_glyphs[static_cast<size_t>(i)] = std::move(glyph);
    }
    return font;
}

std::shared_ptr<TImageFont> DefaultImageFont() {
    // Never destroyed: it outlives every drawing context, to the end of the process.
    static auto* font = new std::shared_ptr<TImageFont>(TImageFont::CreateDefault());
    return *font;
}

void SetCurrentFont(const std::shared_ptr<TImageFont>& font) {
    std::shared_ptr<TImageFont> chosen = font ? font : DefaultImageFont();
    if (const std::shared_ptr<TDrawGraphics> context = TDrawGraphics::Current()) {
        context->image_font = std::move(chosen);
    } else {
        DetachedFont() = std::move(chosen);
    }
}

std::shared_ptr<TImageFont> GetCurrentFont() {
    if (const std::shared_ptr<TDrawGraphics> context = TDrawGraphics::Current()) {
        if (context->image_font) return context->image_font;
    } else if (DetachedFont()) {
        return DetachedFont();
    }
    return DefaultImageFont();
}

int32_t MeasureTextWidth(const Text& text) {
    const std::shared_ptr<TImageFont> font = GetCurrentFont();
    int32_t width = 0;
    for (int32_t i = 0; i < text.Length(); ++i) {
        const int32_t index = font->CharToGlyph(text[i]);
        if (index < 0) continue;
        width = TruncateToInt(static_cast<float>(width) + font->LoadGlyph(index)->Advance());
    }
    return width;
}

int32_t MeasureGlyphWidth(int32_t index) {
    if (index < 0) return 0;
    return TruncateToInt(GetCurrentFont()->LoadGlyph(index)->Advance());
}

int32_t MeasureTextHeight(const Text& /*text*/) {
    return GetCurrentFont()->Height();
}

namespace {

// The pen of a text or glyph drawn at (x, y) on the current context: adjusted by its origin and
// handle, and passed on with its matrix. Nothing is drawn while no context exists.
template <typename DrawWithPen>
void AtContextPen(float x, float y, DrawWithPen&& draw) {
    const std::shared_ptr<TDrawGraphics> context = TDrawGraphics::Current();
    if (!context) return;  // nothing to draw onto
    // The handle is stored negated, so adding it shifts the text by minus the handle.
    const double px = double{x} + context->origin_x +
                      double{context->handle_x} * context->tform_ix +
                      double{context->handle_y} * context->tform_iy;
    const double py = double{y} + context->origin_y +
                      double{context->handle_x} * context->tform_jx +
                      double{context->handle_y} * context->tform_jy;
    draw(*GetCurrentFont(), static_cast<float>(px), static_cast<float>(py), context->tform_ix,
         context->tform_iy, context->tform_jx, context->tform_jy);
}

}  // namespace

void DrawTextAt(const Text& text, float x, float y) {
    AtContextPen(x, y,
                 [&](TImageFont& font, float px, float py, float ix, float iy, float jx, float jy) {
                     font.Draw(text, px, py, ix, iy, jx, jy);
                 });
}

void DrawGlyphAt(int32_t index, float x, float y) {
    AtContextPen(x, y,
                 [&](TImageFont& font, float px, float py, float ix, float iy, float jx, float jy) {
                     font.DrawGlyph(index, px, py, ix, iy, jx, jy);
                 });
}

}  // namespace glyphgrid
