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
    /// Opens the drawing surface: width, height, depth, hertz, flags; false when it cannot
    /// be opened, which ends the run before anything is written.
    std::function<bool(int32_t, int32_t, int32_t, int32_t, int32_t)> open_graphics;
    /// Draws and writes the sheet of one font file (its entry name) at one pixel size with the
    /// sheet options; the first argument is the folder prefix (the working folder and "/") all
    /// paths start with. True when every output of the sheet was written.
    std::function<bool(const Text&, const Text&, int32_t, const SheetOptions&)> render_tile_sheet;
};

/// How the run was started.
struct RunOptions {
    /// True when the run works in the executable's folder (no FOLDER was given); the notice
    /// about a missing fonts folder then says how to work in another one.
    bool inExecutableFolder = true;
    /// --strict: every sheet is made as with STRICT=1, whatever settings.ini says.
    bool strict = false;
};

/// Runs the whole sequence in the working folder and returns the exit status it calls for:
/// 1 when a problem was reported during the run, 0 otherwise. Ends with one summary line on
/// standard output.
int32_t RunTileSheets(const RunHooks& hooks, const RunOptions& options = {});

/// Runs the whole sequence, then ends the process through the normal exit path with its
/// status, so exit handlers run.
[[noreturn]] void RunDriver(const RunHooks& hooks, const RunOptions& options = {});

}  // namespace glyphgrid
