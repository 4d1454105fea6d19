#include "app/run_driver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/sheet_names.h"
#include "app/sheet_workers.h"
#include "font/freetype_font.h"
#include "font/harfbuzz_library.h"
#include "gfx/softdevice/device.h"
#include "io/filesystem.h"
#include "report/run_problems.h"
#include "settings/settings.h"
#include "text/escape.h"

namespace glyphgrid {

namespace {

// Endings of font files the tool can read but reads from the fonts folder only when FONT
// FILES asks, and of others it never reads; finding them usually means a font was expected to
// be used.
bool IsUnusedFontName(const Text& name, const std::vector<std::string>& read) {
    const Text lower = LowerText(name);
    for (const char* ending : {".ttf", ".otf", ".ttc", ".pcf", ".woff", ".otb"}) {
        if (std::find(read.begin(), read.end(), ending) != read.end()) continue;
        const Text e(ending);
        if (CompareText(RightText(lower, e.Length()), e) == 0) return true;
    }
    return false;
}

// The ending of a fonts folder entry that FONT FILES reads, compared without regard to case;
// empty when it has none of them.
std::string ReadEnding(const Text& name, const std::vector<std::string>& read) {
    const Text lower = LowerText(RightText(name, 4));
    for (const std::string& ending : read) {
        if (TextIs(lower, ending)) return ending;
    }
    return std::string();
}

// The endings for a message: ".ttf", or ".ttf" and ".otf", or ".ttf", ".otf" and ".ttc" (with
// "or" in place of "and" when asked).
std::string EndingsText(const std::vector<std::string>& endings, const char* last) {
    std::string text;
    for (size_t i = 0; i < endings.size(); ++i) {
        if (i > 0) text += i + 1 == endings.size() ? std::string(" ") + last + " " : ", ";
        text += "\"" + endings[i] + "\"";
    }
    return text;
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

// The order fonts are taken in: by name without regard to case, then by the names' bytes, so
// that every machine lists a folder the same way.
bool NameOrder(const Text& a, const Text& b) {
    const int32_t folded = CompareText(UpperText(a), UpperText(b));
    if (folded != 0) return folded < 0;
    return TextToSystemPath(a) < TextToSystemPath(b);
}

// A path of the command line as the run uses it: a relative one is taken from the folder the
// tool was started in, which may not be the working folder.
Text FromStartFolder(const Text& path) {
    if (!path.Empty() && path[0] == u'/') return path;
    Text folder = StartFolder();
    if (folder.Empty()) folder = CurrentFolder();
    const bool slash = !folder.Empty() && folder[folder.Length() - 1] == u'/';
    return folder + (slash ? "" : "/") + path;
}

// A font file's name without its folder and its ending (from its last "." on, unless the name
// starts there).
Text BaseNameOf(const Text& path) {
    int32_t start = 0;
    for (int32_t i = 0; i < path.Length(); ++i) {
        if (path[i] == u'/') start = i + 1;
    }
    const Text name = MidText(path, start + 1, -1);
    int32_t dot = 0;
    for (int32_t i = 1; i < name.Length(); ++i) {
        if (name[i] == u'.') dot = i;
    }
    return dot > 0 ? LeftText(name, dot) : name;
}

// The fonts a file gives the run: one, or each face of a collection with "_<face>" after the
// base name.
void AddFontsOfFile(const Text& path, const Text& baseName, const FontFileFaces& faces,
                    std::vector<SheetSource>& fonts) {
    if (!faces.collection) {
        fonts.push_back({path, 0, false, baseName, Text()});
        return;
    }
    // A collection of one face keeps the plain name: there is no other face to tell it from.
    if (faces.count == 1) {
        fonts.push_back({path, 0, true, baseName, Text()});
        return;
    }
    for (int32_t face = 0; face < faces.count; ++face) {
        fonts.push_back({path, face, true, baseName + "_" + IntToText(face), Text()});
    }
}

// The fonts named with --font, in their order; false, with the usage error reported, when
// one cannot be read as a font (nothing has been written then).
bool CommandLineFonts(const std::vector<Text>& files, std::vector<SheetSource>& fonts) {
    for (const Text& file : files) {
        const Text path = FromStartFolder(file);
        // A "\" in the font's own name would become part of every output's name, where the
        // path layer reads it as "/"; in the folders leading to it, it is kept as a character.
        if (FindText(BaseNameOf(path), Text(std::u16string(1, u'\xDC5C')), 1) > 0) {
            ReportRunNotice(path, "the name contains \"\\\", which cannot be used in a --font");
            return false;
        }
        const FontFileFaces faces = CountFontFaces(path);
        if (faces.count == 0) {
            ReportRunNotice(path, "cannot be used as a --font" +
                                      (faces.error != 0 ? SystemReason(faces.error)
                                                        : std::string(": not a font file")));
            return false;
        }
        AddFontsOfFile(path, BaseNameOf(path), faces, fonts);
    }
    return true;
}

// A path without its "." folders ("/work/./out/." is "/work/out"), as messages show it.
Text WithoutDotFolders(const Text& path) {
    std::u16string units = path.Units();
    for (size_t at; (at = units.find(u"/./")) != std::u16string::npos;) units.erase(at, 2);
    while (units.size() > 2 && units.ends_with(u"/.")) units.erase(units.size() - 2);
    if (units == u"/.") units.resize(1);  // the root itself
    return Text(units);
}

// True when every font named with --fallback can be read as a font; false, with the usage
// error reported, when one cannot.
bool CommandLineFallbacks(const std::vector<Text>& files) {
    for (const Text& file : files) {
        const Text path = FromStartFolder(file);
        const FontFileFaces faces = CountFontFaces(path);
        if (faces.count == 0) {
            ReportRunNotice(path, "cannot be used as a --fallback" +
                                      (faces.error != 0 ? SystemReason(faces.error)
                                                        : std::string(": not a font file")));
            return false;
        }
    }
    return true;
}

// The folder --output names, made when missing, with a trailing "/"; empty, with the usage
// error reported, when it cannot be made.
Text CommandLineOutputFolder(const Text& folder) {
    const Text path = WithoutDotFolders(FromStartFolder(folder));
    errno = 0;
    if (!MakeFolder(path, 1)) {
        ReportRunNotice(path, "cannot be made as the --output folder" + SystemReason(errno));
        return Text();
    }
    const bool slash = path[path.Length() - 1] == u'/';
    return slash ? path : path + "/";
}

// The fonts of the fonts folder, in name order; each kind of font file FONT FILES reads is
// taken, and a ".ttc" collection gives each of its faces.
std::vector<SheetSource> FolderFonts(const Text& prefix, const RunSettings& settings,
                                     const RunOptions& options) {
    const Text fontsFolder = prefix + "fonts/";
    // The listing stays open to the end of the process, like the window.
    errno = 0;
    const int32_t listing = ListFolder(fontsFolder);
    const int listError = errno;
    std::vector<Text> names;
    for (Text name = NextFolderEntry(listing); !name.Empty(); name = NextFolderEntry(listing)) {
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NameOrder);
    const std::vector<std::string>& endings = settings.font_endings;
    std::vector<SheetSource> fonts;
    bool foundFont = false;
    std::vector<Text> unused;
    for (const Text& name : names) {
        const std::string ending = ReadEnding(name, endings);
        if (ending.empty()) {
            if (IsUnusedFontName(name, endings)) unused.push_back(name);
            continue;
        }
        foundFont = true;
        const Text path = fontsFolder + name;
        // On Linux "\" is an ordinary character of a name, but the path layer reads it as
        // a separator, so such a name could lead outside the fonts and output folders.
        if (FindText(name, "\\", 1) > 0) {
            ReportRunNotice(path, "the name contains \"\\\"; it is not used as a font");
            continue;
        }
        const Text baseName = LeftText(name, name.Length() - 4);
        if (ending != ".ttc") {
            // A font that cannot be loaded is found when its sheets are drawn.
            fonts.push_back({path, 0, false, baseName, Text()});
            continue;
        }
        const FontFileFaces faces = CountFontFaces(path);
        if (faces.count == 0) {
            ReportRunProblem(path, "cannot be read as a font collection" +
                                       SystemReason(faces.error) + "; no sheets are made");
            continue;
        }
        AddFontsOfFile(path, baseName, faces, fonts);
    }
    const std::string hint =
        options.inExecutableFolder
            ? " (the executable's folder is used; \"glyphgrid FOLDER\" works in another one)"
            : "";
    if (listing == 0) {
        // A folder that is not there (or is a file) is a notice; one that is there but cannot
        // be read is a problem of the run.
        const std::string what =
            "cannot be listed" + SystemReason(listError) + "; no sheets are made" + hint;
        if (listError == ENOENT || listError == ENOTDIR) {
            ReportRunNotice(prefix + "fonts", what);
        } else {
            ReportRunProblem(prefix + "fonts", what);
        }
    } else if (!foundFont) {
        ReportRunNotice(prefix + "fonts", "holds no " + EndingsText(endings, "or") +
                                              " file; no sheets are made" + hint);
    }
    if (!unused.empty()) {
        ReportRunNotice(prefix + "fonts",
                        Plural(static_cast<int64_t>(unused.size()), "file is", "files are") +
                            " not used (only " + EndingsText(endings, "and") +
                            " files are read): " + JoinNames(unused));
    }
    return fonts;
}

// A font as messages name it after its file: the face of a collection.
std::string FaceShown(const SheetSource& font) {
    return font.collection ? "face " + std::to_string(font.face) : std::string();
}

// Two fonts whose outputs would have one base name (Font.ttf and Font.TTF, a face of Font.ttc
// and Font_0.ttf, two --font files of one name): the first keeps it, and each later one is a
// problem of the run and is not used, rather than silently replacing the first's files.
std::vector<SheetSource> WithoutNameCollisions(std::vector<SheetSource> fonts) {
    std::map<std::u16string, const SheetSource*> first;
    std::vector<SheetSource> kept;
    kept.reserve(fonts.size());
    for (const SheetSource& font : fonts) {
        const auto [found, added] = first.emplace(font.baseName.Units(), &font);
        if (added) {
            kept.push_back(font);
            continue;
        }
        const SheetSource& earlier = *found->second;
        const std::string face = FaceShown(font);
        const std::string earlierFace = FaceShown(earlier);
        ReportRunProblem(font.fontPath,
                         (face.empty() ? std::string() : face + " ") +
                             "would give its sheets the name \"" +
                             EscapeControls(TextToSystemPath(font.baseName)) + "\" of " +
                             ShownPath(earlier.fontPath) +
                             (earlierFace.empty() ? std::string() : " " + earlierFace) +
                             ", whose sheets it would replace; it is not used");
    }
    return kept;
}

// A sheet whose font asks for more memory than the process can get (a std::bad_alloc, or a
// std::length_error from a container size computed from the font) is that font's problem: it is
// reported, and the run goes on with the next sheet. The sheet writes no outputs; files an
// earlier run left under its names stay as they are, since every output is renamed into place
// only once it is whole. Drawing the built-in font instead, as for a font that cannot be loaded,
// would put files under this font's name that look like a good sheet of it, and would need more
// memory at the moment there is none. Every other exception (a write error in the middle of an
// image) still ends the run. True when every output of the sheet was written.
bool RenderOneSheet(const RunHooks& hooks, const SheetSource& source, int32_t size,
                    const SheetOptions& options) {
    const char* failure = nullptr;
    try {
        return hooks.render_tile_sheet(source, size, options);
    } catch (const std::bad_alloc&) {
        failure = "runs out of memory";
    } catch (const std::length_error&) {
        failure = "asks for more memory than can be had";
    }
    ReportRunProblem(source.fontPath, std::string(failure) + " at size " + std::to_string(size) +
                                          "; no sheet written");
    return false;
}

// Reads the settings of the run: settings.ini (or the --settings file, or none), then the
// command line's lines. False, with each reported, when a line of the command line cannot be
// used, or when strict and any settings warning was given: a usage error of the run, found
// before anything is written.
bool ReadRunSettings(const RunOptions& options, RunSettings& settings) {
    Text path = "settings.ini";
    if (!options.settingsFile.Empty()) {
        path = FromStartFolder(options.settingsFile);
        if (PathType(path) != 1) {
            ReportRunNotice(path, "cannot be read as the --settings file" +
                                      (PathType(path) == 2 ? std::string(": it is a folder")
                                                           : SystemReason(ENOENT)));
            return false;
        }
    }
    HeldRunNotices held;
    settings = options.noSettings
                   ? ReadSettingsStream(nullptr, path, options.settingsLines)
                   : ReadSettingsFile(path, options.settingsLines,
                                      !options.fontFiles.empty() && options.settingsFile.Empty());
    const bool strict = options.strict || settings.sheet.strict;
    // A run that ends on the command line's mistakes shows those alone.
    bool usable = settings.line_errors.empty();
    if (usable && (!strict || held.Notices().empty())) held.Release();
    for (const auto& [where, what] : settings.line_errors) ReportUsageNotice(where, what);
    if (strict) {
        for (const auto& [where, what] : held.Notices()) ReportUsageNotice(where, what);
        usable = usable && held.Notices().empty();
    }
    return usable;
}

// What the command line says over the settings: --size replaces the sizes, --strict makes
// every sheet strict, --fallback fonts follow those of the settings in the engine layouts.
void ApplyCommandLine(const RunOptions& options, RunSettings& settings) {
    if (options.strict) settings.sheet.strict = true;
    if (settings.sheet.EngineLayout()) {
        for (const Text& file : options.fallbackFiles) {
            settings.sheet.fallbacks.push_back(FromStartFolder(file));
        }
    }
    if (!options.sizes.empty()) {
        settings.size_count = 0;
        for (const int32_t size : options.sizes) {
            if (settings.size_count == kSizeListSlots - 1) break;
            settings.size_list[static_cast<size_t>(++settings.size_count)] = size;
        }
    }
}

// The settings of a font by its file's name: the run's own unless the settings file has font
// sections. Their warnings were given when the file was read, so they are not given again.
RunSettings SettingsOfFont(const RunSettings& settings, const RunOptions& options,
                           const Text& fileName) {
    if (FontSections(settings).empty()) return settings;
    const HeldRunNotices given;
    RunSettings own = ReadSettingsForFont(settings, fileName);
    ApplyCommandLine(options, own);
    return own;
}

// The name of a font's file without its folders.
Text FileNameOf(const Text& path) {
    int32_t start = 0;
    for (int32_t i = 0; i < path.Length(); ++i) {
        if (path[i] == u'/') start = i + 1;
    }
    return MidText(path, start + 1, -1);
}

// A rough measure of a sheet's work, compared only with other sheets' (see SheetQueue): its
// glyphs' pixels, many times over for a distance field, which weighs every pixel against the
// outline around it.
double SheetCost(int32_t size, const SheetOptions& options) {
    const double characters =
        options.chars_given ? static_cast<double>(options.chars.size()) : 224.0;
    const double field = options.DistanceField() ? 16.0 : 1.0;
    return characters * size * size * field;
}

}  // namespace

int32_t RunTileSheets(const RunHooks& hooks, const RunOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    int32_t sheets = 0;
    // The command line's fonts and output folder are checked before anything else is read or
    // written: either one that cannot be used ends the run as a usage error.
    std::vector<SheetSource> fonts;
    if (!CommandLineFonts(options.fontFiles, fonts)) return kUsageErrorStatus;
    if (!CommandLineFallbacks(options.fallbackFiles)) return kUsageErrorStatus;
    const Text prefix = CurrentFolder() + "/";
    // The settings come before the output folder: a setting of the command line that cannot be
    // used ends the run with nothing made.
    // Its warnings wait for the output folder, whose problem alone ends the run when it has one.
    RunSettings settings;
    std::vector<std::pair<std::string, std::string>> settingsNotices;
    {
        HeldRunNotices held;
        const bool usable = ReadRunSettings(options, settings);
        settingsNotices = held.Notices();
        if (!usable) return kUsageErrorStatus;
    }
    Text outputRoot = prefix;
    if (!options.outputFolder.Empty()) {
        outputRoot = CommandLineOutputFolder(options.outputFolder);
        if (outputRoot.Empty()) return kUsageErrorStatus;
    }
    {
        HeldRunNotices waited;
        for (const auto& [where, what] : settingsNotices) waited.Hold(where, what);
        waited.Release();
    }
    ApplyCommandLine(options, settings);
    if (!options.fallbackFiles.empty() && !settings.sheet.EngineLayout()) {
        ReportRunNotice(Text("--fallback"), "is ignored in the GRID layout");
    }
    // A build step should not flash a window: engine mode opens one only when asked to.
    if (settings.sheet.engine_mode && !options.window) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    // A sheet of another size than the default gets a surface that holds all of it, so that a
    // smaller window does not clip it, and so does every sheet with a descriptor (whose boxes
    // must find their pixels) or in an engine layout; the plain default sheet keeps the
    // window's size.
    const SheetOptions& sheet = settings.sheet;
    bool wholeSheet = !sheet.DefaultSize() || sheet.bmfont != BmfontFormat::None ||
                      sheet.EngineLayout() || sheet.chars_given;
    // A font's section may ask for a larger sheet: the surface holds the largest of them.
    int32_t largestWidth = sheet.sheet_width, largestHeight = sheet.sheet_height;
    for (const std::string& section : FontSections(settings)) {
        const SheetOptions own = SettingsOfFont(settings, options, SystemPathToText(section)).sheet;
        wholeSheet = wholeSheet || !own.DefaultSize() || own.bmfont != BmfontFormat::None ||
                     own.EngineLayout() || own.chars_given;
        largestWidth = std::max(largestWidth, own.sheet_width);
        largestHeight = std::max(largestHeight, own.sheet_height);
    }
    if (!wholeSheet && (settings.output_width < sheet.sheet_width ||
                        settings.output_height < sheet.sheet_height)) {
        ReportRunNotice("settings.ini", "the window of " + std::to_string(settings.output_width) +
                                            " x " + std::to_string(settings.output_height) +
                                            " is smaller than the " +
                                            std::to_string(sheet.sheet_width) + " x " +
                                            std::to_string(sheet.sheet_height) +
                                            " sheet; tiles beyond it come out blank");
    }
    const int32_t width =
        wholeSheet ? std::max(settings.output_width, largestWidth) : settings.output_width;
    const int32_t height =
        wholeSheet ? std::max(settings.output_height, largestHeight) : settings.output_height;
    if (hooks.open_graphics && !hooks.open_graphics(width, height, 0, 60, 0)) {
        // Without a drawing surface every sheet would come out black and replace good ones,
        // so the run ends here, before anything is written. The line (or --set) that made
        // the window too large is named when there is one.
        const int32_t largest = static_cast<int32_t>(softdevice::kMaxSurfaceSize);
        const int32_t line =
            width > largest ? settings.output_width_line : settings.output_height_line;
        ReportRunProblem(settings.path, line,
                         "a drawing surface of " + std::to_string(width) + " x " +
                             std::to_string(height) + " cannot be opened (the largest is " +
                             std::to_string(largest) + " x " + std::to_string(largest) +
                             "); no sheets are made");
        PrintSummary(sheets, 0, start);
        return RunExitStatus();
    }
    if (options.fontFiles.empty()) fonts = FolderFonts(prefix, settings, options);
    fonts = WithoutNameCollisions(std::move(fonts));
    std::vector<PlannedSheet> planned;
    for (const SheetSource& font : fonts) {
        const RunSettings own = SettingsOfFont(settings, options, FileNameOf(font.fontPath));
        const std::string name = NameTemplate(own.sheet);
        for (int32_t i = 1; i <= own.size_count; ++i) {
            PlannedSheet sheet{font, own.Size(i), !name.empty(), own.sheet};
            // A named sheet's whole name stands in its output folder until it is split.
            if (sheet.named) sheet.source.outputFolder = ExpandName(name, font, sheet.size);
            planned.push_back(std::move(sheet));
        }
    }
    if (!NameSheets(planned, outputRoot)) return kUsageErrorStatus;
    // A headless run draws its sheets side by side (see sheet_workers.cpp); a window shows one
    // sheet at a time, and so does a back end that runs threads of its own, which a fork
    // would not copy. A sheet drawn beside others renders its glyphs on one thread, so that
    // the workers and their threads do not ask for more CPUs than the run may use.
    const int32_t jobs = options.jobs > 0        ? options.jobs
                         : settings.sheet.jobs > 0 ? settings.sheet.jobs
                                                   : UsableCpuCount();
    const auto sheetCount = static_cast<int64_t>(planned.size());
    const bool inWorkers = hooks.render_tile_sheet && hooks.sheets_in_workers &&
                           hooks.sheets_in_workers() && SingleThreaded();
    const auto workers = static_cast<int32_t>(inWorkers ? std::min<int64_t>(jobs, sheetCount) : 1);
    const int32_t glyphThreads = workers > 1 ? std::max(1, jobs / workers) : jobs;
    SheetQueue queue(workers);
    // An output folder that cannot be made is reported once, with the mkdir's reason, and its
    // sheets are not drawn: none of their files could be written.
    std::set<int32_t> unusableSizes;
    std::set<std::u16string> unusableFolders;
    for (PlannedSheet& sheet : planned) {
        const int32_t size = sheet.size;
        if (sheet.named) {
            const Text& folder = sheet.source.outputFolder;
            if (unusableFolders.count(folder.Units()) != 0) continue;
            errno = 0;
            if (PathType(folder) != 2 && !MakeFolder(folder, 1)) {
                unusableFolders.insert(folder.Units());
                const std::string reason = SystemReason(errno);
                queue.AddStep([folder, reason] {
                    ReportRunProblem(folder, "cannot be made" + reason + "; no sheets are written in it");
                });
                continue;
            }
        } else {
            if (unusableSizes.count(size) != 0) continue;
            const Text outFolder = outputRoot + "output_" + IntToText(size);
            errno = 0;
            if (PathType(outFolder) == 0 && !MakeFolder(outFolder, 0)) {
                unusableSizes.insert(size);
                const std::string reason = SystemReason(errno);
                queue.AddStep([outFolder, reason, size] {
                    ReportRunProblem(outFolder, "cannot be made" + reason + "; no sheets of size " +
                                                    std::to_string(size) + " are written");
                });
                continue;
            }
            sheet.source.outputFolder = outFolder + "/";
        }
        SheetOptions sheetOptions = sheet.options;
        sheetOptions.jobs = glyphThreads;
        queue.AddSheet(
            [&hooks, source = sheet.source, size, sheetOptions] {
                return !hooks.render_tile_sheet ||
                       RenderOneSheet(hooks, source, size, sheetOptions);
            },
            SheetCost(size, sheetOptions));
    }
    // Descriptors kern through HarfBuzz, which takes milliseconds to load with its libraries:
    // workers forked with it loaded find it there, instead of each loading it again. When it
    // cannot be loaded, each sheet says so as in a one-at-a-time run.
    std::shared_ptr<const HarfBuzzLibrary> harfbuzz;
    if (queue.Parallel() && std::any_of(planned.begin(), planned.end(), [](const PlannedSheet& p) {
            return p.options.bmfont != BmfontFormat::None;
        })) {
        std::string problem;
        harfbuzz = HarfBuzzLibrary::Open(problem);
    }
    sheets += queue.Finish();
    PrintSummary(sheets, static_cast<int32_t>(fonts.size()), start);
    return RunExitStatus();
}

void RunDriver(const RunHooks& hooks, const RunOptions& options) {
    std::exit(RunTileSheets(hooks, options));
}

}  // namespace glyphgrid
