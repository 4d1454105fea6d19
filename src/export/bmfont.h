// The BMFont descriptor of a sheet: the records an engine needs to draw text from the white
// sheet image, in the BMFont text format, its XML form, the binary form or JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/sheet_options.h"

namespace glyphgrid {

/// One character: its box on the page, the box's offset from the pen, and the pen's advance.
struct BmfontChar {
    int32_t id = 0;  ///< Unicode value
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xoffset = 0;
    int32_t yoffset = 0;
    int32_t xadvance = 0;
    int32_t page = 0;  ///< index into BmfontDescriptor::pageFiles
};

/// The pen's extra move between two characters.
struct BmfontKerning {
    int32_t first = 0;
    int32_t second = 0;
    int32_t amount = 0;
};

struct BmfontDescriptor {
    std::string face;  ///< family name, bytes as the font gives them
    int32_t size = 0;
    bool bold = false;
    bool italic = false;
    bool smooth = false;
    /// Blank pixels inside each box around the glyph: up, right, down, left.
    int32_t paddingUp = 0, paddingRight = 0, paddingDown = 0, paddingLeft = 0;
    /// Blank pixels between boxes, across and down.
    int32_t spacingH = 0, spacingV = 0;
    int32_t lineHeight = 0;
    int32_t base = 0;  ///< from the line's top down to the baseline
    int32_t scaleW = 0;
    int32_t scaleH = 0;
    /// The page images' file names (the white sheets), bytes as on the file system; page k of
    /// a char is pageFiles[k].
    std::vector<std::string> pageFiles;
    /// For a signed distance field: the field's range in pixels (twice the spread); 0 for
    /// coverage sheets.
    int32_t distanceRange = 0;
    /// True when the pages hold colours (glyph effects, colour glyphs): every channel is then
    /// glyph data, and the preview draws the pages' colours.
    bool colourPages = false;
    /// The kind of distance field, as engines name it: "sdf" (one channel), "msdf" (three
    /// channels whose median is the shape) or "mtsdf" (those three and the true distance in
    /// alpha). Read only when distanceRange is above 0.
    std::string fieldType = "sdf";
    std::vector<BmfontChar> chars;
    std::vector<BmfontKerning> kernings;
};

/// The text format: one record per line ("info", "common", "page", "chars", "char"...,
/// "kernings", "kerning"..., and "distanceField" for a distance field), lines ending in a line
/// feed. A double quote inside a quoted value
/// cannot be written in this format and becomes a single quote.
std::string FormatBmfontText(const BmfontDescriptor& font);
/// The XML form of the same records, with every attribute value escaped.
std::string FormatBmfontXml(const BmfontDescriptor& font);

/// The binary form, version 3: "BMF", the version byte, then the blocks info, common, pages,
/// chars and (when there are pairs) kerning pairs (it has no block for a distance field), each a type byte, its content's length as a
/// little-endian 32-bit number, and its content. Its fields are narrow (a box's x is 16 bits,
/// a page 8 bits) and every page name must have the same length; BmfontBinaryProblem says
/// when the descriptor does not fit. A value that does not fit is clamped into its field here,
/// so the bytes are always well-formed, but they no longer tell the truth.
std::string FormatBmfontBinary(const BmfontDescriptor& font);
/// Why the binary form cannot carry the descriptor as it is (one line naming the first value
/// that does not fit its field, or the page names of different lengths); empty when it can.
std::string BmfontBinaryProblem(const BmfontDescriptor& font);
/// Why the format cannot name the page images exactly as they are on the file system (one line
/// naming the first page name it cannot carry and why); empty when it can. An engine opens the
/// page a descriptor names, so a name written any other way would point it at no file, or at
/// another one:
/// - text: a double quote or a line break would end the quoted value or the record;
/// - XML: the document is UTF-8, so the name must be well-formed UTF-8 of characters XML
///   allows (no control character but tab, line feed and carriage return, no U+FFFE, U+FFFF);
/// - JSON: the name must be well-formed UTF-8;
/// - binary: the names are bytes up to a NUL, which no file name holds: any name.
std::string BmfontPageNameProblem(const BmfontDescriptor& font, BmfontFormat format);
/// The JSON form web loaders read: an object of "pages", "chars", "info", "common",
/// "distanceField" (for a distance field only) and "kernings", with the text format's field
/// names, numbers as numbers, padding and spacing as arrays, and each char's "char" the
/// character itself. Bytes of the face or a page name that are not UTF-8 are taken as Latin-1
/// characters.
std::string FormatBmfontJson(const BmfontDescriptor& font);

/// The descriptor in the given format; nothing for BmfontFormat::None.
std::string FormatBmfont(const BmfontDescriptor& font, BmfontFormat format);
/// The ending of a descriptor file's name: ".json" for JSON (web loaders choose their reader by
/// it), ".fnt" for the others.
const char* BmfontFileEnding(BmfontFormat format);

}  // namespace glyphgrid
