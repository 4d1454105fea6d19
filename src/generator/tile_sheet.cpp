#include "generator/tile_sheet.h"

#include <cerrno>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "font/freetype_font.h"
#include "font/image_font.h"
#include "generator/glyph_ink.h"
#include "generator/run_problems.h"
#include "gfx/draw.h"
#include "gfx/draw_driver.h"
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
    for (int32_t y = 0; y < sheet.height; ++y) {
        for (int32_t x = 0; x < sheet.width; ++x) {
            const uint32_t a = static_cast<uint32_t>(sheet.ReadPixel(x, y)) & 255u;
            sheet.WritePixel(x, y, static_cast<int32_t>((a << 24) + 16777215u));
        }
    }
}

void MakeAliasedSheet(TPixmap& sheet) {
    for (int32_t y = 0; y < sheet.height; ++y) {
        for (int32_t x = 0; x < sheet.width; ++x) {
            const uint32_t a = static_cast<uint32_t>(sheet.ReadPixel(x, y)) & 255u;
            sheet.WritePixel(x, y, static_cast<int32_t>(a * 16843009u));
        }
    }
}

// One output file: written into a temporary file beside its path, which Commit() renames into
// place once the whole file is written. A file that could not be written whole is discarded
// (its temporary file removed with the stream) rather than left truncated.
struct PendingOutput {
    Text path;
    std::shared_ptr<TSafeFileStream> file;
    bool complete = false;
    int error = 0;  // the system's reason for the first failure, 0 when none is known

    explicit PendingOutput(Text outputPath) : path(std::move(outputPath)) {
        errno = 0;
        file = TSafeFileStream::Create(path);
        if (!file) error = errno;
    }

    // Records the outcome of writing the file's contents.
    void Written(bool whole) {
        complete = file && whole;
        if (file && !whole) error = errno;
    }

    void Encode(const std::shared_ptr<TPixmap>& sheet) {
        if (!file) return;
        errno = 0;
        Written(SavePixmapAsPNG(sheet, std::shared_ptr<TStream>(file), kPngCompression) != 0);
    }

    void Write(const std::string& bytes) {
        if (!file) return;
        errno = 0;
        Written(file->Write(bytes.data(), static_cast<int32_t>(bytes.size())) ==
                static_cast<int32_t>(bytes.size()));
    }

    // True when the file is in place; a failure is reported.
    bool Commit() {
        if (complete) {
            errno = 0;
            if (file->Commit()) return true;
            error = errno;
        }
        ReportRunProblem(path, "cannot be written" + SystemReason(error));
        return false;
    }
};

// True when a glyph's drawn pixels, with the pen at the tile's top-left corner, reach outside
// the tile.
bool ReachesOutsideTile(const InkBox& ink, int64_t tileWidth, int64_t tileHeight) {
    return !ink.Empty() && (ink.x < 0 || ink.y < 0 || ink.x + int64_t{ink.w} > tileWidth ||
                            ink.y + int64_t{ink.h} > tileHeight);
}

// A character of the sheet by itself, as UTF-8.
std::string CharacterName(char16_t character) {
    return EscapeControls(TextToSystemPath(Text(std::u16string(1, character))));
}

// The descriptor's facts about the font, and its kerning between the characters of the
// sheet's char records; the built-in font has no name and no kerning, and its baseline is
// taken at the bottom of its cells.
void DescribeFont(TImageFont& font, int32_t size, const SheetOptions& options,
                  const std::vector<int32_t>& glyphs, SheetLayout& layout) {
    BmfontDescriptor& d = layout.descriptor;
    d.size = size;
    d.smooth = options.render == RenderMode::Smooth;
    d.lineHeight = layout.tileHeight;
    d.base = layout.tileHeight;
    d.scaleW = options.sheet_width;
    d.scaleH = options.sheet_height;
    auto* source = dynamic_cast<TFreeTypeFont*>(font._src_font.get());
    if (!source) return;
    d.face = source->FamilyName();
    d.bold = source->Bold();
    d.italic = source->Italic();
    d.base = source->Ascend();
    // Two characters may share a glyph: the glyphs are kerned once each, in the order of their
    // first char record, and every character of a glyph gets its pairs.
    std::map<int32_t, std::vector<int32_t>> charactersOf;
    std::vector<int32_t> distinct;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        std::vector<int32_t>& characters = charactersOf[glyphs[i]];
        if (characters.empty()) distinct.push_back(glyphs[i]);
        characters.push_back(d.chars[i].id);
    }
    for (const KerningPair& pair : source->KerningPairs(distinct)) {
        for (const int32_t first : charactersOf[pair.left]) {
            for (const int32_t second : charactersOf[pair.right]) {
                d.kernings.push_back({first, second, pair.amount});
            }
        }
    }
}

