// The BMFont descriptor of a sheet: the records an engine needs to draw text from the white
// sheet image, in the BMFont text format or its XML form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    std::vector<BmfontChar> chars;
    std::vector<BmfontKerning> kernings;
};

/// The text format: one record per line ("info", "common", "page", "chars", "char"...,
/// "kernings", "kerning"...), lines ending in a line feed. A double quote inside a quoted value
/// cannot be written in this format and becomes a single quote.
std::string FormatBmfontText(const BmfontDescriptor& font);
/// The XML form of the same records, with every attribute value escaped.
std::string FormatBmfontXml(const BmfontDescriptor& font);

enum class BmfontFormat : int32_t;
/// The descriptor in a format (the text format for None).
std::string FormatBmfont(const BmfontDescriptor& font, BmfontFormat format);
/// The ending of a descriptor file's name in a format: ".fnt".
const char* BmfontFileEnding(BmfontFormat format);

}  // namespace glyphgrid
