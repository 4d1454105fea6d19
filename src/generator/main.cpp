// glyphgrid: turns every TrueType font beside the executable into bitmap-font tile sheets.
#include <string>

#include "font/freetype_font.h"
#include "generator/fault_handler.h"
#include "generator/program.h"
#include "generator/run_driver.h"
#include "generator/run_problems.h"
#include "generator/tile_sheet.h"
#include "gfx/graphics.h"
#include "gfx/window.h"
#include "io/filesystem.h"

namespace {

// Starts every module once, in a fixed order: the font loader first, then the graphics
// modules, which register the usable back ends' 2D drivers (the last usable one stays current).
void StartModules() {
    glyphgrid::StartFreeTypeFonts();
    glyphgrid::StartGraphicsModules();
}

// The operations of the drawing and sheet modules that the run calls.
glyphgrid::RunHooks MakeRunHooks() {
    glyphgrid::RunHooks hooks;
    hooks.open_graphics = [](int32_t width, int32_t height, int32_t depth, int32_t hertz,
                             int32_t flags) {
        // Without a drawing surface the run still goes on: drawing has no effect and the
        // sheets come out black, so the run ends with a problem.
        if (!glyphgrid::OpenGraphics(width, height, depth, hertz, flags)) {
            glyphgrid::ReportRunProblem(
                "settings.ini", "a drawing surface of " + std::to_string(width) + " x " +
                                    std::to_string(height) + " cannot be opened; sheets are black");
        }
    };
    hooks.render_tile_sheet = &glyphgrid::RenderTileSheet;
    return hooks;
}

}  // namespace

int main() {
    glyphgrid::InstallFaultHandler();
    // A fault while the window is on screen is shown there too.
    glyphgrid::SetFaultMessageHook(glyphgrid::ShowFaultOnWindow);
    glyphgrid::StartFileSystem();
    glyphgrid::RunProgram([] {
        StartModules();
        glyphgrid::RunDriver(MakeRunHooks());
    });
}
