#include "sheet/font_chain.h"

#include <string>

#include "font/freetype_font.h"
#include "font/image_font.h"
#include "report/run_problems.h"

namespace glyphgrid {

namespace {

// Distance from the top of a font's line down to its baseline: the FreeType font's ascent; the
// built-in font stands on the bottom of its line.
int32_t AscentOf(TImageFont& font) {
    if (auto* source = dynamic_cast<TFreeTypeFont*>(font._src_font.get())) return source->Ascend();
    return font.Height();
}

}  // namespace

SheetFontChain::SheetFontChain(int32_t size, const SheetOptions& options)
    : size_(size),
      style_(SheetFontStyle(options)),
      sdfSpread_(options.sdf_spread),
      main_(GetCurrentFont()),
      mainAscent_(AscentOf(*main_)) {
    links_.reserve(options.fallbacks.size());
    for (const Text& path : options.fallbacks) links_.push_back({path, nullptr, 0, false});
}

SheetFontChain::~SheetFontChain() = default;

void SheetFontChain::Open(Link& link) {
    link.opened = true;
    link.font = TImageFont::Load(link.path, size_, style_, sdfSpread_, 0);
    if (!link.font) {
        // The file was a font when the settings were read; at this size, or after a change to
        // the file, FreeType refused it.
        ReportRunProblem(link.path, "cannot be loaded as a fallback font at size " +
                                        std::to_string(size_) + "; no character is drawn from it");
        return;
    }
    // As the sheet's own font: every glyph is drawn once, at its own size, so its texture
    // needs no smaller levels.
    link.font->_imageFlags &= ~ImageMipmapped;
    link.drop = mainAscent_ - AscentOf(*link.font);
    if (limited_) {
        link.font->SetVisibleArea(area_[0], area_[1] - link.drop, area_[2], area_[3] - link.drop);
    }
}

SheetCharacter SheetFontChain::Find(int32_t character) {
    const int32_t own = main_->CharToGlyph(character);
    if (own >= 0) return {character, own, 0};
    for (size_t i = 0; i < links_.size(); ++i) {
        Link& link = links_[i];
        if (!link.opened) Open(link);
        if (!link.font) continue;
        const int32_t glyph = link.font->CharToGlyph(character);
        if (glyph >= 0) return {character, glyph, static_cast<int32_t>(i + 1)};
    }
    return {character, -1, 0};
}

const std::shared_ptr<TImageFont>& SheetFontChain::Font(int32_t index) const {
    return index == 0 ? main_ : links_[static_cast<size_t>(index - 1)].font;
}

int32_t SheetFontChain::PenDrop(int32_t index) const {
    return index == 0 ? 0 : links_[static_cast<size_t>(index - 1)].drop;
}

void SheetFontChain::SetVisibleArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    limited_ = true;
    area_[0] = x0;
    area_[1] = y0;
    area_[2] = x1;
    area_[3] = y1;
    main_->SetVisibleArea(x0, y0, x1, y1);
    for (Link& link : links_) {
        if (link.font) link.font->SetVisibleArea(x0, y0 - link.drop, x1, y1 - link.drop);
    }
}

void SheetFontChain::DescribeFallbackKerning(const std::vector<SheetCharacter>& described,
                                             BmfontDescriptor& d, bool strict) const {
    for (size_t i = 0; i < links_.size(); ++i) {
        const auto font = static_cast<int32_t>(i + 1);
        const Link& link = links_[i];
        auto* source =
            link.font ? dynamic_cast<TFreeTypeFont*>(link.font->_src_font.get()) : nullptr;
        if (!source) continue;
        std::vector<int32_t> glyphs;
        glyphs.reserve(described.size());
        bool any = false;
        for (const SheetCharacter& c : described) {
            glyphs.push_back(c.font == font ? c.glyph : -1);
            any = any || c.font == font;
        }
        if (any) DescribeKerning(link.path, *source, glyphs, d, strict);
    }
}

ChainFontScope::ChainFontScope(const SheetFontChain& chain, int32_t index) {
    if (index == 0) return;
    restore_ = chain.Font(0);
    SetCurrentFont(chain.Font(index));
}

ChainFontScope::~ChainFontScope() {
    if (restore_) SetCurrentFont(restore_);
}

}  // namespace glyphgrid
