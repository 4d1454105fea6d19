#include "sheet/engine_sheet.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export/bmfont.h"
#include "export/sheet_outputs.h"
#include "export/stale_outputs.h"
#include "font/freetype_font.h"
#include "font/image_font.h"
#include "gfx/draw.h"
#include "gfx/draw_driver.h"
#include "gfx/graphics.h"
#include "image/pixmap.h"
#include "io/filesystem.h"
#include "layout/glyph_ink.h"
#include "layout/layout_plan.h"
#include "report/run_problems.h"
#include "report/sheet_progress.h"
#include "sheet/blend_scope.h"
#include "sheet/field_pages.h"
#include "sheet/font_chain.h"
#include "sheet/glyph_composition.h"
#include "sheet/present_sheet.h"
#include "sheet/sheet_font.h"

namespace glyphgrid {

namespace {

// The row filter of the pages' PNG images. libpng's own choice tries all five filters on every
// row, which is most of a page's cost; the Up filter alone gives files within a few percent of
// that choice (glyph rows repeat their neighbours) at a fraction of the time.
constexpr int32_t kPagePngFilters = PNG_FILTER_UP;

// Glyph images at least this large (in pixels) are let go once measured and made again when
// drawn, so a sheet of enormous glyphs holds one at a time; smaller ones are kept for drawing.
constexpr int64_t kKeptGlyphPixels = 256 * 256;

// The most bytes of glyph layers kept from measuring to drawing on a composed sheet; the layers
// of glyphs measured past it are made again when drawn (the same, as making them is
// deterministic), so that a sheet of many large glyphs holds a bounded amount.
constexpr int64_t kKeptLayerBytes = int64_t{64} << 20;

int64_t LayerBytes(const ComposedGlyph& layers) {
    return static_cast<int64_t>(layers.fill.pixels.size() + layers.outline.pixels.size() +
                                layers.shadow.pixels.size() +
                                layers.fillColours.size() * sizeof(RgbaColour));
}

// Glyphs rendered ahead on threads at a time: enough to keep every thread busy, few enough that
// a sheet of enormous glyphs does not hold all of them at once.
constexpr size_t kGlyphsRenderedAhead = 256;

// A character of the sheet with its glyph and what the plan needs of it.
struct EngineGlyph {
    SheetCharacter character;
    PlanGlyph ink;
    int32_t advance = 0;
    std::shared_ptr<TImageGlyph> image;  // null when it has no glyph
    // The glyph's layers, on a sheet whose pages are composed in colour; released once drawn.
    std::unique_ptr<ComposedGlyph> layers;
};

// The area of a pen that can be drawn onto the back buffer; only that much of a glyph is
// rasterised. Every box lies on a page no larger than width x height, so a glyph whose ink
// reaches the area's edge is larger than a page.
struct VisibleArea {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool limited = false;

