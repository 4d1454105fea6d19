#include "generator/tile_sheet.h"

#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include "font/image_font.h"
#include "generator/run_problems.h"
#include "gfx/draw.h"
#include "gfx/graphics.h"
#include "image/pixmap.h"
#include "image/png_writer.h"
#include "io/filesystem.h"
#include "io/stream.h"

namespace glyphgrid {

namespace {

constexpr int32_t kPngCompression = 5;

// The pixel rewrites of the two sheet images. The drawn intensity is the blue channel of the
// grabbed pixel; the sheet is white on black, so every channel carries the same value.
void MakeWhiteSheet(TPixmap& sheet) {
    for (int32_t y = 0; y < SheetHeight; ++y) {
        for (int32_t x = 0; x < SheetWidth; ++x) {
            const uint32_t a = static_cast<uint32_t>(sheet.ReadPixel(x, y)) & 255u;
            sheet.WritePixel(x, y, static_cast<int32_t>((a << 24) + 16777215u));
        }
    }
}

void MakeAliasedSheet(TPixmap& sheet) {
    for (int32_t y = 0; y < SheetHeight; ++y) {
        for (int32_t x = 0; x < SheetWidth; ++x) {
            const uint32_t a = static_cast<uint32_t>(sheet.ReadPixel(x, y)) & 255u;
            sheet.WritePixel(x, y, static_cast<int32_t>(a * 16843009u));
        }
    }
}

// One PNG output: the image is encoded into a temporary file beside its path, which is
// renamed into place by Commit() once the encoding is complete.
struct PngOutput {
    Text path;
    std::shared_ptr<TSafeFileStream> file;
    int32_t encoded = 0;

    explicit PngOutput(Text outputPath)
        : path(std::move(outputPath)), file(TSafeFileStream::Create(path)) {}

    void Encode(const std::shared_ptr<TPixmap>& sheet) {
        if (file) encoded = SavePixmapAsPNG(sheet, std::shared_ptr<TStream>(file), kPngCompression);
    }