// The descriptor's text; its page is the white sheet beside it.
std::string DescriptorBytes(const SheetLayout& layout, BmfontFormat format) {
    BmfontDescriptor descriptor = layout.descriptor;
    descriptor.pageFiles = {TextToSystemPath(layout.baseName + "_White.png")};
    return format == BmfontFormat::Xml ? FormatBmfontXml(descriptor) : FormatBmfontText(descriptor);
}

// Sets a blend mode for the length of a scope and puts the previous one back, also when the
// drawing raises (a sheet that runs out of memory leaves the next sheet the usual blend).
class BlendScope {
  public:
    explicit BlendScope(int32_t mode) : saved_(GetBlend()) { SetBlend(mode); }
    ~BlendScope() { SetBlend(saved_); }
    BlendScope(const BlendScope&) = delete;
    BlendScope& operator=(const BlendScope&) = delete;

  private:
    int32_t saved_;
};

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
                       " tiles of " + std::to_string(layout.tileWidth) + " x " +
                       std::to_string(layout.tileHeight);
    const int32_t characters = LastSheetCode - FirstSheetCode + 1;
    if (layout.tileCount < characters) {
        const int32_t left = characters - layout.tileCount;
        line += "; " + std::to_string(left) + (left == 1 ? " character" : " characters") +
                " did not fit";
    }
    const size_t over = layout.overhangingCharacters.size();
    if (over > 0) {
        line +=
            "; " + std::to_string(over) +
            (over == 1 ? " glyph reaches outside its tile:" : " glyphs reach outside their tiles:");
        for (const char16_t character : layout.overhangingCharacters) {
            line += ' ';
            line += CharacterName(character);
        }
    }
    return line;
}

