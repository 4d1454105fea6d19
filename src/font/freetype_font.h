// The FreeType glyph source: fonts opened by FreeType at one pixel size whose glyphs become
// alpha pixmaps on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/font.h"
#include "font/harfbuzz_kerning.h"
#include "image/glyph_layers.h"
#include "image/pixmap.h"
#include "text/text.h"

namespace glyphgrid {

/// The largest font file read: the in-memory copy's size is a 32-bit count.
constexpr uint64_t kFontFileLimit = 0x7FFFFFFF;

/// The smooth style bit: glyph pixmaps get a one-pixel transparent border.
constexpr int32_t FontStyleSmooth = 4;
/// The monochrome style bit: glyphs are hinted for and rasterised by FreeType's one-bit
/// renderer, advances included.
constexpr int32_t FontStyleMono = 8;
/// The distance field style bit: glyphs are hinted as smooth ones (the monochrome bit is then
/// ignored) and rendered by FreeType's signed distance field renderers, "sdf" for outlines and
/// "bsdf" for stored bitmaps. A pixmap holds FreeType's 8-bit distances (128 on the outline,
/// more inside, less outside, 0 at the spread or farther outside) and reaches the spread
/// beyond the coverage box on every side. Advances are those of the other styles.
constexpr int32_t FontStyleSdf = 16;
/// With the distance field bit, the multi-channel bits make each glyph a field of our own
/// generator (src/field) from its unhinted outline instead of FreeType's: FontStyleMsdf a
/// FORMAT_RGB24 pixmap of three pseudo-distance channels, FontStyleMtsdf a FORMAT_RGBA32 one
/// with the true distance in alpha. Each byte is round(255 x clamp(0.5 + d / (2 x spread))),
/// d positive inside. The field covers the outline's bitmap box widened by the spread on every
/// side, with no border. A glyph without an outline gets FreeType's bitmap field in every
/// channel (three equal channels are a multi-channel field of the same shape).
constexpr int32_t FontStyleMsdf = 512;
constexpr int32_t FontStyleMtsdf = 1024;

/// The hinting bits; at most one is set, none for FreeType's default load (the render mode's
/// target). NONE loads unhinted outlines (FT_LOAD_NO_HINTING), LIGHT hints vertically only
/// (FT_LOAD_TARGET_LIGHT), FULL hints fully for the render mode's target (FT_LOAD_TARGET_NORMAL,
/// or MONO for the one-bit renderer), AUTO uses FreeType's auto-hinter instead of the font's own
/// instructions (FT_LOAD_FORCE_AUTOHINT). Advances, boxes and pixels all follow the hinting.
constexpr int32_t FontStyleHintNone = 32;
constexpr int32_t FontStyleHintLight = 64;
constexpr int32_t FontStyleHintFull = 128;
constexpr int32_t FontStyleHintAuto = 256;

/// The distance in pixels at which a distance field saturates: FreeType's range and default.
constexpr int32_t kMinSdfSpread = 2;
constexpr int32_t kMaxSdfSpread = 32;
constexpr int32_t kDefaultFontSdfSpread = 8;

/// An open FreeType face with the memory it was opened from; shared by a font and its glyphs.
class TFreeTypeFace;

/// A glyph of a FreeType font. Its advance is measured without rasterising; the pixmap and
/// rectangle are rendered the first time either is asked for.
class TFreeTypeGlyph : public TGlyph {
  public:
    /// The coverage pixmap (FORMAT_ALPHA8), null when the glyph has no pixels.
    std::shared_ptr<TPixmap> Pixels() override;
    /// Pixels the pen moves after this glyph; 0 when the glyph fails to load.
    float Advance() override;
    /// Offset of the pixmap's top-left corner from the pen (the top of the line), and its size.
    void GetRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) override;
    /// Drops the pixmap of a rendered glyph, which is rendered again when next asked for.
    void ReleasePixels() override;

