// One tile sheet: a font at one pixel size drawn as a grid of the characters 32 to 255 (or the
// CHARS characters) on the sheet (1024 x 512 unless the options say otherwise), read back and
// written as two PNG images and a metrics text, with a BMFont descriptor when the options ask
// for one. The engine layouts (FIT, PACK) are drawn by engine_sheet.h; RenderTileSheet picks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/bmfont.h"
#include "settings/sheet_options.h"
#include "sheet/sheet_source.h"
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
    /// The characters the grid was asked to hold: the 224 codes, or the CHARS characters the
    /// font has.
    int32_t askedCount = kSheetCodeCount;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    Text kerningWidths;  ///< decimal widths of the drawn characters, joined by ","
    Text baseName;       ///< the source's base name, plus "_[N]" below the threshold
    /// The drawn characters whose ink reaches outside their own tile, in code order.
    std::vector<int32_t> overhangingCharacters;
    /// The descriptor's records, filled only when the options ask for a descriptor (all but
    /// the page file, which follows from the base name).
    BmfontDescriptor descriptor;
};

/// The progress line of a written sheet (without its line feed): the output folder and base
/// name, the tiles, the characters that did not fit, the glyphs that reach outside their tiles.
std::string SheetProgressLine(const Text& outputBase, const SheetLayout& layout);

/// Loads the font, clears the sheet area and draws the characters on their grid. A character's
/// descriptor box is the bounding box of its glyph's own drawn pixels inside its tile.
SheetLayout DrawTileSheet(const SheetSource& source, int32_t size,
                          const SheetOptions& options = {});
/// Reads the sheet back, writes its white and aliased PNGs, its settings text and (when the
/// options ask for it) its BMFont descriptor into the source's output folder, then presents
/// the frame. True when every output was written; each one that was not is reported.
bool WriteTileSheetOutputs(const SheetSource& source, const SheetLayout& layout,
                           const SheetOptions& options = {});
/// One font at one pixel size in the options' layout: both halves of the grid, or an engine
/// layout's pages; true when every output was written.
bool RenderTileSheet(const SheetSource& source, int32_t size, const SheetOptions& options = {});

}  // namespace glyphgrid
