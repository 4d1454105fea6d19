// The opt-in sheet options of settings.ini: a BMFont descriptor beside each sheet, the code
// page the tiles stand for, how glyphs are rendered, and the sheet's size. Without their keys
// every option keeps the sheet as it always was.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "text/text.h"

namespace glyphgrid {

constexpr int32_t kDefaultSheetWidth = 1024;
constexpr int32_t kDefaultSheetHeight = 512;
constexpr int32_t kMinSheetSide = 32;
constexpr int32_t kMaxSheetSide = 8192;
/// Tiles of the codes 32 to 255.
constexpr int32_t kSheetCodeCount = 224;

/// The BMFont descriptor written beside a sheet's images.
enum class BmfontFormat : int32_t { None, Text, Xml };

/// How glyphs reach the sheet: coverage 128 and above lit (what the sheet always did), the
/// monochrome rasteriser with its own hinting, or the coverage itself.
enum class RenderMode : int32_t { Threshold, Mono, Smooth };

/// The character of a byte without one in the code page.
constexpr int32_t kNoCharacter = -1;

struct SheetOptions {
    BmfontFormat bmfont = BmfontFormat::None;
    RenderMode render = RenderMode::Threshold;
    int32_t sheet_width = kDefaultSheetWidth;
    int32_t sheet_height = kDefaultSheetHeight;
    /// The code page's name as iconv knows it; empty for ISO-8859-1, where code = character.
    std::string code_page;
    /// The character (a Unicode value) of each code from 32 to 255, kNoCharacter for none.
    std::array<int32_t, kSheetCodeCount> characters = IdentityCharacters();

    /// The character of a code from 32 to 255.
    int32_t Character(int32_t code) const { return characters[static_cast<size_t>(code - 32)]; }
    /// True when the sheet has its default size.
    bool DefaultSize() const {
        return sheet_width == kDefaultSheetWidth && sheet_height == kDefaultSheetHeight;
    }
    static std::array<int32_t, kSheetCodeCount> IdentityCharacters();
};

/// The settings keys of the sheet options, as matched (upper case, one space inside).
constexpr std::array<const char*, 5> kSheetOptionKeys = {"BMFONT", "CODEPAGE", "RENDER",
                                                         "SHEET WIDTH", "SHEET HEIGHT"};

/// Reads one settings line into the options when its key (upper case, trimmed) is one of
/// kSheetOptionKeys; value is the line's upper-case trimmed value. A value that cannot be used
/// gives a warning naming the file and the line, and the option keeps its default. False when
/// the key is none of these.
bool ReadSheetOption(const Text& key, const Text& value, const Text& file, int32_t line,
                     SheetOptions& options);

/// Fills characters with what the bytes 32 to 255 stand for in the named code page (through
/// iconv; a name of digits alone means "CP" and the digits). False when iconv does not know
/// the name; characters is then left alone.
bool CodePageCharacters(const std::string& name, std::array<int32_t, kSheetCodeCount>& characters);

/// The name iconv is given for a CODEPAGE value: "CP" before a number alone, else the value.
std::string CodePageIconvName(const std::string& value);

}  // namespace glyphgrid
