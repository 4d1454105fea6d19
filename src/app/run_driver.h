// The run driver: the top-level sequence of the tool. It reads the settings, opens the
// drawing surface, lists the fonts folder (or takes the fonts of the command line) and makes
// one tile sheet per font and size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "settings/sheet_options.h"
#include "sheet/sheet_source.h"
#include "text/text.h"

namespace glyphgrid {

/// The operations of other modules that the run calls; an empty hook does nothing.
struct RunHooks {
    /// Opens the drawing surface: width, height, depth, hertz, flags; false when it cannot
    /// be opened, which ends the run before anything is written.
    std::function<bool(int32_t, int32_t, int32_t, int32_t, int32_t)> open_graphics;
    /// Draws and writes the sheet of one font at one pixel size with the sheet options; the
    /// source names the font file, its face and the output folder (which exists). True when
    /// every output of the sheet was written.
    std::function<bool(const SheetSource&, int32_t, const SheetOptions&)> render_tile_sheet;
    /// True when render_tile_sheet may run in forked worker processes, several sheets at
    /// once: the surface is headless (a window shows one sheet at a time) and the hook keeps
    /// nothing in this process's memory that the run reads back. Empty: one sheet at a time.
    std::function<bool()> sheets_in_workers;
};

/// How the run was started.
struct RunOptions {
    /// True when the run works in the executable's folder (no FOLDER was given); the notice
    /// about a missing fonts folder then says how to work in another one.
    bool inExecutableFolder = true;
    /// --strict: every sheet is made as with STRICT=1, whatever settings.ini says.
    bool strict = false;
    /// --font: these font files instead of the fonts folder's, in this order; relative ones
    /// are taken from the folder the tool was started in.
    std::vector<Text> fontFiles;
    /// --size: these sizes instead of the settings file's.
    std::vector<int32_t> sizes;
    /// --output: the folder the output_<size> folders go under, made when missing; relative
    /// to the folder the tool was started in. Empty for the working folder.
    Text outputFolder;
    /// --set and the settings keys' options: KEY=VALUE lines read after settings.ini, each
    /// named in messages as the option typed.
    std::vector<SettingsLine> settingsLines;
    /// --window: engine mode opens the window too.
    bool window = false;
    /// --settings: the settings file instead of settings.ini (relative to the folder the tool
    /// was started in); empty for settings.ini.
    Text settingsFile;
    /// --no-settings: no settings file is read.
    bool noSettings = false;
    /// --fallback: fallback font files after settings.ini's, in this order; relative ones are
    /// taken from the start folder.
    std::vector<Text> fallbackFiles;
    /// --jobs: sheets drawn at once, in place of JOBS; 0 when not given.
    int32_t jobs = 0;
};

/// Runs the whole sequence in the working folder and returns the exit status it calls for:
/// 1 when a problem was reported during the run, 0 otherwise. Ends with one summary line on
/// standard output. A --font file that cannot be read as a font, or an --output folder that
/// cannot be made, is a usage error: one line on standard error, before anything else is
/// read or written, and kUsageErrorStatus.
int32_t RunTileSheets(const RunHooks& hooks, const RunOptions& options = {});

/// Runs the whole sequence, then ends the process through the normal exit path with its
/// status, so exit handlers run.
[[noreturn]] void RunDriver(const RunHooks& hooks, const RunOptions& options = {});

}  // namespace glyphgrid
