// FreeType fonts: opening a face at a pixel size, glyph indices, advances and coverage
// pixmaps.
#include "font/freetype_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "font/glyph_bitmap.h"
#include "io/filesystem.h"
#include "io/regular_file.h"
#include "io/stream.h"

namespace glyphgrid {

namespace {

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

// The library is started by the first font load; a failed start leaves the slot empty, so the
// next load tries again.
std::shared_ptr<FreeTypeLibrary> Library() {
    static std::shared_ptr<FreeTypeLibrary> library;
    if (!library) {
        FT_Library handle = nullptr;
        if (FT_Init_FreeType(&handle) != 0) return nullptr;
        library = std::make_shared<FreeTypeLibrary>(handle);
    }
    return library;
}

// 26.6 fixed point to whole pixels; the shift is arithmetic, so fractions go toward minus
// infinity.
int32_t WholePixels(FT_Pos value) {
    return static_cast<int32_t>(value >> 6);
}

// FT_Load_Glyph places the bitmap box of an outline even when it does not render, with the
// same computation the smooth renderer uses. The renderer then refuses boxes beyond 16-bit
// coordinates, and outlines flagged as overlapping, which it renders four times oversampled,
// wider than 8191 pixels (FreeType 2.12). Knowing this lets an advance be measured without
// rasterising while keeping the failures, and so the zero advances, that rendering would give.
bool OutlineWouldRender(FT_GlyphSlot slot) {
    const int64_t left = slot->bitmap_left;
    const int64_t top = slot->bitmap_top;
    const int64_t width = slot->bitmap.width;
    const int64_t rows = slot->bitmap.rows;
    if (left < -0x8000 || left + width > 0x7FFF || top > 0x7FFF || top - rows < -0x8000) {
        return false;
    }
    if ((slot->outline.flags & FT_OUTLINE_OVERLAP) != 0 && width * 4 > 0x7FFF) return false;
    return true;
}

// A view of the bitmap in the glyph slot.
GlyphBitmap SlotBitmap(FT_GlyphSlot slot) {
    GlyphBitmap bitmap;
    bitmap.buffer = slot->bitmap.buffer;
    bitmap.width = static_cast<int32_t>(slot->bitmap.width);
    bitmap.rows = static_cast<int32_t>(slot->bitmap.rows);
    bitmap.pitch = slot->bitmap.pitch;
    bitmap.mode = static_cast<GlyphPixelMode>(slot->bitmap.pixel_mode);
    return bitmap;
}

static_assert(static_cast<int>(GlyphPixelMode::Mono) == FT_PIXEL_MODE_MONO);
static_assert(static_cast<int>(GlyphPixelMode::Gray) == FT_PIXEL_MODE_GRAY);
static_assert(static_cast<int>(GlyphPixelMode::Gray2) == FT_PIXEL_MODE_GRAY2);
static_assert(static_cast<int>(GlyphPixelMode::Gray4) == FT_PIXEL_MODE_GRAY4);
static_assert(static_cast<int>(GlyphPixelMode::Lcd) == FT_PIXEL_MODE_LCD);
static_assert(static_cast<int>(GlyphPixelMode::LcdV) == FT_PIXEL_MODE_LCD_V);
static_assert(static_cast<int>(GlyphPixelMode::Bgra) == FT_PIXEL_MODE_BGRA);

// True when the url names a resource of the stream layer: "::" after its first character, and
// a protocol name before it. A protocol name has no path separator, so a path whose folder or
// file names contain "::" (such as every absolute path the sheet generator builds) stays a
// plain path.
bool IsProtocolUrl(const Text& url) {
    const int32_t separator = FindText(url, "::", 1);
    if (separator < 2) return false;
    const Text protocol = LeftText(url, separator - 1);
    return FindText(protocol, "/", 1) == 0 && FindText(protocol, "\\", 1) == 0;
}

// Sets the largest pixel size from size down to 1 that the face accepts; false when none is.
// Scalable faces accept any size. Fixed-size bitmap faces accept only the sizes of their
// strikes, a strike being matched by its rounded nominal size: only those are tried, largest
// first, instead of one call per size on the way down from a huge size.
bool SetLargestPixelSize(FT_Face face, int32_t size) {
    if (size <= 0) return false;
    if (FT_IS_SCALABLE(face)) {
        for (int32_t n = size; n > 0; --n) {
            if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(n)) == 0) return true;
        }
        return false;
    }
    std::vector<int64_t> strikes;
    for (FT_Int i = 0; i < face->num_fixed_sizes; ++i) {
        const int64_t n = (static_cast<int64_t>(face->available_sizes[i].y_ppem) + 32) >> 6;
        if (n >= 1 && n <= size) strikes.push_back(n);
    }
    std::sort(strikes.begin(), strikes.end(), std::greater<>());
    for (const int64_t n : strikes) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(n)) == 0) return true;
    }
    return false;
}

}  // namespace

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
    // The area of the pen whose pixels can be drawn, when one was declared.
    bool limited = false;
    int64_t visible_x0 = 0, visible_y0 = 0, visible_x1 = 0, visible_y1 = 0;
};

