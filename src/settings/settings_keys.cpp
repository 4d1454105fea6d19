/*
 * Holds the static table of settings keys that double as command-line options, and derives from it
 * what the command line needs: a key's entry by exact name, one option's usage form, and the whole
 * --help block with the help texts aligned in one column. The entries are in the order --help
 * prints them, and SettingsKeyTable hands out a view of the same array. EditDistance counts the
 * single-character edits between two texts.
 */
#include "settings/settings_keys.h"

#include <algorithm>
#include <array>
#include <vector>

namespace glyphgrid {

namespace {

// Four entries (SIZE, FALLBACK, JOBS, STRICT) give the last two fields and so set own. The rest
// keep bare at "1" and own false from the struct's defaults. Keys are upper case with single
// spaces, because the lookup compares them exactly.
constexpr SettingsKeyEntry kEntries[] = {
    {"MODE", "mode", 0, FlagValue::Required, "CLASSIC|ENGINE",
     "ENGINE: packed smooth pages named for engines"},
    {"NAME", "name", 'n', FlagValue::Required, "TEMPLATE",
     "output names of {font}, {size} and {face}"},
    {"PAGE NAMES", "page-names", 0, FlagValue::Required, "ALIGNED|INDEX|NONE",
     "pages name_00.png, name_0.png or name.png"},
    {"SIZE", "size", 's', FlagValue::Required, "N", "a pixel size (3 or more); may be repeated",
     "1", true},
    {"LAYOUT", "layout", 0, FlagValue::Required, "GRID|FIT|PACK",
     "the classic grid, equal cells or packed boxes"},
    {"RENDER", "render", 0, FlagValue::Required, "THRESHOLD|MONO|SMOOTH|SDF|MSDF|MTSDF",
     "how glyph coverage becomes sheet pixels"},
    {"BMFONT", "format", 0, FlagValue::Required, "TEXT|XML|BIN|JSON|1|0", "the descriptor's form"},
    {"CHARS", "chars", 0, FlagValue::Required, "LIST", "characters: code points and ranges a-b"},
    {"CHARS FILE", "chars-file", 0, FlagValue::Required, "PATH",
     "adds every character of a UTF-8 text file"},
    {"CODEPAGE", "codepage", 0, FlagValue::Required, "NAME",
     "the one-byte code page of the grid's tiles"},
    {"PADDING", "padding", 0, FlagValue::Required, "N|UP,RIGHT,DOWN,LEFT",
     "blank pixels around each glyph, 0 to 64"},
    {"SPACING", "spacing", 0, FlagValue::Required, "N|H,V",
     "blank pixels between boxes, 0 to 64"},
    {"SHEET SIZE", "sheet-size", 0, FlagValue::Required, "WxH|AUTO[,CROP]|CROP",
     "the page size, or the smallest that holds all"},
    {"SHEET WIDTH", "sheet-width", 0, FlagValue::Required, "N", "the sheet's width, 32 to 8192"},
    {"SHEET HEIGHT", "sheet-height", 0, FlagValue::Required, "N", "the sheet's height, 32 to 8192"},
    {"PAGES", "pages", 0, FlagValue::Required, "N", "the most pages to use"},
    {"PREVIEW", "preview", 0, FlagValue::Optional, "TEXT",
     "also writes <name>_Preview.png of the text"},
    {"SDF SPREAD", "sdf-spread", 0, FlagValue::Required, "N",
     "distance at which a field saturates, 2 to 32"},
    {"HINTING", "hinting", 0, FlagValue::Required, "DEFAULT|NONE|LIGHT|FULL|AUTO",
     "FreeType's hinting of the outlines"},
    {"FALLBACK", "fallback", 0, FlagValue::Required, "FILE",
     "a font for characters the font lacks", "1", true},
    {"COLOR", "color", 0, FlagValue::Required, "R,G,B[,A]|#RRGGBB[AA]",
     "the glyphs' colour (white)"},
    {"BACKGROUND", "background", 0, FlagValue::Required, "R,G,B,A|#RRGGBBAA",
     "the pages' background (transparent)"},
    {"OUTLINE", "outline", 0, FlagValue::Required, "W", "an outline of W pixels, 0.5 to 32"},
    {"OUTLINE COLOR", "outline-color", 0, FlagValue::Required, "R,G,B[,A]",
     "the outline's colour (opaque black)"},
    {"SHADOW", "shadow", 0, FlagValue::Required, "DX,DY[,BLUR]",
     "a shadow moved by DX,DY and blurred by BLUR"},
    {"SHADOW COLOR", "shadow-color", 0, FlagValue::Required, "R,G,B[,A]",
     "the shadow's colour (black at alpha 160)"},
    {"JOBS", "jobs", 'j', FlagValue::Required, "N",
     "sheets drawn at once (1 to 64; CPUs)", "1", true},
    {"STRICT", "strict", 0, FlagValue::None, "",
     "short sheets and settings warnings fail the run", "1", true},
    {"WIDTH", "width", 0, FlagValue::Required, "N", "the window's width, at least 32"},
    {"HEIGHT", "height", 0, FlagValue::Required, "N", "the window's height, at least 32"},
    {"FONT FILES", "font-files", 0, FlagValue::Required, "ttf,otf,ttc",
     "the kinds of font file read from fonts/"},
};

// Where the help lines start.
constexpr size_t kHelpColumn = 32;

}  // namespace

std::span<const SettingsKeyEntry> SettingsKeyTable() {
    return kEntries;
}

// This is a linear scan comparing whole texts with case kept, so "size" or "SIZE " finds nothing
// and yields null. No key appears twice in the table.
const SettingsKeyEntry* FindSettingsKeyEntry(std::string_view key) {
    for (const SettingsKeyEntry& entry : kEntries) {
        if (key == entry.key) return &entry;
    }
    return nullptr;
}

// The usage starts with "-x, " or four spaces so that long options line up. Then comes the long
// option, then "=SYNTAX", "[=SYNTAX]" or nothing, by value kind. PREVIEW gives "
// --preview[=TEXT]" and STRICT gives "    --strict".
std::string FlagUsage(const SettingsKeyEntry& entry) {
    std::string usage = entry.letter != 0 ? std::string("-") + entry.letter + ", " : "    ";
    usage += std::string("--") + entry.flag;
    if (entry.value == FlagValue::Required) usage += std::string("=") + entry.syntax;
    if (entry.value == FlagValue::Optional) usage += std::string("[=") + entry.syntax + "]";
    return usage;
}

std::string SettingsFlagsHelp() {
    std::string text;
    for (const SettingsKeyEntry& entry : kEntries) {
        std::string line = "  " + FlagUsage(entry);
        // A long usage gets its help on a line of its own rather than a ragged column.
        if (line.size() + 2 > kHelpColumn) {
            // Here the line is longer than 30. For PAGE NAMES, "  " plus "
            // --page-names=ALIGNED|INDEX|NONE" is 37 characters, so its help starts on the next
            // line at column 32.
            line += "\n";
            line += std::string(kHelpColumn, ' ');
        } else {
            // At 30 characters or fewer, at least two spaces separate usage from help. "  -n,
            // --name=TEMPLATE" is 21 long and gets 11 spaces, which puts its help at column 32.
            line += std::string(kHelpColumn - line.size(), ' ');
        }
        text += line + entry.help + "\n";
    }
    return text;
}

// This is Levenshtein distance kept in one row of b.size()+1 costs. Before pass i, row[j] is the
// cost between a's first i-1 characters and b's first j. An empty a gives b.size(). For "sise"
// against "size", only the third character differs, so the result is 1.
size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal carries the previous pass's cost at j-1, which row[j-1] has already
        // overwritten.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace glyphgrid
