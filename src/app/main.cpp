// glyphgrid: turns every TrueType font of a folder (by default the executable's, or the current
// one for an installed tool) into bitmap-font tile sheets.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/fault_handler.h"
#include "app/heap_pages.h"
#include "app/program.h"
#include "app/run_driver.h"
#include "font/freetype_font.h"
#include "gfx/graphics.h"
#include "gfx/softdevice/device.h"
#include "gfx/window.h"
#include "io/filesystem.h"
#include "io/temporary_files.h"
#include "report/run_problems.h"
#include "report/sheet_progress.h"
#include "sheet/tile_sheet.h"
#include "text/escape.h"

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
        // The run driver reports a surface that cannot be opened, naming the setting.
        return glyphgrid::OpenGraphics(width, height, depth, hertz, flags) != nullptr;
    };
    hooks.render_tile_sheet = &glyphgrid::RenderTileSheet;
    // Asked once the surface is open, when the window layer has settled whether it shows one.
    hooks.sheets_in_workers = [] { return !glyphgrid::DisplayAvailable(); };
    return hooks;
}

void WriteLine(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

// Writes the text of --help or --version and returns the exit status: 1 when standard output
// cannot take it (a full device, a closed pipe), with the reason on standard error, as a
// listing that was cut short must not pass for a whole one.
int WriteAnswer(const std::string& text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    const bool flushed = std::fflush(stdout) == 0;
    if (written && flushed && !std::ferror(stdout)) return 0;
    WriteLine(stderr, "glyphgrid: standard output cannot be written" +
                          glyphgrid::SystemReason(errno) + "\n");
    return 1;
}

// The working folder the tool was started in, as an absolute path; empty, with errno set,
// when the system cannot give one (the folder was removed after the tool's shell entered it).
std::string StartingFolder() {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

// The X server went away while the run was on it: the sheets written so far stay, the one
// being drawn is not written (its temporary files are removed), and the run ends (status 1).
void ReportLostDisplay(const char* display) {
    glyphgrid::RemoveRegisteredTemporaryFiles();
    const std::unique_lock<std::mutex> keepOff = glyphgrid::EndSheetProgressLine();
    WriteLine(stderr, "glyphgrid: display " + glyphgrid::EscapeControls(display) +
                          ": the connection to the X server was lost; the run ends here\n");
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

// True when the command line leaves the folder to work in to the tool: the executable's, or
// the current one for an installed tool. Fonts named on the command line are a command like any
// other tool's: without a FOLDER it works in the current folder.
bool FolderLeftToTheTool(const glyphgrid::CommandLine& line) {
    return line.folder.empty() && line.fonts.empty();
}

// True when the executable's folder is laid out for runs: it holds a fonts or settings.ini
// entry (of any kind; a broken one is reported by the run). A folder that cannot be looked
// into counts as laid out, so that the run reports what is wrong with it.
bool IsToolFolder(const std::string& folder) {
    for (const char* name : {"/fonts", "/settings.ini"}) {
        struct stat info {};
        if (lstat((folder + name).c_str(), &info) == 0) return true;
        if (errno != ENOENT && errno != ENOTDIR) return true;
    }
    return false;
}

void ReportUsageProblem(const std::string& what) {
    WriteLine(stderr, "glyphgrid: " + what + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    glyphgrid::InstallFaultHandler();
    glyphgrid::InstallInterruptHandler();
    // A fault while the window is on screen is shown there too.
    glyphgrid::SetFaultMessageHook(glyphgrid::ShowFaultOnWindow);
    glyphgrid::SetDisplayLostHook(ReportLostDisplay);
    const glyphgrid::CommandLine line =
        glyphgrid::ParseCommandLine(std::vector<std::string>(argv, argv + argc));
    using Action = glyphgrid::CommandLine::Action;
    switch (line.action) {
        case Action::Help:
            return WriteAnswer(glyphgrid::UsageText());
        case Action::Version:
            return WriteAnswer(glyphgrid::VersionText());
        case Action::UsageError:
            WriteLine(stderr, "glyphgrid: " + glyphgrid::EscapeControls(line.error) +
                                  " (glyphgrid --help shows the usage)\n");
            return glyphgrid::kUsageErrorStatus;
        case Action::Run:
            break;
    }
    // Made before the run allocates its fonts and images; --help and --version need no more
    // memory than they have.
    const glyphgrid::HugePageHeap heap;
    // The folder to work in is settled from the folder the tool was started in, before
    // StartFileSystem moves to the executable's folder. Paths stay bytes here, so a "\" in a
    // name is a character of that name.
    errno = 0;
    const std::string start = StartingFolder();
    const int startError = errno;
    std::string folder;
    if (!FolderLeftToTheTool(line)) {
        if (line.folder.empty()) {
            // --font without a FOLDER: settings.ini and the output folders are the current
            // folder's.
            if (start.empty()) {
                ReportUsageProblem("the working folder cannot be found" +
                                   glyphgrid::SystemReason(startError));
                return glyphgrid::kUsageErrorStatus;
            }
            folder = start;
        } else if (line.folder.starts_with('/')) {
            folder = line.folder;
        } else if (start.empty()) {
            ReportUsageProblem(glyphgrid::EscapeControls(line.folder) +
                               ": cannot be used as the FOLDER: the working folder cannot be "
                               "found" +
                               glyphgrid::SystemReason(startError));
            return glyphgrid::kUsageErrorStatus;
        } else {
            folder = start + (start.ends_with('/') ? "" : "/") + line.folder;
        }
        const std::string problem = FolderProblem(folder);
        if (!problem.empty()) {
            ReportUsageProblem(glyphgrid::EscapeControls(folder) + ": " + problem);
            return glyphgrid::kUsageErrorStatus;
        }
    }
    glyphgrid::StartFileSystem();
    bool inExecutableFolder = folder.empty();
    const std::string toolFolder = glyphgrid::TextToSystemPath(glyphgrid::ExecutableFolder());
    if (FolderLeftToTheTool(line) && !toolFolder.empty() && start != toolFolder &&
        !IsToolFolder(toolFolder)) {
        // An installed tool (/usr/bin/glyphgrid) has no fonts beside it: it works where it
        // was started. Started in its own folder, it works there as before.
        const std::string reason = "the executable's folder " +
                                   glyphgrid::EscapeControls(toolFolder) +
                                   " holds neither fonts nor settings.ini";
        if (start.empty()) {
            ReportUsageProblem("the working folder cannot be found" +
                               glyphgrid::SystemReason(startError) + ", and " + reason);
            return glyphgrid::kUsageErrorStatus;
        }
        folder = start;
        inExecutableFolder = false;
        glyphgrid::ReportRunNotice(glyphgrid::SystemPathToLiteralText(folder),
                                   "working in the current folder (" + reason + ")");
    }
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        ReportUsageProblem(glyphgrid::EscapeControls(folder) + ": cannot be entered" +
                           glyphgrid::SystemReason(errno));
        return glyphgrid::kUsageErrorStatus;
    }
    // The window layer opens a window only when it finds a display to connect to.
    if (line.noWindow) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    glyphgrid::RunOptions options;
    options.inExecutableFolder = inExecutableFolder;
    options.strict = line.strict;
    for (const std::string& font : line.fonts) {
        options.fontFiles.push_back(glyphgrid::SystemPathToLiteralText(font));
    }
    options.sizes = line.sizes;
    options.outputFolder = glyphgrid::SystemPathToLiteralText(line.output);
    options.settingsLines = line.settings;
    options.window = line.window;
    options.settingsFile = glyphgrid::SystemPathToLiteralText(line.settingsFile);
    options.noSettings = line.noSettings;
    for (const std::string& font : line.fallbacks) {
        options.fallbackFiles.push_back(glyphgrid::SystemPathToLiteralText(font));
    }
    options.jobs = line.jobs;
    glyphgrid::RunProgram([&options] {
        StartModules();
        glyphgrid::RunDriver(MakeRunHooks(), options);
    });
}