std::shared_ptr<TPixmap> TFreeTypeGlyph::Pixels() {
    if (_state != State::Done) Render();
    return _pixmap;
}

float TFreeTypeGlyph::Advance() {
    if (_state == State::New) Measure();
    return _advance;
}

void TFreeTypeGlyph::GetRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    if (_state != State::Done) Render();
    x = _x;
    y = _y;
    w = _w;
    h = _h;
}

bool TFreeTypeGlyph::PixelsWithheld() {
    if (_state != State::Done) Render();
    return _withheld;
}

void TFreeTypeGlyph::ReleasePixels() {
    // A glyph that failed has nothing to release and no face to render from.
    if (_state != State::Done || !_source) return;
    _pixmap.reset();
    _x = _y = _w = _h = 0;
    _withheld = false;
    _state = State::Measured;
}

void TFreeTypeGlyph::Fail() {
    _pixmap.reset();
    _advance = 0.0f;
    _x = _y = _w = _h = 0;
    _withheld = false;
    _source.reset();
    _state = State::Done;
}

namespace {

// The hinting target of a font's glyphs: the monochrome style bit hints for the one-bit
// renderer (FT_LOAD_RENDER then renders in FT_RENDER_MODE_MONO); otherwise FreeType's default.
// Distance fields are hinted as smooth glyphs are, whatever the monochrome bit says.
FT_Int32 HintingTarget(int32_t style) {
    const bool mono = (style & FontStyleMono) != 0 && (style & FontStyleSdf) == 0;
    return mono ? FT_LOAD_TARGET_MONO : 0;
}

// The border of transparent pixels around a glyph's pixmap.
int32_t BorderOf(int32_t style) {
    return (style & FontStyleSmooth) != 0 ? 1 : 0;
}

}  // namespace

void TFreeTypeGlyph::Measure() {
    FT_Face face = _source->face;
    // FT_LOAD_DEFAULT loads and hints exactly as FT_LOAD_RENDER does, so the advance is the
    // one rendering gives; only the rasterisation is left out.
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(_index) + 1,
                      FT_LOAD_DEFAULT | HintingTarget(_source->style)) != 0) {
        Fail();
        return;
    }
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
        // Stored bitmaps are loaded whole already; rendering costs nothing more.
        Render();
        return;
    }
    if (!OutlineWouldRender(slot)) {
        Fail();
        return;
    }
    _advance = static_cast<float>(WholePixels(slot->advance.x));
    _state = State::Measured;
}

void TFreeTypeGlyph::Render() {
    const std::shared_ptr<TFreeTypeFace> source = _source;
    _state = State::Done;
    _withheld = false;
    if ((source->style & FontStyleSdf) != 0) {
        RenderDistanceField(*source);
        return;
    }
    FT_Face face = source->face;
    if (source->limited && RenderVisiblePart(*source)) return;
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(_index) + 1,
                      FT_LOAD_RENDER | HintingTarget(source->style)) != 0) {
        // The measuring load foresees FreeType's own refusals; a failure it cannot foresee
        // (memory running out) keeps the advance already reported, so widths measured before
        // stay true.
        _pixmap.reset();
        _x = _y = _w = _h = 0;
        return;
    }
    _advance = static_cast<float>(WholePixels(face->glyph->advance.x));
    KeepSlotBitmap(*source);
}