    bool Touches(const PlanGlyph& ink) const {
        return limited && !ink.Blank() &&
               (ink.inkX <= x0 || ink.inkY <= y0 || int64_t{ink.inkX} + ink.inkW >= x1 ||
                int64_t{ink.inkY} + ink.inkH >= y1);
    }
};

VisibleArea LimitGlyphsToTheBackBuffer(SheetFontChain& chain, int32_t pageWidth,
                                       int32_t pageHeight) {
    int32_t width = 0, height = 0, depth = 0, hertz = 0, flags = 0;
    CurrentGraphicsSettings(width, height, depth, hertz, flags);
    // The built-in font rasterises nothing; its fallbacks do.
    if (width <= 0 || height <= 0 || (!chain.Font(0)->_src_font && !chain.HasFallbacks())) {
        return {};
    }
    const VisibleArea area{-(pageWidth - 1), -(pageHeight - 1), width, height, true};
    chain.SetVisibleArea(area.x0, area.y0, area.x1, area.y1);
    return area;
}

// The characters the sheet is asked for: the CHARS characters a font of the chain has, or the
// code page's characters of the codes 32 to 255 that a font of the chain has, each once, in
// code order.
std::vector<SheetCharacter> SheetCharacters(const Text& fontPath, int32_t size,
                                            const SheetOptions& options, SheetFontChain& chain) {
    if (options.chars_given) return AskedCharacters(fontPath, size, options, &chain);
    std::vector<SheetCharacter> characters;
    std::set<int32_t> seen;
    for (const SheetCharacter& c : CodePageCharacters(options, &chain)) {
        if (c.glyph >= 0 && seen.insert(c.character).second) characters.push_back(c);
    }
    return characters;
}

// The FreeType font behind the current font: the chain's font a ChainFontScope chose. Composed
// pages are only made when the sheet font is a FreeType font, and so is every fallback.
const TFreeTypeFont& ChainFreeTypeFont() {
    return dynamic_cast<const TFreeTypeFont&>(*GetCurrentFont()->_src_font);
}

// Measures every glyph's ink, relative to the sheet font's pen (a fallback font's glyph is moved
// down by its pen drop, onto the shared baseline); a glyph larger than the area that can be
// drawn gets an ink box no page can hold, so the plan drops it.
std::vector<EngineGlyph> MeasureGlyphs(const std::vector<SheetCharacter>& characters,
                                       const SheetOptions& options, const VisibleArea& area,
                                       const SheetFontChain& chain, bool composing) {
    const int32_t coverage = DrawnCoverage(options);
    std::vector<EngineGlyph> glyphs;
    glyphs.reserve(characters.size());
    SheetProgress* const progress = SheetProgress::Current();
    int64_t keptLayers = 0;
    // The sheet's own font; a fallback font's glyphs are made one at a time.
    const std::shared_ptr<TImageFont> font = GetCurrentFont();
    for (const SheetCharacter& character : characters) {
        // The font renders the next glyphs on threads where that pays (distance fields); the
        // loop then finds them made, exactly as it would have made them itself.
        if (options.jobs > 1 && font->_src_font && glyphs.size() % kGlyphsRenderedAhead == 0) {
            std::vector<int32_t> ahead;
            const size_t end = std::min(characters.size(), glyphs.size() + kGlyphsRenderedAhead);
            for (size_t i = glyphs.size(); i < end; ++i) {
                if (characters[i].font == 0) ahead.push_back(characters[i].glyph);
            }
            font->_src_font->RenderGlyphs(ahead, options.jobs);
        }
        if (progress) {
            progress->Counted(static_cast<int32_t>(glyphs.size()),
                              static_cast<int32_t>(characters.size()),
                              SheetProgress::Stage::Measuring);
        }
        EngineGlyph glyph;
        glyph.character = character;
        const ChainFontScope font(chain, character.font);
        glyph.image = GetCurrentFont()->LoadGlyph(character.glyph);
        glyph.advance = MeasureGlyphWidth(character.glyph);
        if (composing) {
            // Composed pages are made in memory: the box holds every layer, wherever it lies.
            glyph.layers = std::make_unique<ComposedGlyph>();
            ComposeGlyphLayers(ChainFreeTypeFont(), character.glyph, options, *glyph.layers);
            const InkBox& box = glyph.layers->box;
            glyph.ink = {box.x, box.y + chain.PenDrop(character.font), box.w, box.h};
            keptLayers += LayerBytes(*glyph.layers);
            if (keptLayers > kKeptLayerBytes) glyph.layers.reset();
            glyph.image->Release();
            glyphs.push_back(std::move(glyph));
            continue;
        }
        InkBox ink;
        if (options.MultiChannelField()) {
            // Every pixel of a multi-channel field carries distances: its box is its ink.
            glyph.image->GetRect(ink.x, ink.y, ink.w, ink.h);
            if (!glyph.image->Pixels()) ink = {};
        } else {
            ink = GlyphInkBox(*glyph.image, coverage);
        }
        glyph.ink = {ink.x, ink.y + chain.PenDrop(character.font), ink.w, ink.h};
        // A distance field reaching beyond the area is not made at all (it cannot be cut).
        if (area.Touches(glyph.ink) || glyph.image->PixelsWithheld()) {
            glyph.ink.inkW = options.sheet_width + 1;
            glyph.ink.inkH = options.sheet_height + 1;
        }
        int32_t x = 0, y = 0, w = 0, h = 0;
        glyph.image->GetRect(x, y, w, h);
        if (int64_t{w} * h >= kKeptGlyphPixels) glyph.image->Release();
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

// The file name of a page's image of one kind ("White", "Aliased"): page 0 has no page number,
// so a single-page font keeps the names of a grid sheet, and page k ends in "_<k>". The binary
// descriptor holds page names of one length only, so with it and several pages every page,
// page 0 too, is numbered with as many digits as the last one ("_00" to "_12"). With PAGE
// NAMES, the white image is the page itself, "<name>_<k>.png" (or "<name>.png"), and the
// aliased one "<name>_Aliased_<k>.png".
Text PageFileName(const Text& baseName, const char* kind, int32_t page, int32_t pageCount,
                  BmfontFormat format, PageNames style = PageNames::Classic) {
    const bool white = std::string(kind) == "White";
    Text name = style != PageNames::Classic && white ? baseName : baseName + "_" + kind;
    if (style == PageNames::None) return name + ".png";
    const bool aligned =
        style == PageNames::Aligned || (format == BmfontFormat::Binary && pageCount > 1);
    if (aligned) {
        const std::string last = std::to_string(pageCount - 1);
        std::string number = std::to_string(page);
        number.insert(0, last.size() - number.size(), '0');
        name = name + "_" + Text(number.c_str());
    } else if (page > 0 || style == PageNames::Index) {
        name = name + "_" + IntToText(page);
    }
    return name + ".png";
}

// An engine sheet always has a descriptor: the text form unless another is asked for.
BmfontFormat DescriptorFormat(const SheetOptions& options) {
    return options.bmfont == BmfontFormat::None ? BmfontFormat::Text : options.bmfont;
}

void ReportDropped(const Text& fontPath, int32_t size, const std::vector<EngineGlyph>& glyphs,
                   const PagePlan& plan, const SheetOptions& options) {
    std::vector<int32_t> tooLarge, beyondCap;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (!plan.placements[i].Dropped()) continue;
        const int32_t character = glyphs[i].character.character;
        const PlanGlyph& ink = glyphs[i].ink;
        // Measured against the largest page: an AUTO page may be smaller than that.
        const bool large =
            int64_t{ink.inkW} + options.padding.left + options.padding.right >
                options.sheet_width ||
            int64_t{ink.inkH} + options.padding.up + options.padding.down > options.sheet_height;
        (large || options.max_pages == 0 ? tooLarge : beyondCap).push_back(character);
    }
    const std::string at = " at size " + std::to_string(size);
    if (!tooLarge.empty()) {
        ReportRunShortfall(fontPath,
                           std::to_string(tooLarge.size()) +
                               (tooLarge.size() == 1 ? " character does" : " characters do") +
                               " not fit on a " + std::to_string(options.sheet_width) + " x " +
                               std::to_string(options.sheet_height) + " page" + at +
                               "; left out: " + CharacterList(tooLarge),
                           options.strict);
    }
    if (!beyondCap.empty()) {
        ReportRunShortfall(fontPath,
                           std::to_string(beyondCap.size()) +
                               (beyondCap.size() == 1 ? " character does" : " characters do") +
                               " not fit on " + std::to_string(options.max_pages) +
                               (options.max_pages == 1 ? " page" : " pages") + " (PAGES)" + at +
                               "; left out: " + CharacterList(beyondCap),
                           options.strict);
    }
}

// The descriptor of the planned pages: each placed character's box, its offset from the pen
// and its advance; a blank glyph has an empty box.
BmfontDescriptor DescribePages(const Text& fontPath, int32_t size, const Text& baseName,
                               const std::vector<EngineGlyph>& glyphs, const PagePlan& plan,
                               const SheetOptions& options, const SheetFontChain& chain,
                               bool composed) {
    BmfontDescriptor d;
    std::vector<int32_t> described;
    std::vector<SheetCharacter> describedCharacters;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Placement& box = plan.placements[i];
        if (box.Dropped()) continue;
        const EngineGlyph& glyph = glyphs[i];
        BmfontChar record;
        record.id = glyph.character.character;
        record.xadvance = glyph.advance;
        if (!glyph.ink.Blank()) {
            record.x = box.x;
            record.y = box.y;
            record.width = box.w;
            record.height = box.h;
            record.xoffset = glyph.ink.inkX - options.padding.left;
            record.yoffset = glyph.ink.inkY - options.padding.up;
            record.page = box.page;
        }
        d.chars.push_back(record);
        // The sheet font kerns its own characters only; each fallback kerns its own after.
        described.push_back(glyph.character.font == 0 ? glyph.character.glyph : -1);
        describedCharacters.push_back(glyph.character);
    }
    DescribeFont(fontPath, size, options, described, d);
    chain.DescribeFallbackKerning(describedCharacters, d, options.strict);
    d.scaleW = plan.pageWidth;
    d.scaleH = plan.pageHeight;
    d.paddingUp = options.padding.up;
    d.paddingRight = options.padding.right;
    d.paddingDown = options.padding.down;
    d.paddingLeft = options.padding.left;
    d.spacingH = options.spacing.h;
    d.spacingV = options.spacing.v;
    if (options.DistanceField()) {
        d.distanceRange = 2 * options.sdf_spread;
        d.fieldType = options.render == RenderMode::Msdf    ? "msdf"
                      : options.render == RenderMode::Mtsdf ? "mtsdf"
                                                            : "sdf";
    }
    d.colourPages = composed;
    for (int32_t page = 0; page < plan.pageCount; ++page) {
        d.pageFiles.push_back(
            TextToSystemPath(PageFileName(baseName, "White", page, plan.pageCount,
                                          DescriptorFormat(options), options.page_names)));
    }
    return d;
}

// Visits the glyphs the plan puts on a page, in the plan's order, each with its pen (relative
// to its own font: a fallback font's pen lies lower or higher by its drop, on the shared
// baseline) and with its font current. drawn counts the glyphs visited on every page so far, of
// toDraw on all pages, for the progress line.
template <typename Visit>
void ForEachGlyphOnPage(int32_t page, std::vector<EngineGlyph>& glyphs, const PagePlan& plan,
                        const SheetOptions& options, const SheetFontChain& chain, int32_t& drawn,
                        int32_t toDraw, Visit&& visit) {
    SheetProgress* const progress = SheetProgress::Current();
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Placement& box = plan.placements[i];
        EngineGlyph& glyph = glyphs[i];
        if (box.page != page || glyph.ink.Blank()) continue;
        if (progress) progress->Counted(drawn, toDraw);
        ++drawn;
        PenPoint pen = PlacementPen(glyph.ink, box, options.padding);
        pen.y += chain.PenDrop(glyph.character.font);
        const ChainFontScope font(chain, glyph.character.font);
        visit(glyph, box, pen);
    }
}

// Clears a page's area of the back buffer and draws its glyphs. Every glyph's image is let go
// once drawn.
void DrawPage(int32_t page, std::vector<EngineGlyph>& glyphs, const PagePlan& plan,
              const SheetOptions& options, const SheetFontChain& chain, int32_t& drawn,
              int32_t toDraw) {
    SetColor(0, 0, 0);
    DrawRect(0, 0, static_cast<float>(plan.pageWidth), static_cast<float>(plan.pageHeight));
    SetColor(255, 255, 255);
    // Coverage and distance sheets carry the value itself: blended over the black page, a white
    // glyph pixel of alpha a leaves exactly a.
    std::optional<BlendScope> translucent;
    if (DrawnCoverage(options) == 1) translucent.emplace(BlendTranslucent);
    ForEachGlyphOnPage(page, glyphs, plan, options, chain, drawn, toDraw,
                       [](EngineGlyph& glyph, const Placement&, const PenPoint& pen) {
                           DrawGlyphAt(glyph.character.glyph, static_cast<float>(pen.x),
                                       static_cast<float>(pen.y));
                           glyph.image->Release();
                       });
}

// Composes a page in memory: the background, then every glyph of the page laid in its box.
// Every glyph's layers are let go once laid.
std::shared_ptr<TPixmap> ComposePage(int32_t page, std::vector<EngineGlyph>& glyphs,
                                     const PagePlan& plan, const SheetOptions& options,
                                     const SheetFontChain& chain, int32_t& drawn, int32_t toDraw) {
    auto pixels = TPixmap::Create(plan.pageWidth, plan.pageHeight, FORMAT_RGBA32, 4);
    const GlyphColour bg = options.effects.background;
    pixels->ClearPixels(static_cast<int32_t>((uint32_t{bg.a} << 24) | (uint32_t{bg.r} << 16) |
                                             (uint32_t{bg.g} << 8) | bg.b));
    ForEachGlyphOnPage(page, glyphs, plan, options, chain, drawn, toDraw,
                       [&](EngineGlyph& glyph, const Placement& box, const PenPoint& pen) {
                           // Layers let go after measuring, to bound memory, are made again here.
                           if (!glyph.layers) {
                               glyph.layers = std::make_unique<ComposedGlyph>();
                               ComposeGlyphLayers(ChainFreeTypeFont(), glyph.character.glyph,
                                                  options, *glyph.layers);
                           }
                           LayComposedGlyph(pixels->PixelPtr(box.x, box.y), pixels->pitch, box.x,
                                            box.y, box.w, box.h, pen.x, pen.y, *glyph.layers,
                                            options.effects);
                           glyph.layers.reset();
                       });
    return pixels;
}

// A page of a multi-channel field sheet, composed from the glyphs' fields where the plan puts
// them.
std::shared_ptr<TPixmap> ComposeFieldPage(int32_t page, std::vector<EngineGlyph>& glyphs,
                                          const PagePlan& plan, const SheetOptions& options,
                                          const SheetFontChain& chain, int32_t& drawn,
                                          int32_t toDraw) {
    std::shared_ptr<TPixmap> pixels =
        BlankFieldPage(plan.pageWidth, plan.pageHeight, options.render);
    ForEachGlyphOnPage(page, glyphs, plan, options, chain, drawn, toDraw,
                       [&](EngineGlyph& glyph, const Placement&, const PenPoint& pen) {
                           PasteFieldGlyph(*pixels, *glyph.image, pen.x, pen.y);
                       });
    return pixels;
}

std::string ProgressLine(const Text& outputBase, int32_t placed, int32_t asked,
                         const PagePlan& plan) {
    std::string line = ShownPath(outputBase) + ": " + std::to_string(placed) +
                       (placed == 1 ? " character on " : " characters on ") +
                       std::to_string(plan.pageCount) +
                       (plan.pageCount == 1 ? " page of " : " pages of ") +
                       std::to_string(plan.pageWidth) + " x " + std::to_string(plan.pageHeight);
    if (placed < asked) line += "; " + std::to_string(asked - placed) + " left out";
    return line;
}

}  // namespace

