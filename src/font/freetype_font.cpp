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

#include "font/freetype_face.h"
#include "font/glyph_bitmap.h"
#include "io/filesystem.h"
#include "io/regular_file.h"
#include "io/stream.h"

namespace glyphgrid {

namespace {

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

}  // namespace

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
        // The outline is too large for FreeType's rasteriser: it has pixels, but they
        // cannot be made, which is not the same as a blank glyph.
        Fail();
        _withheld = true;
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
        if ((source->style & (FontStyleMsdf | FontStyleMtsdf)) != 0) {
            RenderMultiChannelField(*source);
        } else {
            RenderDistanceField(*source);
        }
        return;
    }
    FT_Face face = source->face;
    if (source->limited && RenderVisiblePart(*source)) return;
    if (LoadRenderedGlyph(face, static_cast<FT_UInt>(_index) + 1, source->style) != 0) {
        // The measuring load foresees FreeType's own refusals; a failure it cannot foresee
        // (memory running out) keeps the advance already reported, so widths measured before
        // stay true.
        _pixmap.reset();
        _x = _y = _w = _h = 0;
        // An outline the rasteriser refuses for its size is withheld, not blank: the sheets
        // leave it out as too large instead of placing an empty box for it.
        if (FT_Load_Glyph(face, static_cast<FT_UInt>(_index) + 1,
                          FT_LOAD_DEFAULT | HintingTarget(source->style)) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && !OutlineWouldRender(face->glyph)) {
            _withheld = true;
        }
        return;
    }
    _advance = static_cast<float>(FacePixels(*source, face->glyph->advance.x));
    KeepSlotBitmap(*source);
}

// Takes the pixmap and rectangle of the bitmap rendered into the glyph slot, the border added
// around a bitmap with pixels.
void TFreeTypeGlyph::KeepSlotBitmap(const TFreeTypeFace& source) {
    // The kind of bitmap is told by FreeType's pixel mode: one-bit bitmaps report a number
    // of grey levels too, so that number cannot tell them apart.
    FT_GlyphSlot slot = source.face->glyph;
    GlyphBitmap bitmap = SlotBitmap(slot);
    _x = slot->bitmap_left;
    _y = source.ascend - slot->bitmap_top;
    ScaledSlotBitmap scaled;
    if (source.strike_scale > 0) {
        scaled = ScaleSlotBitmap(slot, source.strike_scale);
        bitmap = scaled.bitmap;
        _x = scaled.left;
        _y = source.ascend - scaled.top;
    }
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

    // A font of colour strikes only is scaled to the size; any other steps down to the largest
    // size the face accepts. A size below 1 names no size at all.
    if (!SelectColourStrike(face, size, owner->strike_scale) && !SetLargestPixelSize(face, size)) {
        return nullptr;
    }

    const FT_Size_Metrics& metrics = face->size->metrics;
    auto font = std::make_shared<TFreeTypeFont>();
    font->_style = style;
    font->_height = FacePixels(*owner, metrics.height);
    font->_ascend = FacePixels(*owner, metrics.ascender);
    font->_descend = FacePixels(*owner, metrics.descender);
    font->_glyphs.resize(static_cast<size_t>(face->num_glyphs > 0 ? face->num_glyphs : 0));
    owner->style = style;
    owner->ascend = font->_ascend;
    owner->asked_size = size;
    font->_ft_face = std::move(owner);
    return font;
}

std::string TFreeTypeFont::FamilyName() const {
    const char* name = _ft_face->face->family_name;
    return name ? name : "";
}

bool TFreeTypeFont::HasColour() const {
    return FT_HAS_COLOR(_ft_face->face);
}

bool TFreeTypeFont::Scalable() const {
    return FT_IS_SCALABLE(_ft_face->face);
}

bool TFreeTypeFont::Bold() const {
    return (_ft_face->face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

bool TFreeTypeFont::Italic() const {
    return (_ft_face->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
}

std::vector<KerningPair> TFreeTypeFont::KerningPairs(const std::vector<int32_t>& glyphIndices,
                                                     const KerningProgress& progress) const {
    if (!_kerning) {
        const TFreeTypeFace& source = *_ft_face;
        _kerning = std::make_unique<HarfBuzzKerning>(_ft_face, source.buf,
                                                     source.face->size->metrics.y_ppem);
    }
    return _kerning->Pairs(glyphIndices, progress);
}

std::string TFreeTypeFont::KerningProblem() const {
    return _kerning ? _kerning->Problem() : std::string();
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

namespace {

// FreeType's reading of a font file through a RegularFile: a count of 0 is a seek, which
// succeeds (0) within the file.
unsigned long ReadFontStream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                             unsigned long count) {
    if (count == 0) return offset <= stream->size ? 0 : 1;
    const auto* file = static_cast<const RegularFile*>(stream->descriptor.pointer);
    return file->ReadAt(offset, buffer, count);
}

// Counts the faces of a font file read whole into memory: for a file that reports no size.
FontFileFaces CountFacesInMemory(const Text& path) {
    FontFileFaces faces;
    std::vector<uint8_t> bytes;
    errno = 0;
    if (ReadRegularFile(path, kFontFileLimit, bytes) != RegularFileResult::Ok) {
        faces.error = errno;
        return faces;
    }
    const std::shared_ptr<FreeTypeLibrary> library = Library();
    if (!library || bytes.empty()) return faces;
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

}  // namespace

FontFileFaces CountFontFaces(const Text& path) {
    FontFileFaces faces;
    std::unique_ptr<RegularFile> file;
    errno = 0;
    if (RegularFile::Open(path, kFontFileLimit, file) != RegularFileResult::Ok) {
        // A folder, a FIFO or a file too large reads as no font, with no system reason.
        faces.error = errno;
        return faces;
    }
    // Counting needs a few of the file's bytes, not all of them: FreeType reads what it asks
    // for. A file that reports no size (of /proc, say) is read whole, as it will be loaded.
    if (file->Size() == 0) return CountFacesInMemory(path);
    const std::shared_ptr<FreeTypeLibrary> library = Library();
    if (!library) return faces;
    FT_StreamRec stream{};
    stream.size = static_cast<unsigned long>(file->Size());
    stream.descriptor.pointer = file.get();
    stream.read = &ReadFontStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &stream;
    // Face index -1 asks FreeType only whether it knows the file and how many faces it holds.
    FT_Face opened = nullptr;
    if (FT_Open_Face(library->Get(), &args, -1, &opened) != 0) return faces;
    const std::unique_ptr<FT_FaceRec, decltype(&FT_Done_Face)> face(opened, &FT_Done_Face);
    faces.count = face->num_faces > INT32_MAX ? INT32_MAX : static_cast<int32_t>(face->num_faces);
    uint8_t tag[4] = {};
    faces.collection = faces.count > 1 || (file->ReadAt(0, tag, 4) == 4 && tag[0] == 't' &&
                                           tag[1] == 't' && tag[2] == 'c' && tag[3] == 'f');
    return faces;
}

void StartFreeTypeFonts() {
    static bool started = false;
    if (started) return;
    started = true;
    AddFontLoader(std::make_shared<TFreeTypeFontLoader>());
}

}  // namespace glyphgrid