    void Commit() {
        if (!file || !encoded || !file->Commit()) {
            ReportRunProblem(path, "cannot be written");
        }
    }
};

// Every pen of a sheet lies inside the sheet area, so a glyph pixel farther from its pen than
// that area reaches can never land on the back buffer: such pixels are not rasterised, which
// bounds a glyph's pixmap and texture however large the font draws it.
void LimitGlyphsToTheBackBuffer(TImageFont& font) {
    int32_t width = 0, height = 0, depth = 0, hertz = 0, flags = 0;
    CurrentGraphicsSettings(width, height, depth, hertz, flags);
    if (width <= 0 || height <= 0) return;
    font.SetVisibleArea(-(SheetWidth - 1), -(SheetHeight - 1), width, height);
}

}  // namespace

SheetLayout DrawTileSheet(const Text& folderPrefix, const Text& fontFileName, int32_t size) {
    SheetLayout layout;
    const Text fontPath = folderPrefix + "fonts/" + fontFileName;
    std::shared_ptr<TImageFont> font = TImageFont::Load(fontPath, size, 4);
    if (!font) {
        ReportRunProblem(fontPath, "cannot be loaded as a font at size " + std::to_string(size) +
                                       "; drawn with the built-in font");
    } else {
        LimitGlyphsToTheBackBuffer(*font);
    }
    layout.baseName = LeftText(fontFileName, fontFileName.Length() - 4);
    SetCurrentFont(font);

    SetColor(0, 0, 0);
    DrawRect(0, 0, SheetWidth, SheetHeight);
    SetColor(255, 255, 255);

    for (int32_t c = FirstSheetCode; c <= LastSheetCode; ++c) {
        const Text character = CharToText(c);
        const int32_t w = MeasureTextWidth(character);
        const int32_t h = MeasureTextHeight(character);
        if (w > layout.tileWidth) layout.tileWidth = w;
        if (h > layout.tileHeight) layout.tileHeight = h;
    }

    // 64-bit sums: tile sizes come from the font and may be large enough to overflow 32 bits
    // when added to the pen position.
    const int64_t tileWidth = layout.tileWidth;
    const int64_t tileHeight = layout.tileHeight;
    int64_t x = 0;
    int64_t y = 0;
    std::u16string widths;
    for (int32_t c = FirstSheetCode; c <= LastSheetCode; ++c) {
        if (y + tileHeight >= SheetHeight) continue;
        const Text character = CharToText(c);
        DrawTextAt(character, static_cast<float>(x), static_cast<float>(y));
        ++layout.tileCount;
        x += tileWidth;
        if (x + tileWidth > SheetWidth) {
            x = 0;
            y += tileHeight;
        }
        widths += IntToText(MeasureTextWidth(character)).Units();
        if (y + tileHeight < SheetHeight && c < LastSheetCode) widths += u',';
    }
    layout.kerningWidths = Text(std::move(widths));

    if (layout.tileCount < TileCountSuffixThreshold) {
        layout.baseName = layout.baseName + "_[" + IntToText(layout.tileCount) + "]";
    }
    return layout;
}

// A copy of the sheet area of the back buffer. Without a drawing surface (the window could
// not be opened) there is nothing to read back, and the sheet is taken as black.
std::shared_ptr<TPixmap> GrabSheet() {
    std::shared_ptr<TPixmap> sheet = GrabPixmap(0, 0, SheetWidth, SheetHeight);
    if (!sheet) {
        sheet = TPixmap::Create(SheetWidth, SheetHeight, FORMAT_BGRA32, 4);
        sheet->ClearPixels(static_cast<int32_t>(0xFF000000u));
    }
    return sheet;
}

void WriteTileSheetOutputs(const Text& folderPrefix, int32_t size, const SheetLayout& layout) {
    const Text out = folderPrefix + "output_" + IntToText(size) + "/";

    // The two encodes are nearly all of a sheet's cost, so they run side by side: the aliased
    // image (the slower of the two to compress) is rewritten and encoded on a second thread
    // from the moment it is grabbed, while this thread grabs, rewrites and encodes the white
    // one. The back buffer does not change between the two grabs, and the drawing surface is
    // used from this thread only. Each output goes into its own temporary file and is renamed
    // into place in the order white, aliased, text; the white file and the text are finished
    // while the aliased image is still being encoded. Should anything here raise, the future's
    // destructor waits for the other thread before the exception leaves, and no temporary
    // file survives.
    PngOutput whiteOutput(out + layout.baseName + "_White.png");
    PngOutput aliasedOutput(out + layout.baseName + "_Aliased.png");
    const std::shared_ptr<TPixmap> aliased = GrabSheet();
    std::future<void> aliasedDone = std::async(std::launch::async, [&] {
        MakeAliasedSheet(*aliased);
        aliasedOutput.Encode(aliased);
    });
    const std::shared_ptr<TPixmap> white = GrabSheet();
    MakeWhiteSheet(*white);
    whiteOutput.Encode(white);
    whiteOutput.Commit();

    const Text textPath = out + layout.baseName + " - Settings.txt";
    std::shared_ptr<TSafeFileStream> text = TSafeFileStream::Create(textPath);
    const bool textWritten =
        text && text->WriteLine(Text("Font Tiles : 32 to ") + IntToText(layout.tileCount)) &&
        text->WriteLine(Text("Font Tile Width : ") + IntToText(layout.tileWidth)) &&
        text->WriteLine(Text("Font Tile Height : ") + IntToText(layout.tileHeight)) &&
        text->WriteLine(Text("Font Kerning Widths : ") + layout.kerningWidths);

    aliasedDone.get();
    aliasedOutput.Commit();
    // A text that could not be written whole is discarded (its temporary file removed with the
    // stream) rather than left truncated.
    if (!textWritten || !text->Commit()) ReportRunProblem(textPath, "cannot be written");

    const std::string progress = TextToSystemPath(out + layout.baseName) + ": " +
                                 std::to_string(layout.tileCount) + " tiles of " +
                                 std::to_string(layout.tileWidth) + " x " +
                                 std::to_string(layout.tileHeight) + "\n";
    std::fputs(progress.c_str(), stdout);
    std::fflush(stdout);

    Flip(-1);
}

void RenderTileSheet(const Text& folderPrefix, const Text& fontFileName, int32_t size) {
    WriteTileSheetOutputs(folderPrefix, size, DrawTileSheet(folderPrefix, fontFileName, size));
}

}  // namespace glyphgrid