// Takes the pixmap and rectangle of the bitmap rendered into the glyph slot, the border added
// around a bitmap with pixels.
void TFreeTypeGlyph::KeepSlotBitmap(const TFreeTypeFace& source) {
    // The kind of bitmap is told by FreeType's pixel mode: one-bit bitmaps report a number
    // of grey levels too, so that number cannot tell them apart.
    FT_GlyphSlot slot = source.face->glyph;
    const GlyphBitmap bitmap = SlotBitmap(slot);
    _x = slot->bitmap_left;
    _y = source.ascend - slot->bitmap_top;
    _w = GlyphBitmapPixelWidth(bitmap);
    _h = GlyphBitmapPixelRows(bitmap);
    if (_w == 0) return;

    const int32_t border = BorderOf(source.style);
    _x -= border;
    _y -= border;
    _w += 2 * border;
    _h += 2 * border;
    _pixmap = GlyphCoveragePixmap(bitmap, border);
}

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
    if (x0 >= x1 || y0 >= y1) return true;  // nothing of the glyph can be seen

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

void TFreeTypeFont::SetVisibleArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    _ft_face->limited = true;
    _ft_face->visible_x0 = x0;
    _ft_face->visible_y0 = y0;
    _ft_face->visible_x1 = x1;
    _ft_face->visible_y1 = y1;
}

void TFreeTypeFont::SetSdfSpread(int32_t spread) {
    _ft_face->sdf_spread = std::clamp(spread, kMinSdfSpread, kMaxSdfSpread);
}

int32_t TFreeTypeFont::SdfSpread() const {
    return _ft_face->sdf_spread;
}

int32_t TFreeTypeFont::CharToGlyph(int32_t code) {
    const FT_UInt glyph = FT_Get_Char_Index(_ft_face->face, static_cast<FT_ULong>(code));
    const int64_t index = static_cast<int64_t>(glyph) - 1;
    // A character map pointing past the glyph table would index outside it.
    if (index >= CountGlyphs()) return -1;
    return static_cast<int32_t>(index);
}

std::shared_ptr<TGlyph> TFreeTypeFont::LoadGlyph(int32_t index) {
    if (index < 0 || index >= CountGlyphs()) {
        // Not a glyph of this font: an empty glyph, never loaded and not cached.
        auto empty = std::make_shared<TFreeTypeGlyph>();
        empty->_state = TFreeTypeGlyph::State::Done;
        return empty;
    }
    std::shared_ptr<TFreeTypeGlyph>& slot = _glyphs[static_cast<size_t>(index)];
    if (!slot) {
        slot = std::make_shared<TFreeTypeGlyph>();
        slot->_source = _ft_face;
        slot->_index = index;
    }
    return slot;
}

std::shared_ptr<TFreeTypeFont> TFreeTypeFont::Load(const Text& url, int32_t size, int32_t style) {
    return LoadFace(url, 0, size, style);
}

std::shared_ptr<TFreeTypeFont> TFreeTypeFont::LoadFace(const Text& url, int32_t face, int32_t size,
                                                       int32_t style) {
    std::vector<uint8_t> bytes;
    if (IsProtocolUrl(url)) {
        // The stream layer's exception for an unopenable url passes to the caller.
        bytes = LoadBytes(url);
    } else if (ReadRegularFile(url, kFontFileLimit, bytes) != RegularFileResult::Ok) {
        // Missing, unreadable, too large, or not a regular file (a FIFO would block the open
        // for ever): a font that cannot be loaded.
        return nullptr;
    }
    return LoadFromMemory(std::move(bytes), size, style, face);
}

std::shared_ptr<TFreeTypeFont> TFreeTypeFont::Load(const Text& url, int32_t size, int32_t style,
                                                   int32_t sdfSpread) {
    std::shared_ptr<TFreeTypeFont> font = Load(url, size, style);
    if (font) font->SetSdfSpread(sdfSpread);
    return font;
}

