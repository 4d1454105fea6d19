#include "generator/run_driver.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "generator/run_problems.h"
#include "generator/settings.h"
#include "io/filesystem.h"

namespace glyphgrid {

namespace {

// A sheet whose font asks for more memory than the process can get (a std::bad_alloc, or a
// std::length_error from a container size computed from the font) is that font's problem: it is
// reported, and the run goes on with the next sheet. The sheet writes no outputs; files an
// earlier run left under its names stay as they are, since every output is renamed into place
// only once it is whole. Drawing the built-in font instead, as for a font that cannot be loaded,
// would put files under this font's name that look like a good sheet of it, and would need more
// memory at the moment there is none. Every other exception (a write error in the middle of an
// image) still ends the run.
void RenderOneSheet(const RunHooks& hooks, const Text& prefix, const Text& name, int32_t size,
                    const SheetOptions& options) {
    const char* failure = nullptr;
    try {
        hooks.render_tile_sheet(prefix, name, size, options);
    } catch (const std::bad_alloc&) {
        failure = "runs out of memory";
    } catch (const std::length_error&) {
        failure = "asks for more memory than can be had";
    }
    if (failure) {
        ReportRunProblem(prefix + "fonts/" + name, std::string(failure) + " at size " +
                                                       std::to_string(size) + "; no sheet written");
    }
}

}  // namespace

int32_t RunTileSheets(const RunHooks& hooks) {
    const RunSettings settings = ReadSettingsFile();
    if (hooks.open_graphics) {
        // A sheet of another size than the default gets a surface that holds all of it, so
        // that a smaller window does not clip it; the default sheet keeps the window's size.
        const SheetOptions& sheet = settings.sheet;
        const int32_t width = sheet.DefaultSize()
                                  ? settings.output_width
                                  : std::max(settings.output_width, sheet.sheet_width);
        const int32_t height = sheet.DefaultSize()
                                   ? settings.output_height
                                   : std::max(settings.output_height, sheet.sheet_height);
        hooks.open_graphics(width, height, 0, 60, 0);
    }
    const Text prefix = CurrentFolder() + "/";
    // The listing stays open to the end of the process, like the window.
    const int32_t listing = ListFolder(prefix + "fonts/");
    for (;;) {
        const Text name = NextFolderEntry(listing);
        if (CompareText(LowerText(RightText(name, 4)), ".ttf") == 0) {
            // On Linux "\" is an ordinary character of a name, but the path layer reads it as
            // a separator, so such a name could lead outside the fonts and output folders.
            if (FindText(name, "\\", 1) > 0) {
                ReportRunNotice(prefix + "fonts/" + name,
                                "the name contains \"\\\"; it is not used as a font");
            } else {
                const int32_t n = settings.size_count;
                for (int32_t i = 1; i <= n; ++i) {
                    const int32_t size = settings.Size(i);
                    const Text out_folder = prefix + "output_" + IntToText(size);
                    if (PathType(out_folder) == 0) MakeFolder(out_folder, 0);
                    if (hooks.render_tile_sheet)
                        RenderOneSheet(hooks, prefix, name, size, settings.sheet);
                }
            }
        }
        if (name.Empty()) break;
    }
    return RunExitStatus();
}

void RunDriver(const RunHooks& hooks) {
    std::exit(RunTileSheets(hooks));
}

}  // namespace glyphgrid
