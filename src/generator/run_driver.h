// The run driver: the top-level sequence of the tool. It reads the settings, opens the
// drawing surface, lists the fonts folder and makes one tile sheet per font file and size.
#pragma once

#include <cstdint>
#include <functional>

#include "generator/sheet_options.h"
#include "text/text.h"

namespace glyphgrid {

/// The operations of other modules that the run calls; an empty hook does nothing.
struct RunHooks {
    /// Opens the drawing surface: width, height, depth, hertz, flags.
    std::function<void(int32_t, int32_t, int32_t, int32_t, int32_t)> open_graphics;
    /// Draws and writes the sheet of one font file (its entry name) at one pixel size with the
    /// sheet options; the first argument is the folder prefix (the working folder and "/") all
    /// paths start with.
    std::function<void(const Text&, const Text&, int32_t, const SheetOptions&)> render_tile_sheet;
};

/// Runs the whole sequence in the working folder and returns the exit status it calls for:
/// 1 when a problem was reported during the run, 0 otherwise.
int32_t RunTileSheets(const RunHooks& hooks);

/// Runs the whole sequence, then ends the process through the normal exit path with its
/// status, so exit handlers run.
[[noreturn]] void RunDriver(const RunHooks& hooks);

}  // namespace glyphgrid