SheetLayout DrawTileSheet(const Text& folderPrefix, const Text& fontFileName, int32_t size,
                          const SheetOptions& options) {
    SheetLayout layout;
    const Text fontPath = folderPrefix + "fonts/" + fontFileName;
    const int32_t style =
        FontStyleSmooth | (options.render == RenderMode::Mono ? FontStyleMono : 0);
    std::shared_ptr<TImageFont> font = TImageFont::Load(fontPath, size, style);
    if (!font) {
        ReportRunProblem(fontPath, "cannot be loaded as a font at size " + std::to_string(size) +
                                       "; drawn with the built-in font");
    }
    layout.baseName = LeftText(fontFileName, fontFileName.Length() - 4);
    SetCurrentFont(font);
    const int32_t sheetWidth = options.sheet_width;
    const int32_t sheetHeight = options.sheet_height;
    if (font) LimitGlyphsToTheBackBuffer(*font, sheetWidth, sheetHeight);

    SetColor(0, 0, 0);
    DrawRect(0, 0, static_cast<float>(sheetWidth), static_cast<float>(sheetHeight));
    SetColor(255, 255, 255);

    // The text of each code: the character the code page gives it, none for a byte without
    // one (an empty tile of width 0, like a character the font lacks).
    const auto characterText = [&](int32_t code) {
        const int32_t character = options.Character(code);
        return character == kNoCharacter ? Text() : CharToText(character);
    };
    for (int32_t c = FirstSheetCode; c <= LastSheetCode; ++c) {
        const Text character = characterText(c);
        const int32_t w = MeasureTextWidth(character);
        const int32_t h = MeasureTextHeight(character);
        if (w > layout.tileWidth) layout.tileWidth = w;
        if (h > layout.tileHeight) layout.tileHeight = h;
    }

    // Smooth sheets carry the coverage itself: blended over the black sheet, a white glyph of
    // coverage a leaves exactly a.
    const bool smooth = options.render == RenderMode::Smooth;
    std::optional<BlendScope> translucent;
    if (smooth) translucent.emplace(BlendTranslucent);
    const bool describe = options.bmfont != BmfontFormat::None;
    const std::shared_ptr<TImageFont> current = GetCurrentFont();
    std::vector<int32_t> describedGlyphs;
    std::set<char16_t> describedCharacters;

    // 64-bit sums: tile sizes come from the font and may be large enough to overflow 32 bits
    // when added to the pen position.
    const int64_t tileWidth = layout.tileWidth;
    const int64_t tileHeight = layout.tileHeight;
    int64_t x = 0;
    int64_t y = 0;
    std::u16string widths;
    for (int32_t c = FirstSheetCode; c <= LastSheetCode; ++c) {
        if (y + tileHeight >= sheetHeight) continue;
        const Text character = characterText(c);
        DrawTextAt(character, static_cast<float>(x), static_cast<float>(y));
        // The glyph's own drawn pixels relative to the pen: those that pass the masked blend's
        // alpha test, or every covered one on a smooth sheet.
        const int32_t glyph =
            current && !character.Empty() ? current->CharToGlyph(character[0]) : -1;
        const std::shared_ptr<TImageGlyph> drawn = glyph >= 0 ? current->LoadGlyph(glyph) : nullptr;
        const InkBox ink = drawn ? GlyphInkBox(*drawn, smooth ? 1 : 128) : InkBox{};
        if (ReachesOutsideTile(ink, tileWidth, tileHeight)) {
            layout.overhangingCharacters.push_back(character[0]);
        }
        // Nothing needs the glyph's image after its tile, so it goes now rather than with the
        // font: a sheet holds one glyph's pixmap and texture at a time, however large the
        // glyphs. A character drawn again (two bytes of a code page) has it made again, the same.
        if (drawn) drawn->Release();
        ++layout.tileCount;
        const int32_t width = MeasureTextWidth(character);
        // A code page that gives two bytes the same character describes it once, by its
        // first tile.
        if (describe && glyph >= 0 && describedCharacters.insert(character[0]).second) {
            // Only what lies in its tile (and on the sheet) is its box.
            const int64_t right = std::min<int64_t>(tileWidth, sheetWidth - x);
            const int64_t bottom = std::min<int64_t>(tileHeight, sheetHeight - y);
            const InkBox box =
                ClipInkBox(ink, 0, 0, static_cast<int32_t>(right), static_cast<int32_t>(bottom));
            layout.descriptor.chars.push_back({character[0], static_cast<int32_t>(x) + box.x,
                                               static_cast<int32_t>(y) + box.y, box.w, box.h, box.x,
                                               box.y, width});
            describedGlyphs.push_back(glyph);
        }
        x += tileWidth;
        if (x + tileWidth > sheetWidth) {
            x = 0;
            y += tileHeight;
        }
        widths += IntToText(width).Units();
        if (y + tileHeight < sheetHeight && c < LastSheetCode) widths += u',';
    }
    layout.kerningWidths = Text(std::move(widths));
    translucent.reset();
    if (describe) DescribeFont(*current, size, options, describedGlyphs, layout);

    if (layout.tileCount < TileCountSuffixThreshold) {
        layout.baseName = layout.baseName + "_[" + IntToText(layout.tileCount) + "]";
    }
    return layout;
}

