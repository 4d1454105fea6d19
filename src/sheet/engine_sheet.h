// The engine layouts (FIT, PACK): a font at one pixel size drawn as pages on which every glyph's
// whole ink lies inside its own box, with a descriptor that places each box so that an engine's
// usual drawing reproduces the glyph at its pen.
#pragma once

#include <cstdint>

#include "settings/sheet_options.h"
#include "sheet/sheet_source.h"

namespace glyphgrid {

/// Plans, draws and writes one font at one pixel size in the options' engine layout: the
/// pages' white and aliased images (page 0 "<base>_White.png", page k "<base>_White_<k>.png"),
/// the descriptor, all renamed into place together. Characters that are dropped (too large for
/// a page, beyond the page cap) or that the font lacks are reported. True when every output was
/// written.
bool RenderEngineSheet(const SheetSource& source, int32_t size, const SheetOptions& options);

}  // namespace glyphgrid