    /// True once the glyph has been rasterised (or has failed to load).
    bool Rendered() const { return _state == State::Done; }
    /// True when the glyph has pixels that were not made: a distance field reaching beyond the
    /// font's visible area, a glyph lying wholly outside it (its rectangle is then the whole
    /// field's or bitmap's), or an outline too large for FreeType's rasteriser (its rectangle
    /// empty). Its pixmap is null.
    bool PixelsWithheld() override;

  private:
    friend class TFreeTypeFont;
    enum class State { New, Measured, Done };

    void Measure();
    void Render();
    void Fail();
    bool RenderVisiblePart(const TFreeTypeFace& source);
    void RenderDistanceField(const TFreeTypeFace& source);
    void RenderMultiChannelField(const TFreeTypeFace& source);
    void KeepSlotBitmap(const TFreeTypeFace& source);

    std::shared_ptr<TPixmap> _pixmap;
    float _advance = 0.0f;
    int32_t _x = 0, _y = 0, _w = 0, _h = 0;
    bool _withheld = false;

    // Held while the glyph can still be rendered: also once rendered, so that released pixels
    // can be made again; dropped when the glyph fails to load.
    std::shared_ptr<TFreeTypeFace> _source;
    int32_t _index = 0;
    State _state = State::New;
};

/// A font file opened by FreeType at one pixel size.
class TFreeTypeFont : public TFont {
  public:
    /// The style bits given at load.
    int32_t Style() override { return _style; }
    /// Line height of the size in whole pixels.
    int32_t Height() override { return _height; }
    /// Number of glyph indices (FreeType's glyph count).
    int32_t CountGlyphs() override { return static_cast<int32_t>(_glyphs.size()); }
    /// FreeType's glyph number for the code minus one; -1 when the face has no glyph for it.
    int32_t CharToGlyph(int32_t code) override;
    /// The glyph of an index, made once and kept; never null.
    std::shared_ptr<TGlyph> LoadGlyph(int32_t index) override;

    /// Glyphs rendered from now on are rasterised only within this area of their pen; a glyph
    /// reaching beyond it gets the pixmap and rectangle of its part inside (plus the border).
    /// A distance field cannot be cut out of the whole: every pixel depends on the outline
    /// around it, and FreeType's renderers make only whole fields, whose working memory grows
    /// with their area. So a distance field glyph whose whole field (outline box widened by
    /// the spread) reaches beyond the area is not made at all: no pixmap, the rectangle of the
    /// whole field, and PixelsWithheld() true. Stored bitmaps are always rendered whole.
    void SetVisibleArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    /// The spread of the distance fields of glyphs rendered from now on, clamped to
    /// kMinSdfSpread..kMaxSdfSpread; kDefaultFontSdfSpread until set. Each font renders with
    /// its own spread, whatever other fonts use. Fonts without the distance field bit ignore it.
    void SetSdfSpread(int32_t spread) override;
    /// Distance-field glyphs are rendered on threads, each with a face of its own; glyphs of
    /// other styles are left to render when asked for.
    void RenderGlyphs(const std::vector<int32_t>& indices, int32_t threads) override;
    /// The face the font's glyphs render from.
    std::shared_ptr<TFreeTypeFace> FaceSource() const { return _ft_face; }
    /// The spread distance fields are rendered with.
    int32_t SdfSpread() const;

    /// Distance from the top of the line down to the baseline, in whole pixels.
    int32_t Ascend() const { return _ascend; }
    /// Distance from the baseline to the bottom of the line (negative below), in whole pixels.
    int32_t Descend() const { return _descend; }

    /// True when the face has outlines; a face of stored bitmaps alone has none.
    bool Scalable() const;

    /// The face's family name; empty when it has none.
    std::string FamilyName() const;
    /// Whether the face has colour glyphs (CBDT/CBLC or sbix bitmaps, COLR layers).
    bool HasColour() const;
    /// Whether the face calls itself bold, italic.
    bool Bold() const;
    bool Italic() const;
    /// Every ordered pair (i, j) of the glyph indices, in that order, that kerns at this size,
    /// with its amount in whole pixels: HarfBuzz's shaping of the two glyphs (see
    /// HarfBuzzKerning::Pairs). HarfBuzz reads the font's bytes the first time this is asked.
    std::vector<KerningPair> KerningPairs(const std::vector<int32_t>& glyphIndices,
                                          const KerningProgress& progress = {}) const;
    /// Why KerningPairs gave no pairs because HarfBuzz could not be loaded (see
    /// HarfBuzzKerning::Problem); empty when it was, or before kerning was first asked for.
    std::string KerningProblem() const;

