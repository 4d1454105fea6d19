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
    int32_t lineHeight = 0;
    int32_t base = 0;  ///< from the line's top down to the baseline
    int32_t scaleW = 0;
    int32_t scaleH = 0;
    std::string pageFile;  ///< the white sheet's file name, bytes as on the file system
    std::vector<BmfontChar> chars;
    std::vector<BmfontKerning> kernings;
};

/// The text format: one record per line ("info", "common", "page", "chars", "char"...,
/// "kernings", "kerning"...), lines ending in a line feed. A double quote inside a quoted value
/// cannot be written in this format and becomes a single quote.
std::string FormatBmfontText(const BmfontDescriptor& font);
/// The XML form of the same records, with every attribute value escaped.
std::string FormatBmfontXml(const BmfontDescriptor& font);

}  // namespace glyphgrid
