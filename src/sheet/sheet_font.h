// What every sheet does with its font, whatever the layout: loading it as the current font,
// finding the glyphs of the asked-for characters, and the descriptor's facts about the font.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/bmfont.h"
#include "settings/sheet_options.h"
#include "text/text.h"

namespace glyphgrid {

class TImageFont;
class TFreeTypeFont;
class SheetFontChain;

/// A character of a sheet and its glyph in the current font (-1 when the font has none), or in
/// the font of the sheet's fallback chain that has it.
struct SheetCharacter {
    int32_t character = kNoCharacter;  ///< Unicode value, kNoCharacter for a byte without one
    int32_t glyph = -1;
    int32_t font = 0;  ///< the font of the chain the glyph is of; 0 for the sheet's own font
};

/// The style bits a sheet loads its font with: smooth always, and the render mode's own.
int32_t SheetFontStyle(const SheetOptions& options);
/// The coverage from which a glyph pixel reaches the sheet: 128 where the masked blend's alpha
/// test decides, 1 where the coverage itself is drawn (SMOOTH, SDF).
int32_t DrawnCoverage(const SheetOptions& options);

/// Loads the font of a sheet (a face of a collection, 0 for a file of one font) and makes it
/// current. A font that cannot be loaded is reported as a problem of the run, and the built-in
/// font is current instead, except for the engine layouts of engine mode, where nothing is made
/// current. False when the font could not be loaded.
bool LoadSheetFont(const Text& fontPath, int32_t face, int32_t size, const SheetOptions& options);

/// LoadSheetFont for an engine sheet, and the options the sheet is made with: those given,
/// except that a multi-channel field (MSDF, MTSDF) asked of a font without outlines (stored
/// bitmaps only) is refused with a warning naming the font and the size, and the font is
/// loaded for SDF, whose options are returned. Nothing in engine mode when the font cannot be
/// loaded.
std::optional<SheetOptions> LoadEngineSheetFont(const Text& fontPath, int32_t face, int32_t size,
                                                const SheetOptions& options);

/// The characters of the codes 32 to 255 through the options' code page, in code order, with
/// their glyphs in the current font, or in the first font of the chain that has them when one
/// is given: one per code (kNoCharacter for a byte without one).
std::vector<SheetCharacter> CodePageCharacters(const SheetOptions& options,
                                               SheetFontChain* chain = nullptr);
/// The CHARS characters the current font has (or a font of the chain, when one is given), in
/// code point order. Those it lacks are reported once, by count and the first few.
std::vector<SheetCharacter> AskedCharacters(const Text& fontPath, int32_t size,
                                            const SheetOptions& options,
                                            SheetFontChain* chain = nullptr);

/// The descriptor's facts about the current font (name, style, line height, baseline) and its
/// kerning between the described characters, whose glyphs are given in the order of
/// descriptor.chars. The built-in font has no name and no kerning, and its baseline is taken at
/// the bottom of its line.
void DescribeFont(const Text& fontPath, int32_t size, const SheetOptions& options,
                  const std::vector<int32_t>& glyphs, BmfontDescriptor& descriptor);
/// Adds the kerning pairs of one font, the file at fontPath, between the described characters
/// whose glyphs in it are given in the order of descriptor.chars (-1 for a character drawn
/// from another font, which kerns with none of them). When HarfBuzz cannot be loaded the
/// descriptor goes without them, and a line naming the font and the library says so: a
/// problem of a strict run, a notice otherwise.
void DescribeKerning(const Text& fontPath, const TFreeTypeFont& source,
                     const std::vector<int32_t>& glyphs, BmfontDescriptor& descriptor,
                     bool strict);

/// The descriptor's bytes in a format; nothing, with the reason reported as a problem of the
/// file at path, when the format cannot name its page images exactly, or the binary form's
/// narrow fields cannot hold its values (a clamped box would silently point engines at the
/// wrong pixels).
std::optional<std::string> DescriptorFileBytes(const BmfontDescriptor& descriptor,
                                               BmfontFormat format, const Text& path);

/// A character by itself as UTF-8 for a message, control characters escaped.
std::string CharacterName(int32_t character);
/// Up to `most` characters for a message, each as "U+XXXX" and the character itself, joined by
/// ", ", with " …" after them when there are more.
std::string CharacterList(const std::vector<int32_t>& characters, size_t most = 8);

}  // namespace glyphgrid
