// The fonts a sheet draws its characters from: its own font, then the fallback fonts of
// FALLBACK and --fallback in their order, all at the sheet's size and on its baseline.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "export/bmfont.h"
#include "settings/sheet_options.h"
#include "sheet/sheet_font.h"
#include "text/text.h"

namespace glyphgrid {

class TImageFont;

/// The sheet's own font (the current font when the chain is made) and its fallback fonts. A
/// fallback is opened only when a character is looked up that every font before it lacks, so a
/// sheet whose font has all its characters never reads a fallback file.
class SheetFontChain {
  public:
    SheetFontChain(int32_t size, const SheetOptions& options);
    ~SheetFontChain();
    SheetFontChain(const SheetFontChain&) = delete;
    SheetFontChain& operator=(const SheetFontChain&) = delete;

    /// The character with the first font of the chain that has it and its glyph there (font 0
    /// is the sheet's own); glyph -1, font 0, when no font of the chain has it.
    SheetCharacter Find(int32_t character);
    /// True when fallback fonts were asked for.
    bool HasFallbacks() const { return !links_.empty(); }
    /// A font of the chain, by the index Find gave; font 0 is the sheet's own.
    const std::shared_ptr<TImageFont>& Font(int32_t index) const;
    /// How far a font's pen lies below the sheet font's pen so that both have one baseline: the
    /// sheet font's ascent less the font's own (0 for the sheet's own font).
    int32_t PenDrop(int32_t index) const;
    /// Declares the area of the sheet font's pen that can be drawn (TFont::SetVisibleArea) to
    /// every font of the chain, each moved by its own pen drop; fallbacks opened later get it too.
    void SetVisibleArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    /// Adds to the descriptor the kerning pairs of each fallback font between its own described
    /// characters (described[i] is the character of d.chars[i], with its font and glyph): pairs are
    /// never made across two fonts. A fallback whose kerning cannot be read is reported as
    /// DescribeKerning reports it (a problem when strict).
    void DescribeFallbackKerning(const std::vector<SheetCharacter>& described, BmfontDescriptor& d,
                                 bool strict) const;

  private:
    struct Link {
        Text path;
        std::shared_ptr<TImageFont> font;  // null until opened, or when it cannot be loaded
        int32_t drop = 0;
        bool opened = false;
    };
    void Open(Link& link);

    int32_t size_;
    int32_t style_;
    int32_t sdfSpread_;
    std::shared_ptr<TImageFont> main_;
    int32_t mainAscent_ = 0;
    std::vector<Link> links_;
    bool limited_ = false;
    int32_t area_[4] = {0, 0, 0, 0};
};

/// Makes a font of the chain the current font for as long as it lives, when it is not the
/// sheet's own, so the current-font operations (measuring, drawing) work on it; the sheet's
/// font is current again afterwards.
class ChainFontScope {
  public:
    ChainFontScope(const SheetFontChain& chain, int32_t index);
    ~ChainFontScope();
    ChainFontScope(const ChainFontScope&) = delete;
    ChainFontScope& operator=(const ChainFontScope&) = delete;

  private:
    std::shared_ptr<TImageFont> restore_;
};

}  // namespace glyphgrid