std::shared_ptr<TFreeTypeFont> TFreeTypeFont::LoadFromMemory(std::vector<uint8_t> bytes,
                                                             int32_t size, int32_t style,
                                                             int32_t faceIndex) {
    if (bytes.empty() || faceIndex < 0) return nullptr;
    std::shared_ptr<FreeTypeLibrary> library = Library();
    if (!library) return nullptr;

    auto owner = std::make_shared<TFreeTypeFace>();
    owner->library = library;
    // FreeType reads the font from this block for the face's whole life, never from the file,
    // so a file changed on disk during the run cannot fault the process.
    owner->buf = std::move(bytes);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library->Get(), owner->buf.data(),
                           static_cast<FT_Long>(owner->buf.size()), faceIndex, &face) != 0) {
        return nullptr;
    }
    owner->face = face;

    // Step down to the largest size the face accepts. A size below 1 names no size at all.
    if (!SetLargestPixelSize(face, size)) return nullptr;

    const FT_Size_Metrics& metrics = face->size->metrics;
    auto font = std::make_shared<TFreeTypeFont>();
    font->_style = style;
    font->_height = WholePixels(metrics.height);
    font->_ascend = WholePixels(metrics.ascender);
    font->_descend = WholePixels(metrics.descender);
    font->_glyphs.resize(static_cast<size_t>(face->num_glyphs > 0 ? face->num_glyphs : 0));
    owner->style = style;
    owner->ascend = font->_ascend;
    font->_ft_face = std::move(owner);
    return font;
}

std::string TFreeTypeFont::FamilyName() const {
    const char* name = _ft_face->face->family_name;
    return name ? name : "";
}

bool TFreeTypeFont::Bold() const {
    return (_ft_face->face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

bool TFreeTypeFont::Italic() const {
    return (_ft_face->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
}

std::vector<KerningPair> TFreeTypeFont::KerningPairs(
    const std::vector<int32_t>& glyphIndices) const {
    if (!_kerning) {
        const TFreeTypeFace& source = *_ft_face;
        _kerning = std::make_unique<HarfBuzzKerning>(_ft_face, source.buf,
                                                     source.face->size->metrics.y_ppem);
    }
    return _kerning->Pairs(glyphIndices);
}

std::shared_ptr<TFont> TFreeTypeFontLoader::LoadFont(const Text& url, int32_t size, int32_t style) {
    if (url.Empty()) return nullptr;
    return TFreeTypeFont::Load(url, size, style);
}

std::shared_ptr<TFont> TFreeTypeFontLoader::LoadFontFace(const Text& url, int32_t face,
                                                         int32_t size, int32_t style) {
    if (url.Empty()) return nullptr;
    return TFreeTypeFont::LoadFace(url, face, size, style);
}

FontFileFaces CountFontFaces(const Text& path) {
    FontFileFaces faces;
    std::vector<uint8_t> bytes;
    errno = 0;
    if (ReadRegularFile(path, kFontFileLimit, bytes) != RegularFileResult::Ok) {
        // A folder, a FIFO or a file too large reads as no font, with no system reason.
        faces.error = errno;
        return faces;
    }
    const std::shared_ptr<FreeTypeLibrary> library = Library();
    if (!library || bytes.empty()) return faces;
    // Face index -1 asks FreeType only whether it knows the file and how many faces it holds.
    FT_Face opened = nullptr;
    if (FT_New_Memory_Face(library->Get(), bytes.data(), static_cast<FT_Long>(bytes.size()), -1,
                           &opened) != 0) {
        return faces;
    }
    const std::unique_ptr<FT_FaceRec, decltype(&FT_Done_Face)> face(opened, &FT_Done_Face);
    faces.count = face->num_faces > INT32_MAX ? INT32_MAX : static_cast<int32_t>(face->num_faces);
    faces.collection = faces.count > 1 || (bytes.size() >= 4 && bytes[0] == 't' &&
                                           bytes[1] == 't' && bytes[2] == 'c' && bytes[3] == 'f');
    return faces;
}

void StartFreeTypeFonts() {
    static bool started = false;
    if (started) return;
    started = true;
    AddFontLoader(std::make_shared<TFreeTypeFontLoader>());
}

}  // namespace glyphgrid