bool RenderEngineSheet(const SheetSource& source, int32_t size, const SheetOptions& asked) {
    const Text& fontPath = source.fontPath;
    // In engine mode a font that cannot be loaded writes nothing: a sheet of the built-in font
    // under its name would be shipped as if it were the font.
    const std::optional<SheetOptions> loaded =
        LoadEngineSheetFont(fontPath, source.face, size, asked);
    if (!loaded) return false;
    const SheetOptions& options = *loaded;
    const Text& baseName = source.baseName;
    const Text& out = source.outputFolder;
    SheetProgress liveLine(SheetProgressName(TextToSystemPath(baseName), size));
    TImageFont& font = *GetCurrentFont();
    // Every glyph is drawn once, at its own size under the plain matrix: its texture needs no
    // smaller levels. (The built-in font's images are made with it and shared by every sheet.)
    if (font._src_font) font._imageFlags &= ~ImageMipmapped;
    SheetFontChain chain(size, options);
    const VisibleArea area =
        LimitGlyphsToTheBackBuffer(chain, options.sheet_width, options.sheet_height);

    // Pages with effects are composed in colour from each glyph's layers, which only a
    // FreeType font gives; the built-in font stands in white.
    const auto* freetype = dynamic_cast<const TFreeTypeFont*>(font._src_font.get());
    // Characters are looked up first: a fallback font is opened when a character needs it.
    std::vector<SheetCharacter> characters = SheetCharacters(fontPath, size, options, chain);
    // A sheet with glyphs of a colour font, its own or a fallback's, is drawn in colour as
    // well, with or without effects.
    const bool colourGlyphs =
        freetype != nullptr &&
        (freetype->HasColour() ||
         std::any_of(characters.begin(), characters.end(), [&chain](const SheetCharacter& c) {
             if (c.font == 0) return false;
             const auto* own =
                 dynamic_cast<const TFreeTypeFont*>(chain.Font(c.font)->_src_font.get());
             return own != nullptr && own->HasColour();
         }));
    const bool composed = freetype != nullptr && !options.DistanceField() &&
                          (options.effects.Composed() || colourGlyphs);
    if (options.effects.Composed() && !composed) {
        ReportRunShortfall(fontPath,
                           "the built-in font is drawn without COLOR, BACKGROUND, OUTLINE or "
                           "SHADOW",
                           options.strict);
    }
    std::vector<EngineGlyph> glyphs = MeasureGlyphs(characters, options, area, chain, composed);
    std::vector<PlanGlyph> inks;
    inks.reserve(glyphs.size());
    for (const EngineGlyph& glyph : glyphs) inks.push_back(glyph.ink);
    PlanRequest request;
    request.layout = options.layout;
    request.maxWidth = options.sheet_width;
    request.maxHeight = options.sheet_height;
    request.autoSize = options.auto_size;
    request.maxPages = options.max_pages;
    request.padding = options.padding;
    request.spacing = options.spacing;
    request.crop = options.crop;
    const PagePlan plan = PlanPages(inks, request);
    ReportDropped(fontPath, size, glyphs, plan, options);

    const BmfontDescriptor descriptor =
        DescribePages(fontPath, size, baseName, glyphs, plan, options, chain, composed);
    const BmfontFormat format = DescriptorFormat(options);
    if (options.page_names == PageNames::None && plan.pageCount > 1) {
        ReportRunProblem(fontPath, "needs " + std::to_string(plan.pageCount) + " pages at size " +
                                       std::to_string(size) +
                                       ", but PAGE NAMES=NONE names one only; no sheet written");
        return false;
    }

    // Every page is drawn, read back and encoded into its temporary files in turn; only once
    // all of them and the descriptor are complete are they renamed into place, so a sheet that
    // fails part way leaves the files of an earlier run as they were.
    std::deque<PendingOutput> whites, aliaseds;
    std::vector<std::shared_ptr<TPixmap>> coverage;  // the pages, kept for the preview only
    int32_t drawn = 0;
    int32_t toDraw = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (!plan.placements[i].Dropped() && !glyphs[i].ink.Blank()) ++toDraw;
    }
    for (int32_t page = 0; page < plan.pageCount; ++page) {
        std::shared_ptr<TPixmap> composedPage;
        std::shared_ptr<TPixmap> field;
        if (composed) {
            composedPage = ComposePage(page, glyphs, plan, options, chain, drawn, toDraw);
        } else if (options.MultiChannelField()) {
            field = ComposeFieldPage(page, glyphs, plan, options, chain, drawn, toDraw);
        } else {
            DrawPage(page, glyphs, plan, options, chain, drawn, toDraw);
        }
        if (SheetProgress* const current = SheetProgress::Current()) current->Writing();
        whites.emplace_back(out + PageFileName(baseName, "White", page, plan.pageCount, format,
                                               options.page_names));
        if (options.aliased_pages) {
            aliaseds.emplace_back(out + PageFileName(baseName, "Aliased", page, plan.pageCount,
                                                     format, options.page_names));
        }
        coverage.emplace_back();
        PendingOutput* const aliased = options.aliased_pages ? &aliaseds.back() : nullptr;
        std::shared_ptr<TPixmap>* const kept = options.preview ? &coverage.back() : nullptr;
        if (composed) {
            EncodeComposedPage(*composedPage, whites.back(), aliased, kPagePngFilters);
            if (kept) *kept = std::move(composedPage);
        } else if (field) {
            EncodeFieldPage(field, whites.back(), aliased, kPagePngFilters, kept);
        } else {
            EncodePageImages(plan.pageWidth, plan.pageHeight, whites.back(), aliased,
                             kPagePngFilters, kept, options.SeveralCpus());
        }
    }
    std::optional<PendingOutput> preview =
        WritePreview(out + baseName + "_Preview.png", descriptor, coverage, options.preview,
                     options.preview_text);
    coverage.clear();
    const Text descriptorPath = out + baseName + BmfontFileEnding(format);
    std::optional<PendingOutput> descriptorOutput;
    const std::optional<std::string> descriptorBytes =
        DescriptorFileBytes(descriptor, format, descriptorPath);
    if (descriptorBytes) {
        descriptorOutput.emplace(descriptorPath);
        descriptorOutput->Write(*descriptorBytes);
    }

    std::vector<PendingOutput*> outputs;
    for (PendingOutput& white : whites) outputs.push_back(&white);
    outputs.push_back(descriptorOutput ? &*descriptorOutput : nullptr);
    for (PendingOutput& aliased : aliaseds) outputs.push_back(&aliased);
    outputs.push_back(preview ? &*preview : nullptr);
    // With the new names, what an earlier run left under this name and this run does not make
    // again goes once the new files are in place; it is looked for before they replace it.
    std::vector<Text> stale;
    if (options.page_names != PageNames::Classic) {
        std::vector<Text> paths;
        for (const PendingOutput* output : outputs) {
            if (output) paths.push_back(output->path);
        }
        stale = StaleOutputs(out + baseName, paths);
    }
    const bool allWritten = CommitSheetOutputs(outputs) && descriptorBytes.has_value();
    if (allWritten) RemoveStaleOutputs(stale);

    const std::string progress =
        ProgressLine(out + baseName, static_cast<int32_t>(descriptor.chars.size()),
                     static_cast<int32_t>(glyphs.size()), plan) +
        "\n";
    {
        const std::unique_lock<std::mutex> keepOff = EndSheetProgressLine();
        std::fputs(progress.c_str(), stdout);
        std::fflush(stdout);
    }
    PresentSheet();
    return allWritten;
}

}  // namespace glyphgrid
