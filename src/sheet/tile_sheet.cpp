#include "sheet/tile_sheet.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export/sheet_outputs.h"
#include "font/freetype_font.h"
#include "font/image_font.h"
#include "gfx/draw.h"
#include "gfx/draw_driver.h"
#include "gfx/graphics.h"
#include "image/pixmap.h"
#include "image/png_writer.h"
#include "io/filesystem.h"
#include "io/stream.h"
#include "layout/glyph_ink.h"
#include "report/run_problems.h"
#include "report/sheet_progress.h"
#include "sheet/blend_scope.h"
#include "sheet/engine_sheet.h"
#include "sheet/present_sheet.h"
#include "sheet/sheet_font.h"

namespace glyphgrid {

namespace {

// True when a glyph's drawn pixels, with the pen at the tile's top-left corner, reach outside
// the tile.
bool ReachesOutsideTile(const InkBox& ink, int64_t tileWidth, int64_t tileHeight) {
    return !ink.Empty() && (ink.x < 0 || ink.y < 0 || ink.x + int64_t{ink.w} > tileWidth ||
                            ink.y + int64_t{ink.h} > tileHeight);
}

// Every pen of a sheet lies inside the sheet area (sheetWidth x sheetHeight), so a glyph pixel
// farther from its pen than that area reaches can never land on the back buffer: such pixels are
// not rasterised, which bounds a glyph's pixmap and texture however large the font draws it.
void LimitGlyphsToTheBackBuffer(TImageFont& font, int32_t sheetWidth, int32_t sheetHeight) {
    int32_t width = 0, height = 0, depth = 0, hertz = 0, flags = 0;
    CurrentGraphicsSettings(width, height, depth, hertz, flags);
    if (width <= 0 || height <= 0) return;
    font.SetVisibleArea(-(sheetWidth - 1), -(sheetHeight - 1), width, height);
}

}  // namespace

std::string SheetProgressLine(const Text& outputBase, const SheetLayout& layout) {
    std::string line = ShownPath(outputBase) + ": " + std::to_string(layout.tileCount) +
                       (layout.tileCount == 1 ? " tile of " : " tiles of ") +
                       std::to_string(layout.tileWidth) + " x " +
                       std::to_string(layout.tileHeight);
    if (layout.tileCount < layout.askedCount) {
        const int32_t left = layout.askedCount - layout.tileCount;
        line += "; " + std::to_string(left) + (left == 1 ? " character" : " characters") +
                " did not fit";
    }
    const size_t over = layout.overhangingCharacters.size();
    if (over > 0) {
        line +=
            "; " + std::to_string(over) +
            (over == 1 ? " glyph reaches outside its tile:" : " glyphs reach outside their tiles:");
        for (const int32_t character : layout.overhangingCharacters) {
            line += ' ';
            line += CharacterName(character);
        }
    }
    return line;
}

SheetLayout DrawTileSheet(const SheetSource& source, int32_t size, const SheetOptions& options) {
    SheetLayout layout;
    const Text& fontPath = source.fontPath;
    LoadSheetFont(fontPath, source.face, size, options);
    layout.baseName = source.baseName;
    const std::shared_ptr<TImageFont> current = GetCurrentFont();
    const int32_t sheetWidth = options.sheet_width;
    const int32_t sheetHeight = options.sheet_height;
    if (current->_src_font) LimitGlyphsToTheBackBuffer(*current, sheetWidth, sheetHeight);

    SetColor(0, 0, 0);
    DrawRect(0, 0, static_cast<float>(sheetWidth), static_cast<float>(sheetHeight));
    SetColor(255, 255, 255);

    // One tile per code from 32 to 255 (the character the code page gives it; a byte without
    // one, like a character the font lacks, is an empty tile of width 0), or one per CHARS
    // character the font has.
    const std::vector<SheetCharacter> characters =
        options.chars_given ? AskedCharacters(fontPath, size, options) : CodePageCharacters(options);
    layout.askedCount = static_cast<int32_t>(characters.size());
    for (const SheetCharacter& character : characters) {
        const int32_t w = MeasureGlyphWidth(character.glyph);
        const int32_t h = MeasureTextHeight(Text());
        if (w > layout.tileWidth) layout.tileWidth = w;
        if (h > layout.tileHeight) layout.tileHeight = h;
    }

    // Smooth sheets carry the coverage itself: blended over the black sheet, a white glyph of
    // coverage a leaves exactly a.
    std::optional<BlendScope> translucent;
    if (DrawnCoverage(options) == 1) translucent.emplace(BlendTranslucent);
    const int32_t drawnCoverage = DrawnCoverage(options);
    const bool describe = options.bmfont != BmfontFormat::None || options.preview;
    std::vector<int32_t> describedGlyphs;
    std::set<int32_t> describedCharacters;

    // 64-bit sums: tile sizes come from the font and may be large enough to overflow 32 bits
    // when added to the pen position.
    const int64_t tileWidth = layout.tileWidth;
    const int64_t tileHeight = layout.tileHeight;
    int64_t x = 0;
    int64_t y = 0;
    std::u16string widths;
    SheetProgress* const progress = SheetProgress::Current();
    for (size_t i = 0; i < characters.size(); ++i) {
        if (progress) progress->Counted(static_cast<int32_t>(i), layout.askedCount);
        if (y + tileHeight >= sheetHeight) continue;
        const int32_t character = characters[i].character;
        const int32_t glyph = characters[i].glyph;
        DrawGlyphAt(glyph, static_cast<float>(x), static_cast<float>(y));
        // The glyph's own drawn pixels relative to the pen: those that pass the masked blend's
        // alpha test, or every covered one on a smooth sheet.
        const std::shared_ptr<TImageGlyph> drawn = glyph >= 0 ? current->LoadGlyph(glyph) : nullptr;
        const InkBox ink = drawn ? GlyphInkBox(*drawn, drawnCoverage) : InkBox{};
        if (ReachesOutsideTile(ink, tileWidth, tileHeight)) {
            layout.overhangingCharacters.push_back(character);
        }
        ++layout.tileCount;
        const int32_t width = MeasureGlyphWidth(glyph);
        // A code page that gives two bytes the same character describes it once, by its
        // first tile.
        if (describe && glyph >= 0 && describedCharacters.insert(character).second) {
            // Its box holds the glyph's own pixels that lie in its tile (and on the sheet).
            const int64_t right = std::min<int64_t>(tileWidth, sheetWidth - x);
            const int64_t bottom = std::min<int64_t>(tileHeight, sheetHeight - y);
            const InkBox box =
                ink.Empty() ? ink
                            : GlyphInkBoxWithin(*drawn, drawnCoverage, 0, 0,
                                                static_cast<int32_t>(right),
                                                static_cast<int32_t>(bottom));
            BmfontChar record;
            record.id = character;
            record.x = static_cast<int32_t>(x) + box.x;
            record.y = static_cast<int32_t>(y) + box.y;
            record.width = box.w;
            record.height = box.h;
            record.xoffset = box.x;
            record.yoffset = box.y;
            record.xadvance = width;
            layout.descriptor.chars.push_back(record);
            describedGlyphs.push_back(glyph);
        }
        // Nothing needs the glyph's image after its tile, so it goes now rather than with the
        // font: a sheet holds one glyph's pixmap and texture at a time, however large the
        // glyphs. A character drawn again (two bytes of a code page) has it made again, the same.
        if (drawn) drawn->Release();
        x += tileWidth;
        if (x + tileWidth > sheetWidth) {
            x = 0;
            y += tileHeight;
        }
        widths += IntToText(width).Units();
        if (y + tileHeight < sheetHeight && i + 1 < characters.size()) widths += u',';
    }
    layout.kerningWidths = Text(std::move(widths));
    translucent.reset();
    if (describe) {
        DescribeFont(fontPath, size, options, describedGlyphs, layout.descriptor);
        layout.descriptor.lineHeight = layout.tileHeight;
        if (!current->_src_font) layout.descriptor.base = layout.tileHeight;
        layout.descriptor.scaleW = sheetWidth;
        layout.descriptor.scaleH = sheetHeight;
    }

    // Asked-for characters left out are a failure of a strict run; otherwise the progress line
    // tells of them.
    if (options.strict) {
        const int32_t left = layout.askedCount - layout.tileCount;
        if (left > 0) {
            ReportRunShortfall(fontPath,
                               std::to_string(left) +
                                   (left == 1 ? " of the characters does not fit on the "
                                              : " of the characters do not fit on the ") +
                                   std::to_string(sheetWidth) + " x " +
                                   std::to_string(sheetHeight) + " sheet at size " +
                                   std::to_string(size),
                               true);
        }
        if (!layout.overhangingCharacters.empty()) {
            ReportRunShortfall(fontPath,
                               std::to_string(layout.overhangingCharacters.size()) +
                                   (layout.overhangingCharacters.size() == 1
                                        ? " glyph is cut by its tile at size "
                                        : " glyphs are cut by their tiles at size ") +
                                   std::to_string(size) + ": " +
                                   CharacterList(layout.overhangingCharacters),
                               true);
        }
    }

    if (options.ClassicText() && layout.tileCount < TileCountSuffixThreshold) {
        layout.baseName = layout.baseName + "_[" + IntToText(layout.tileCount) + "]";
    }
    return layout;
}

bool WriteTileSheetOutputs(const SheetSource& source, const SheetLayout& layout,
                           const SheetOptions& options) {
    const Text& out = source.outputFolder;
    if (SheetProgress* const progress = SheetProgress::Current()) progress->Writing();

    // Each output goes into its own temporary file, and only once all of them are complete are
    // they renamed into place, in the order white, descriptor (if any), aliased, text: a sheet
    // that fails, runs out of memory or finds the disk full part way leaves the earlier files of
    // its name as they were, never a mix of old and new ones. The text and the descriptor are
    // written while the aliased image is encoded.
    PendingOutput whiteOutput(out + layout.baseName + "_White.png");
    PendingOutput aliasedOutput(out + layout.baseName + "_Aliased.png");
    std::optional<PendingOutput> textOutput;
    std::optional<PendingOutput> descriptorOutput;
    std::shared_ptr<TPixmap> coverage;  // the white sheet, kept for the preview only
    EncodeSheetImages(
        options.sheet_width, options.sheet_height, whiteOutput, aliasedOutput, [&] {
        if (options.ClassicText()) {
            textOutput.emplace(out + layout.baseName + " - Settings.txt");
            if (const std::shared_ptr<TSafeFileStream>& text = textOutput->file) {
                errno = 0;
                textOutput->Written(
                    text->WriteLine(Text("Font Tiles : 32 to ") + IntToText(layout.tileCount)) &&
                    text->WriteLine(Text("Font Tile Width : ") + IntToText(layout.tileWidth)) &&
                    text->WriteLine(Text("Font Tile Height : ") + IntToText(layout.tileHeight)) &&
                    text->WriteLine(Text("Font Kerning Widths : ") + layout.kerningWidths));
            }
        }
        if (options.bmfont != BmfontFormat::None) {
            // Its page is the white sheet beside it.
            BmfontDescriptor descriptor = layout.descriptor;
            descriptor.pageFiles = {TextToSystemPath(layout.baseName + "_White.png")};
            const Text path = out + layout.baseName + BmfontFileEnding(options.bmfont);
            if (const std::optional<std::string> bytes =
                    DescriptorFileBytes(descriptor, options.bmfont, path)) {
                descriptorOutput.emplace(path);
                descriptorOutput->Write(*bytes);
            }
        }
    }, options.preview ? &coverage : nullptr, -1, options.SeveralCpus());
    std::optional<PendingOutput> preview =
        WritePreview(out + layout.baseName + "_Preview.png", layout.descriptor, {coverage},
                     options.preview, options.preview_text);
    coverage.reset();

    // A descriptor its form cannot hold is not written (that was reported), and the sheet does
    // not count as written even though its other files are.
    const bool descriptorMade = options.bmfont == BmfontFormat::None || descriptorOutput;
    const bool allWritten =
        CommitSheetOutputs({&whiteOutput, descriptorOutput ? &*descriptorOutput : nullptr,
                            &aliasedOutput, textOutput ? &*textOutput : nullptr,
                            preview ? &*preview : nullptr}) &&
        descriptorMade;

    const std::string progress = SheetProgressLine(out + layout.baseName, layout) + "\n";
    {
        const std::unique_lock<std::mutex> keepOff = EndSheetProgressLine();
        std::fputs(progress.c_str(), stdout);
        std::fflush(stdout);
    }

    PresentSheet();
    return allWritten;
}

bool RenderTileSheet(const SheetSource& source, int32_t size, const SheetOptions& options) {
    if (options.EngineLayout()) return RenderEngineSheet(source, size, options);
    SheetProgress liveLine(SheetProgressName(TextToSystemPath(source.baseName), size));
    return WriteTileSheetOutputs(source, DrawTileSheet(source, size, options), options);
}

}  // namespace glyphgrid