    /// The coverage of a glyph (an index of CharToGlyph) exactly as FreeType renders it for the
    /// font's style, placed from the pen (the top of the line), without the border of the
    /// glyph's pixmap; empty for a blank glyph. A colour bitmap gives its alpha here and its
    /// straight-alpha colours in colour (which is left empty for any other glyph). False when
    /// the glyph cannot be loaded or rendered.
    bool LayerCoverage(int32_t index, Coverage& out, std::vector<RgbaColour>* colour) const;
    /// The glyph's outline stroked by FreeType's stroker (round joins and caps) with a radius of
    /// radius64 / 64 pixels, rendered as the glyph is (monochrome for the monochrome style,
    /// anti-aliased otherwise) and placed as LayerCoverage places the glyph. False when the
    /// glyph has no outline to stroke (a stored bitmap) or FreeType refuses it.
    bool StrokeCoverage(int32_t index, int32_t radius64, Coverage& out) const;

    /// Opens a font, reading it whole into memory once: a url "protocol::path" (a "::" after
    /// the first character, no "/" or "\" before it) is read through the stream layer, whose
    /// exception for an unopenable url passes to the caller; any other url is a file path,
    /// read only when it is a regular file. Null when the font cannot be read, FreeType cannot
    /// open it or no size from size down to 1 is accepted.
    static std::shared_ptr<TFreeTypeFont> Load(const Text& url, int32_t size, int32_t style);
    /// Load, with the spread of the font's distance fields (see SetSdfSpread).
    static std::shared_ptr<TFreeTypeFont> Load(const Text& url, int32_t size, int32_t style,
                                               int32_t sdfSpread);
    /// Load for one face of a collection (face 0 is the font Load gives).
    static std::shared_ptr<TFreeTypeFont> LoadFace(const Text& url, int32_t face, int32_t size,
                                                   int32_t style);
    /// Opens a font from the bytes of a font file, which the font keeps; null as for Load.
    /// face is the face of a collection to open.
    static std::shared_ptr<TFreeTypeFont> LoadFromMemory(std::vector<uint8_t> bytes, int32_t size,
                                                         int32_t style, int32_t face = 0);

  private:
    std::shared_ptr<TFreeTypeFace> _ft_face;
    int32_t _style = 0;
    int32_t _height = 0, _ascend = 0, _descend = 0;
    std::vector<std::shared_ptr<TFreeTypeGlyph>> _glyphs;
    // Made on the first kerning request; it holds the face, whose bytes it reads.
    mutable std::unique_ptr<HarfBuzzKerning> _kerning;
};

/// The loader of FreeType fonts for the font loader chain.
class TFreeTypeFontLoader : public TFontLoader {
  public:
    /// A FreeType font of a non-empty url, or null.
    std::shared_ptr<TFont> LoadFont(const Text& url, int32_t size, int32_t style) override;
    std::shared_ptr<TFont> LoadFontFace(const Text& url, int32_t face, int32_t size,
                                        int32_t style) override;
};

/// What a font file holds, as FreeType reads it.
struct FontFileFaces {
    /// The faces it holds; 0 when it cannot be read or is no font FreeType knows.
    int32_t count = 0;
    /// True for a collection (a "ttcf" file, or any file of several faces), whose faces are
    /// fonts of their own.
    bool collection = false;
    /// Why the file could not be read (an errno value), 0 when it was read.
    int error = 0;
};

/// Counts the faces of a font file, a regular file of at most kFontFileLimit bytes.
FontFileFaces CountFontFaces(const Text& path);

/// Registers the FreeType font loader with the loader chain; later calls do nothing.
void StartFreeTypeFonts();

}  // namespace glyphgrid
