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

// Glyphs rendered ahead on threads at a time: enough to keep every thread busy, few enough that
// a sheet of enormous glyphs does not hold all of them at once.
constexpr size_t kGlyphsRenderedAhead = 256;

// A character of the sheet with its glyph and what the plan needs of it.
struct EngineGlyph {
    SheetCharacter character;
    PlanGlyph ink;
    int32_t advance = 0;
    std::shared_ptr<TImageGlyph> image;  // null when it has no glyph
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

VisibleArea LimitGlyphsToTheBackBuffer(TImageFont& font, int32_t pageWidth, int32_t pageHeight) {
    int32_t width = 0, height = 0, depth = 0, hertz = 0, flags = 0;
    CurrentGraphicsSettings(width, height, depth, hertz, flags);
    if (width <= 0 || height <= 0 || !font._src_font) return {};
    const VisibleArea area{-(pageWidth - 1), -(pageHeight - 1), width, height, true};
    font.SetVisibleArea(area.x0, area.y0, area.x1, area.y1);
    return area;
}

// The characters the sheet is asked for: the CHARS characters the font has, or the code page's
// characters of the codes 32 to 255 that the font has, each once, in code order.
std::vector<SheetCharacter> SheetCharacters(const Text& fontPath, int32_t size,
                                            const SheetOptions& options) {
    if (options.chars_given) return AskedCharacters(fontPath, size, options);
    std::vector<SheetCharacter> characters;
    std::set<int32_t> seen;
    for (const SheetCharacter& c : CodePageCharacters(options)) {
        if (c.glyph >= 0 && seen.insert(c.character).second) characters.push_back(c);
    }
    return characters;
}

// Measures every glyph's ink; a glyph larger than the area that can be drawn gets an ink box no
// page can hold, so the plan drops it.
std::vector<EngineGlyph> MeasureGlyphs(const std::vector<SheetCharacter>& characters,
                                       const SheetOptions& options, const VisibleArea& area) {
    const std::shared_ptr<TImageFont> font = GetCurrentFont();
    const int32_t coverage = DrawnCoverage(options);
    std::vector<EngineGlyph> glyphs;
    glyphs.reserve(characters.size());
    SheetProgress* const progress = SheetProgress::Current();
    for (const SheetCharacter& character : characters) {
        // The font renders the next glyphs on threads where that pays (distance fields); the
        // loop then finds them made, exactly as it would have made them itself.
        if (options.jobs > 1 && font->_src_font && glyphs.size() % kGlyphsRenderedAhead == 0) {
            std::vector<int32_t> ahead;
            const size_t end = std::min(characters.size(), glyphs.size() + kGlyphsRenderedAhead);
            for (size_t i = glyphs.size(); i < end; ++i) ahead.push_back(characters[i].glyph);
            font->_src_font->RenderGlyphs(ahead, options.jobs);
        }
        if (progress) {
            progress->Counted(static_cast<int32_t>(glyphs.size()),
                              static_cast<int32_t>(characters.size()),
                              SheetProgress::Stage::Measuring);
        }
        EngineGlyph glyph;
        glyph.character = character;
        glyph.image = font->LoadGlyph(character.glyph);
        glyph.advance = MeasureGlyphWidth(character.glyph);
        const InkBox ink = GlyphInkBox(*glyph.image, coverage);
        glyph.ink = {ink.x, ink.y, ink.w, ink.h};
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
// page 0 too, is numbered with as many digits as the last one ("_00" to "_12").
Text PageFileName(const Text& baseName, const char* kind, int32_t page, int32_t pageCount,
                  BmfontFormat format) {
    Text name = baseName + "_" + kind;
    if (format == BmfontFormat::Binary && pageCount > 1) {
        const std::string last = std::to_string(pageCount - 1);
        std::string number = std::to_string(page);
        number.insert(0, last.size() - number.size(), '0');
        name = name + "_" + Text(number.c_str());
    } else if (page > 0) {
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
            int64_t{ink.inkW} + options.padding.left + options.padding.right > options.sheet_width ||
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
BmfontDescriptor DescribePages(int32_t size, const Text& baseName,
                               const std::vector<EngineGlyph>& glyphs, const PagePlan& plan,
                               const SheetOptions& options) {
    BmfontDescriptor d;
    std::vector<int32_t> described;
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
        described.push_back(glyph.character.glyph);
    }
    DescribeFont(size, options, described, d);
    d.scaleW = plan.pageWidth;
    d.scaleH = plan.pageHeight;
    d.paddingUp = options.padding.up;
    d.paddingRight = options.padding.right;
    d.paddingDown = options.padding.down;
    d.paddingLeft = options.padding.left;
    d.spacingH = options.spacing.h;
    d.spacingV = options.spacing.v;
    if (options.render == RenderMode::Sdf) d.distanceRange = 2 * options.sdf_spread;
    for (int32_t page = 0; page < plan.pageCount; ++page) {
        d.pageFiles.push_back(TextToSystemPath(
            PageFileName(baseName, "White", page, plan.pageCount, DescriptorFormat(options))));
    }
    return d;
}

// Clears a page's area of the back buffer and draws its glyphs, each with its pen where the
// plan puts it. Every glyph's image is let go once drawn. drawn counts the glyphs drawn on
// every page so far, of toDraw on all pages.
void DrawPage(int32_t page, std::vector<EngineGlyph>& glyphs, const PagePlan& plan,
              const SheetOptions& options, int32_t& drawn, int32_t toDraw) {
    SetColor(0, 0, 0);
    DrawRect(0, 0, static_cast<float>(plan.pageWidth), static_cast<float>(plan.pageHeight));
    SetColor(255, 255, 255);
    // Coverage and distance sheets carry the value itself: blended over the black page, a white
    // glyph pixel of alpha a leaves exactly a.
    std::optional<BlendScope> translucent;
    if (DrawnCoverage(options) == 1) translucent.emplace(BlendTranslucent);
    SheetProgress* const progress = SheetProgress::Current();
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Placement& box = plan.placements[i];
        EngineGlyph& glyph = glyphs[i];
        if (box.page != page || glyph.ink.Blank()) continue;
        if (progress) progress->Counted(drawn, toDraw);
        ++drawn;
        const PenPoint pen = PlacementPen(glyph.ink, box, options.padding);
        DrawGlyphAt(glyph.character.glyph, static_cast<float>(pen.x), static_cast<float>(pen.y));
        glyph.image->Release();
    }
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

bool RenderEngineSheet(const SheetSource& source, int32_t size, const SheetOptions& options) {
    const Text& fontPath = source.fontPath;
    LoadSheetFont(fontPath, source.face, size, options);
    const Text& baseName = source.baseName;
    const Text& out = source.outputFolder;
    SheetProgress liveLine(SheetProgressName(TextToSystemPath(baseName), size));
    TImageFont& font = *GetCurrentFont();
    // Every glyph is drawn once, at its own size under the plain matrix: its texture needs no
    // smaller levels. (The built-in font's images are made with it and shared by every sheet.)
    if (font._src_font) font._imageFlags &= ~ImageMipmapped;
    const VisibleArea area =
        LimitGlyphsToTheBackBuffer(font, options.sheet_width, options.sheet_height);

    std::vector<EngineGlyph> glyphs =
        MeasureGlyphs(SheetCharacters(fontPath, size, options), options, area);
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
    const PagePlan plan = PlanPages(inks, request);
    ReportDropped(fontPath, size, glyphs, plan, options);

    const BmfontDescriptor descriptor = DescribePages(size, baseName, glyphs, plan, options);
    const BmfontFormat format = DescriptorFormat(options);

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
        DrawPage(page, glyphs, plan, options, drawn, toDraw);
        if (SheetProgress* const current = SheetProgress::Current()) current->Writing();
        whites.emplace_back(out + PageFileName(baseName, "White", page, plan.pageCount, format));
        aliaseds.emplace_back(out +
                              PageFileName(baseName, "Aliased", page, plan.pageCount, format));
        coverage.emplace_back();
        EncodePageImages(plan.pageWidth, plan.pageHeight, whites.back(), aliaseds.back(),
                         kPagePngFilters, options.preview ? &coverage.back() : nullptr);
    }
    std::optional<PendingOutput> preview = WritePreview(
        out + baseName + "_Preview.png", descriptor, coverage, options.preview, options.preview_text);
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
    const bool allWritten = CommitSheetOutputs(outputs) && descriptorBytes.has_value();

    const std::string progress =
        ProgressLine(out + baseName, static_cast<int32_t>(descriptor.chars.size()),
                     static_cast<int32_t>(glyphs.size()), plan) +
        "\n";
    {
        const std::unique_lock<std::mutex> keepOff = EndSheetProgressLine();
        std::fputs(progress.c_str(), stdout);
        std::fflush(stdout);
    }
    Flip(-1);
    return allWritten;
}

}  // namespace glyphgrid