// A copy of the sheet area of the back buffer. Without a drawing surface (the window could
// not be opened) there is nothing to read back, and the sheet is taken as black.
std::shared_ptr<TPixmap> GrabSheet(const SheetOptions& options) {
    std::shared_ptr<TPixmap> sheet = GrabPixmap(0, 0, options.sheet_width, options.sheet_height);
    if (!sheet) {
        sheet = TPixmap::Create(options.sheet_width, options.sheet_height, FORMAT_BGRA32, 4);
        sheet->ClearPixels(static_cast<int32_t>(0xFF000000u));
    } else if (sheet->format != FORMAT_BGRA32) {
        // The outputs carry the intensity in their alpha channel: a grab in a format without
        // one (Direct3D 7's 24-bit grab) or in another byte order (OpenGL's) is widened to the
        // format the Direct3D 9 grab gives, so every back end writes the same files.
        sheet = sheet->Convert(FORMAT_BGRA32);
    }
    return sheet;
}

bool WriteTileSheetOutputs(const Text& folderPrefix, int32_t size, const SheetLayout& layout,
                           const SheetOptions& options) {
    const Text out = folderPrefix + "output_" + IntToText(size) + "/";

    // The two encodes are nearly all of a sheet's cost, so they run side by side: the aliased
    // image (the slower of the two to compress) is rewritten and encoded on a second thread
    // from the moment it is grabbed, while this thread grabs, rewrites and encodes the white
    // one and writes the text and the descriptor. The back buffer does not change between the
    // two grabs, and the drawing surface is used from this thread only. Each output goes into
    // its own temporary file, and only once all of them are complete are they renamed into
    // place, in the order white, descriptor (if any), aliased, text: a sheet that fails or runs
    // out of memory part way leaves the earlier files of its name as they were, never a mix of
    // old and new ones. Should anything here raise, the future's destructor waits for the other
    // thread before the exception leaves, and no temporary file survives.
    PendingOutput whiteOutput(out + layout.baseName + "_White.png");
    PendingOutput aliasedOutput(out + layout.baseName + "_Aliased.png");
    const std::shared_ptr<TPixmap> aliased = GrabSheet(options);
    std::future<void> aliasedDone = std::async(std::launch::async, [&] {
        MakeAliasedSheet(*aliased);
        aliasedOutput.Encode(aliased);
    });
    const std::shared_ptr<TPixmap> white = GrabSheet(options);
    MakeWhiteSheet(*white);
    whiteOutput.Encode(white);

    PendingOutput textOutput(out + layout.baseName + " - Settings.txt");
    if (textOutput.file) {
        errno = 0;
        const std::shared_ptr<TSafeFileStream>& text = textOutput.file;
        textOutput.Written(
            text->WriteLine(Text("Font Tiles : 32 to ") + IntToText(layout.tileCount)) &&
            text->WriteLine(Text("Font Tile Width : ") + IntToText(layout.tileWidth)) &&
            text->WriteLine(Text("Font Tile Height : ") + IntToText(layout.tileHeight)) &&
            text->WriteLine(Text("Font Kerning Widths : ") + layout.kerningWidths));
    }
    std::optional<PendingOutput> descriptorOutput;
    if (options.bmfont != BmfontFormat::None) {
        descriptorOutput.emplace(out + layout.baseName + ".fnt");
        descriptorOutput->Write(DescriptorBytes(layout, options.bmfont));
    }

    aliasedDone.get();
    bool allWritten = whiteOutput.Commit();
    if (descriptorOutput) allWritten = descriptorOutput->Commit() && allWritten;
    allWritten = aliasedOutput.Commit() && allWritten;
    allWritten = textOutput.Commit() && allWritten;

    const std::string progress = SheetProgressLine(out + layout.baseName, layout) + "\n";
    std::fputs(progress.c_str(), stdout);
    std::fflush(stdout);

    Flip(-1);
    return allWritten;
}

bool RenderTileSheet(const Text& folderPrefix, const Text& fontFileName, int32_t size,
                     const SheetOptions& options) {
    return WriteTileSheetOutputs(folderPrefix, size,
                                 DrawTileSheet(folderPrefix, fontFileName, size, options), options);
}

}  // namespace glyphgrid
