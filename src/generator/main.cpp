// glyphgrid: turns every TrueType font of a folder (by default the executable's) into
// bitmap-font tile sheets.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "font/freetype_font.h"
#include "generator/command_line.h"
#include "generator/fault_handler.h"
#include "generator/program.h"
#include "generator/run_driver.h"
#include "generator/run_problems.h"
#include "generator/tile_sheet.h"
#include "gfx/graphics.h"
#include "gfx/softdevice/device.h"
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
        if (glyphgrid::OpenGraphics(width, height, depth, hertz, flags)) return true;
        // Without a drawing surface every sheet would come out black and replace good ones,
        // so the run ends here, before anything is written.
        const std::string largest = std::to_string(glyphgrid::softdevice::kMaxSurfaceSize);
        glyphgrid::ReportRunProblem(
            "settings.ini", "a drawing surface of " + std::to_string(width) + " x " +
                                std::to_string(height) + " cannot be opened (the largest is " +
                                largest + " x " + largest + "); no sheets are made");
        return false;
    };
    hooks.render_tile_sheet = &glyphgrid::RenderTileSheet;
    return hooks;
}

void WriteLine(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

// The FOLDER argument as the user can find it: relative names are joined to the working
// folder the tool was started in.
std::string AbsoluteFolder(const std::string& folder) {
    if (folder.starts_with('/')) return folder;
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return folder;
        buffer.resize(buffer.size() * 2);
    }
    std::string cwd = buffer.data();
    if (!cwd.ends_with('/')) cwd += '/';
    return cwd + folder;
}

// Checks that the FOLDER argument names a folder that can be entered; the reason otherwise.
std::string FolderProblem(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0)
        return "cannot be used as the FOLDER" + glyphgrid::SystemReason(errno);
    if (!S_ISDIR(info.st_mode)) return "is not a folder";
    if (access(folder.c_str(), X_OK) != 0) {
        return "cannot be entered" + glyphgrid::SystemReason(errno);
    }
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    glyphgrid::InstallFaultHandler();
    // A fault while the window is on screen is shown there too.
    glyphgrid::SetFaultMessageHook(glyphgrid::ShowFaultOnWindow);
    const glyphgrid::CommandLine line =
        glyphgrid::ParseCommandLine(std::vector<std::string>(argv, argv + argc));
    using Action = glyphgrid::CommandLine::Action;
    switch (line.action) {
        case Action::Help:
            WriteLine(stdout, glyphgrid::UsageText());
            return 0;
        case Action::Version:
            WriteLine(stdout, glyphgrid::VersionText());
            return 0;
        case Action::UsageError:
            WriteLine(stderr, "glyphgrid: " + glyphgrid::EscapeControls(line.error) +
                                  " (glyphgrid --help shows the usage)\n");
            return glyphgrid::kUsageErrorStatus;
        case Action::Run:
            break;
    }
    std::string folder;
    if (!line.folder.empty()) {
        folder = AbsoluteFolder(line.folder);
        const std::string problem = FolderProblem(folder);
        if (!problem.empty()) {
            WriteLine(stderr,
                      "glyphgrid: " + glyphgrid::EscapeControls(folder) + ": " + problem + "\n");
            return glyphgrid::kUsageErrorStatus;
        }
    }
    glyphgrid::StartFileSystem();
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        WriteLine(stderr, "glyphgrid: " + glyphgrid::EscapeControls(folder) +
                              ": cannot be entered" + glyphgrid::SystemReason(errno) + "\n");
        return glyphgrid::kUsageErrorStatus;
    }
    // The window layer opens a window only when it finds a display to connect to.
    if (line.noWindow) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    glyphgrid::RunOptions options;
    options.inExecutableFolder = folder.empty();
    options.strict = line.strict;
    for (const std::string& font : line.fonts) {
        options.fontFiles.push_back(glyphgrid::SystemPathToText(font));
    }
    options.sizes = line.sizes;
    options.outputFolder = glyphgrid::SystemPathToText(line.output);
    options.settingsLines = line.settings;
    glyphgrid::RunProgram([&options] {
        StartModules();
        glyphgrid::RunDriver(MakeRunHooks(), options);
    });
}
