// glyphgrid: turns every TrueType font beside the executable into bitmap-font tile sheets.
#include "generator/fault_handler.h"
#include "generator/program.h"
#include "generator/run_driver.h"
#include "io/filesystem.h"

namespace {

// Starts every module once, in a fixed order; modules that register drivers, loaders or exit
// handlers do it from here.
void StartModules() {}

// The operations of the drawing and sheet modules that the run calls.
glyphgrid::RunHooks MakeRunHooks() {
    return glyphgrid::RunHooks{};
}

}  // namespace

int main() {
    glyphgrid::InstallFaultHandler();
    glyphgrid::StartFileSystem();
    glyphgrid::RunProgram([] {
        StartModules();
        glyphgrid::RunDriver(MakeRunHooks());
    });
}
