#include "generator/run_driver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/run_problems.h"
#include "generator/settings.h"
#include "generator/tile_sheet.h"
#include "io/filesystem.h"

namespace glyphgrid {

namespace {

// Endings of font files the tool does not read; finding them usually means a font was
// expected to be used.
bool IsUnusedFontName(const Text& name) {
    const Text lower = LowerText(name);
    for (const char* ending : {".otf", ".ttc", ".pcf", ".woff", ".otb"}) {
        const Text e(ending);
        if (CompareText(RightText(lower, e.Length()), e) == 0) return true;
    }
    return false;
}

std::string Plural(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void PrintSummary(int32_t sheets, int32_t fonts, std::chrono::steady_clock::time_point start) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", seconds);
    const std::string line = "glyphgrid: " + Plural(sheets, "sheet", "sheets") + " written for " +
                             Plural(fonts, "font", "fonts") + ", " +
                             Plural(RunProblemCount(), "problem", "problems") + ", " + time + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// Names in a message: the entry names as they are, control characters escaped.
std::string JoinNames(const std::vector<Text>& names) {
    std::string joined;
    for (const Text& name : names) {
        if (!joined.empty()) joined += ", ";
        joined += EscapeControls(TextToSystemPath(name));
    }
    return joined;
}

// A sheet whose font asks for more memory than the process can get (a std::bad_alloc, or a
// std::length_error from a container size computed from the font) is that font's problem: it is
// reported, and the run goes on with the next sheet. The sheet writes no outputs; files an
// earlier run left under its names stay as they are, since every output is renamed into place
// only once it is whole. Drawing the built-in font instead, as for a font that cannot be loaded,
// would put files under this font's name that look like a good sheet of it, and would need more
// memory at the moment there is none. Every other exception (a write error in the middle of an
// image) still ends the run. True when every output of the sheet was written.
bool RenderOneSheet(const RunHooks& hooks, const Text& prefix, const Text& name, int32_t size,
                    const SheetOptions& options) {
    const char* failure = nullptr;
    try {
        return hooks.render_tile_sheet(prefix, name, size, options);
    } catch (const std::bad_alloc&) {
        failure = "runs out of memory";
    } catch (const std::length_error&) {
        failure = "asks for more memory than can be had";
    }
    ReportRunProblem(prefix + "fonts/" + name, std::string(failure) + " at size " +
                                                   std::to_string(size) + "; no sheet written");
    return false;
}

}  // namespace

int32_t RunTileSheets(const RunHooks& hooks, const RunOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    int32_t sheets = 0;
    int32_t fonts = 0;
    RunSettings settings = ReadSettingsFile();
    if (options.strict) settings.sheet.strict = true;
    // A sheet of another size than the default gets a surface that holds all of it, so that a
    // smaller window does not clip it, and so does every sheet with a descriptor (whose boxes
    // must find their pixels) or in an engine layout; the plain default sheet keeps the
    // window's size.
    const SheetOptions& sheet = settings.sheet;
    const bool wholeSheet = !sheet.DefaultSize() || sheet.bmfont != BmfontFormat::None ||
                            sheet.EngineLayout() || sheet.chars_given;
    if (!wholeSheet && (settings.output_width < sheet.sheet_width ||
                        settings.output_height < sheet.sheet_height)) {
        ReportRunNotice("settings.ini", "the window of " + std::to_string(settings.output_width) +
                                            " x " + std::to_string(settings.output_height) +
                                            " is smaller than the " +
                                            std::to_string(sheet.sheet_width) + " x " +
                                            std::to_string(sheet.sheet_height) +
                                            " sheet; tiles beyond it come out blank");
    }
    const int32_t width = wholeSheet ? std::max(settings.output_width, sheet.sheet_width)
                                     : settings.output_width;
    const int32_t height = wholeSheet ? std::max(settings.output_height, sheet.sheet_height)
                                      : settings.output_height;
    if (hooks.open_graphics && !hooks.open_graphics(width, height, 0, 60, 0)) {
        PrintSummary(sheets, fonts, start);
        return RunExitStatus();
    }
    const Text prefix = CurrentFolder() + "/";
    const Text fontsFolder = prefix + "fonts/";
    // The listing stays open to the end of the process, like the window.
    errno = 0;
    const int32_t listing = ListFolder(fontsFolder);
    const int listError = errno;
    bool foundTtf = false;
    std::vector<Text> unused;
    for (;;) {
        const Text name = NextFolderEntry(listing);
        if (CompareText(LowerText(RightText(name, 4)), ".ttf") == 0) {
            foundTtf = true;
            // On Linux "\" is an ordinary character of a name, but the path layer reads it as
            // a separator, so such a name could lead outside the fonts and output folders.
            if (FindText(name, "\\", 1) > 0) {
                ReportRunNotice(prefix + "fonts/" + name,
                                "the name contains \"\\\"; it is not used as a font");
            } else {
                ++fonts;
                const int32_t n = settings.size_count;
                for (int32_t i = 1; i <= n; ++i) {
                    const int32_t size = settings.Size(i);
                    const Text out_folder = prefix + "output_" + IntToText(size);
                    if (PathType(out_folder) == 0) MakeFolder(out_folder, 0);
                    if (!hooks.render_tile_sheet ||
                        RenderOneSheet(hooks, prefix, name, size, settings.sheet)) {
                        ++sheets;
                    }
                }
            }
        } else if (IsUnusedFontName(name)) {
            unused.push_back(name);
        }
        if (name.Empty()) break;
    }
    const std::string hint =
        options.inExecutableFolder
            ? " (the executable's folder is used; \"glyphgrid FOLDER\" works in another one)"
            : "";
    if (listing == 0) {
        ReportRunNotice(prefix + "fonts", "cannot be listed" + SystemReason(listError) +
                                              "; no sheets are made" + hint);
    } else if (!foundTtf) {
        ReportRunNotice(prefix + "fonts", "holds no \".ttf\" file; no sheets are made" + hint);
    }
    if (!unused.empty()) {
        ReportRunNotice(prefix + "fonts",
                        Plural(static_cast<int64_t>(unused.size()), "file is", "files are") +
                            " not used (only \".ttf\" files are read): " + JoinNames(unused));
    }
    PrintSummary(sheets, fonts, start);
    return RunExitStatus();
}

void RunDriver(const RunHooks& hooks, const RunOptions& options) {
    std::exit(RunTileSheets(hooks, options));
}

}  // namespace glyphgrid
