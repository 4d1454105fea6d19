// One tile sheet: a font at one pixel size drawn as a grid of the characters 32 to 255 on the
// 1024 x 512 sheet, read back and written as two PNG images and a metrics text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/text.h"

namespace glyphgrid {

constexpr int32_t SheetWidth = 1024;
constexpr int32_t SheetHeight = 512;
constexpr int32_t FirstSheetCode = 32;
constexpr int32_t LastSheetCode = 255;
/// Sheets with fewer tiles than this get the tile count in their base name.
constexpr int32_t TileCountSuffixThreshold = 127;

/// What the drawing half of a sheet hands to its outputs.
struct SheetLayout {
    int32_t tileCount = 0;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    Text kerningWidths;  ///< decimal widths of the drawn characters, joined by ","
    Text baseName;       ///< file name less ".ttf", plus "_[N]" below the threshold
    /// Codes of the drawn characters whose ink reaches outside their own tile, in code order.
    std::vector<int32_t> overhangingCodes;
};

/// The progress line of a written sheet (without its line feed): the output folder and base
/// name, the tiles, the characters that did not fit, the glyphs that reach outside their tiles.
std::string SheetProgressLine(const Text& outputBase, const SheetLayout& layout);

/// Loads the font, clears the sheet area and draws the characters on their grid.
SheetLayout DrawTileSheet(const Text& folderPrefix, const Text& fontFileName, int32_t size);
/// Reads the sheet back, writes its white and aliased PNGs and its settings text into
/// "output_<size>/", then presents the frame.
void WriteTileSheetOutputs(const Text& folderPrefix, int32_t size, const SheetLayout& layout);
/// Both halves: one font file at one pixel size.
void RenderTileSheet(const Text& folderPrefix, const Text& fontFileName, int32_t size);

}  // namespace glyphgrid
