#include "app/command_line.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include <getopt.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "report/run_problems.h"
#include "settings/settings_keys.h"
#include "settings/sheet_options.h"
#include "text/escape.h"

#ifndef GLYPHGRID_VERSION
#define GLYPHGRID_VERSION "unknown"
#endif

namespace glyphgrid {

namespace {

constexpr int kNoWindowOption = 256;
constexpr int kStrictOption = 257;
constexpr int kSetOption = 258;
constexpr int kWindowOption = 259;
constexpr int kSettingsOption = 260;
constexpr int kNoSettingsOption = 261;
// The options of the settings keys' table are numbered from here, by their place in it.
constexpr int kFirstKeyOption = 1000;
constexpr int kFallbackOption = 262;

// The options the command line reads itself; the settings keys' options follow them.
const option kOwnOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"no-window", no_argument, nullptr, kNoWindowOption},
    {"window", no_argument, nullptr, kWindowOption},
    {"strict", no_argument, nullptr, kStrictOption},
    {"engine", no_argument, nullptr, 'e'},
    {"font", required_argument, nullptr, 'f'},
    {"size", required_argument, nullptr, 's'},
    {"output", required_argument, nullptr, 'o'},
    {"set", required_argument, nullptr, kSetOption},
    {"settings", required_argument, nullptr, kSettingsOption},
    {"no-settings", no_argument, nullptr, kNoSettingsOption},
    {"fallback", required_argument, nullptr, kFallbackOption},
    {"jobs", required_argument, nullptr, 'j'},
};

// Every long option: the command line's own, then one per settings key of the table that the
// command line does not read itself, ended by the null entry getopt_long looks for.
std::vector<option> LongOptions() {
    std::vector<option> options(std::begin(kOwnOptions), std::end(kOwnOptions));
    const std::span<const SettingsKeyEntry> table = SettingsKeyTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const SettingsKeyEntry& entry = table[i];
        if (entry.own) continue;
        const int has = entry.value == FlagValue::Required   ? required_argument
                        : entry.value == FlagValue::Optional ? optional_argument
                                                             : no_argument;
        options.push_back(
            {entry.flag, has, nullptr,
             entry.letter != 0 ? entry.letter : kFirstKeyOption + static_cast<int>(i)});
    }
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

// The short options: the command line's own and the settings keys' letters.
std::string ShortOptions() {
    std::string letters = ":hVf:s:o:j:e";
    for (const SettingsKeyEntry& entry : SettingsKeyTable()) {
        if (entry.letter == 0 || entry.own) continue;
        letters += entry.letter;
        if (entry.value == FlagValue::Required) letters += ':';
        if (entry.value == FlagValue::Optional) letters += "::";
    }
    return letters;
}

// The table entry of an option getopt_long returned, or null for one of the command line's own.
const SettingsKeyEntry* KeyOption(int c) {
    const std::span<const SettingsKeyEntry> table = SettingsKeyTable();
    if (c >= kFirstKeyOption && c < kFirstKeyOption + static_cast<int>(table.size())) {
        return &table[static_cast<size_t>(c - kFirstKeyOption)];
    }
    for (const SettingsKeyEntry& entry : table) {
        if (entry.letter != 0 && entry.letter == c && !entry.own) return &entry;
    }
    return nullptr;
}

// An option with its value as the user typed it: "--layout=pack" or "-npage" as one argument,
// "--layout pack" when the value was the next argument, "--preview" without one.
std::string TypedOption(char** argv, int optind, const char* value) {
    const std::string last = argv[optind - 1];
    if (value == nullptr || value != argv[optind - 1]) return last;
    return std::string(argv[optind - 2]) + " " + ShellQuoted(value);
}

// The most sizes a run makes, as in settings.ini.
constexpr size_t kMostSizes = 99;

// An unknown short option as typed: "-" and its byte (or "-" alone for a "-" in a cluster), a byte
// that cannot stand alone in UTF-8 escaped as the other names of messages are ("-\xff"), so that a
// stray byte never shows as some other option.
std::string ShortOptionName(int optionByte) {
    const auto byte = static_cast<unsigned char>(optionByte);
    if (byte == '-') return "-";  // "-h-": the option typed is "-", not "--"
    if (byte < 0x80 && byte >= 0x20 && byte != 0x7F)
        return std::string("-") + static_cast<char>(byte);
    static const char kHex[] = "0123456789abcdef";
    return std::string("-\\x") + kHex[byte >> 4] + kHex[byte & 15];
}

// A --size value: decimal digits alone, 3 or more, within 32 bits; the reason otherwise.
std::string ReadSize(const std::string& value, int32_t& size) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
        return "--size " + ShellQuoted(value) + " is not a number of pixels";
    }
    int64_t n = 0;
    for (const char c : value) {
        n = n * 10 + (c - '0');
        if (n > INT32_MAX) return "--size " + ShellQuoted(value) + " is too large";
    }
    if (n < 3) return "--size " + value + " is too small; sizes must be 3 or more";
    size = static_cast<int32_t>(n);
    return std::string();
}

// A --jobs value: decimal digits alone, from 1 to kMostJobs; the reason otherwise.
std::string ReadJobs(const std::string& value, int32_t& jobs) {
    if (value.empty() || value.size() > 9 ||
        value.find_first_not_of("0123456789") != std::string::npos) {
        return "--jobs " + ShellQuoted(value) + " is not a number of jobs";
    }
    const int32_t n = std::stoi(value);
    if (n < 1 || n > kMostJobs) {
        return "--jobs " + value + " is out of range; it must be 1 to " +
               std::to_string(kMostJobs);
    }
    jobs = n;
    return std::string();
}

CommandLine UsageError(std::string what) {
    CommandLine line;
    line.action = CommandLine::Action::UsageError;
    line.error = std::move(what);
    return line;
}

void* FreeTypeAlloc(FT_Memory, long size) {
    return std::malloc(static_cast<size_t>(size));
}

void FreeTypeFree(FT_Memory, void* block) {
    std::free(block);
}

void* FreeTypeRealloc(FT_Memory, long, long size, void* block) {
    return std::realloc(block, static_cast<size_t>(size));
}

// The FreeType version of the library the process loaded, which can be newer than the
// headers it was built with. A library without modules says it: starting the font drivers,
// renderers and their caches only to ask would cost --version more than all the rest.
std::string FreeTypeVersion() {
    FT_MemoryRec_ memory{nullptr, FreeTypeAlloc, FreeTypeFree, FreeTypeRealloc};
    FT_Library library = nullptr;
    if (FT_New_Library(&memory, &library) != 0) return "unavailable";
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    FT_Done_Library(library);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    // getopt_long wants mutable C strings and may reorder them; it gets copies.
    std::vector<std::string> copies = args;
    if (copies.empty()) copies.emplace_back("glyphgrid");
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    CommandLine line;
    opterr = 0;  // the errors are reported by the caller, in one line
    optind = 0;  // start afresh (glibc), whatever an earlier call left behind
    bool help = false;
    bool version = false;
    const std::vector<option> longOptions = LongOptions();
    const std::string shortOptions = ShortOptions();
    for (;;) {
        const int c =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (c == -1) break;
        if (const SettingsKeyEntry* entry = KeyOption(c)) {
            // A settings key's option is its settings line, read where --set lines are.
            const std::string value = optarg != nullptr ? optarg : entry->bare;
            if (value.find_first_of("\r\n") != std::string::npos) {
                return UsageError(TypedOption(argv.data(), optind, optarg) + " holds a line break");
            }
            line.settings.emplace_back(std::string(entry->key) + "=" + value,
                                       TypedOption(argv.data(), optind, optarg));
            continue;
        }
        switch (c) {
            case 'h':
                help = true;
                break;
            case 'V':
                version = true;
                break;
            case kNoWindowOption:
                line.noWindow = true;
                break;
            case kStrictOption:
                line.strict = true;
                break;
            case kWindowOption:
                line.window = true;
                break;
            case 'e':
                line.settings.emplace_back("MODE=ENGINE",
                                           TypedOption(argv.data(), optind, nullptr));
                break;
            case kSettingsOption:
                if (*optarg == '\0') return UsageError("--settings is given an empty name");
                line.settingsFile = optarg;
                break;
            case kNoSettingsOption:
                line.noSettings = true;
                break;
            case 'f':
                if (*optarg == '\0') return UsageError("--font is given an empty name");
                line.fonts.emplace_back(optarg);
                break;
            case 's': {
                int32_t size = 0;
                const std::string problem = ReadSize(optarg, size);
                if (!problem.empty()) return UsageError(problem);
                if (line.sizes.size() == kMostSizes) {
                    return UsageError("more than 99 sizes given with --size");
                }
                line.sizes.push_back(size);
                break;
            }
            case 'j': {
                const std::string problem = ReadJobs(optarg, line.jobs);
                if (!problem.empty()) return UsageError(problem);
                break;
            }
            case 'o':
                if (*optarg == '\0') return UsageError("--output is given an empty name");
                line.output = optarg;
                break;
            case kSetOption: {
                const std::string setting = optarg;
                const size_t equals = setting.find('=');
                if (equals == std::string::npos || setting.find_first_not_of(" \t") >= equals) {
                    return UsageError("--set " + ShellQuoted(setting) + " is not KEY=VALUE");
                }
                // A settings line ends at a line break; one inside would be read as two lines.
                if (setting.find_first_of("\r\n") != std::string::npos) {
                    return UsageError("--set " + ShellQuoted(setting) + " holds a line break");
                }
                line.settings.emplace_back(setting);
                break;
            }
            case kFallbackOption:
                if (*optarg == '\0') return UsageError("--fallback is given an empty name");
                line.fallbacks.emplace_back(optarg);
                break;
            case ':': {
                // A value is missing after the last argument: the option is that argument
                // (a long one, maybe abbreviated) or the last letter of a short one.
                const std::string typed = argv[static_cast<size_t>(optind - 1)];
                return UsageError("option " +
                                  (typed.starts_with("--") ? typed : ShortOptionName(optopt)) +
                                  " needs a value");
            }
            default: {
                // optopt names an unknown short option, also one inside a cluster such as
                // "-xV" (where optind has not moved on yet, so the argument cannot be named),
                // as typed: "-h-" has the unknown option "-". A long option that is unknown
                // (optopt 0) or given a value it does not take (optopt its own value: 'h',
                // 'V' or one above a byte) is shown as the whole argument.
                if (optopt != 0 && optopt != 'h' && optopt != 'V' && optopt != 'e' &&
                    optopt < 256) {
                    return UsageError("unknown option " + ShortOptionName(optopt));
                }
                return UsageError("unknown option " +
                                  std::string(argv[static_cast<size_t>(optind - 1)]));
            }
        }
    }
    const int rest = argc - optind;
    if (rest > 1) {
        return UsageError("more than one FOLDER given (" + std::string(argv[optind + 1]) + ")");
    }
    if (rest == 1) {
        line.folder = argv[static_cast<size_t>(optind)];
        if (line.folder.empty()) return UsageError("the FOLDER is an empty name");
    }
    if (line.noSettings && !line.settingsFile.empty()) {
        return UsageError("--settings and --no-settings are given together");
    }
    if (help)
        line.action = CommandLine::Action::Help;
    else if (version)
        line.action = CommandLine::Action::Version;
    return line;
}

std::string UsageText() {
    return std::string(R"(Usage: glyphgrid [OPTION]... [FOLDER]
Turns every TrueType font of FOLDER/fonts into bitmap-font tile sheets: for each font and
each pixel size of FOLDER/settings.ini it draws the characters 32 to 255 in white on black
on a 1024 x 512 grid and writes two PNG images and a text describing the tiles.
Without FOLDER, the folder that holds the executable is used, or the current folder
when that one holds neither fonts/ nor settings.ini (an installed tool).

Folder layout:
  FOLDER/settings.ini       the settings (optional), KEY=value lines
  FOLDER/fonts/             the fonts: every entry whose name ends in ".ttf" (and
                            ".otf", ".ttc" with FONT FILES), taken in name order
  FOLDER/output_<size>/     made by the run: <font>_White.png, <font>_Aliased.png,
                            "<font> - Settings.txt"

Settings keys (case does not matter; lines starting with ; # or [ are comments, but
a line [<font file name>] or [*.otf] starts a section of keys for those fonts only):
  WIDTH, OUTPUT WIDTH, WIDE, OUTPUT WIDE      window width (default 1024, at least 32)
  HEIGHT, OUTPUT HEIGHT, HIGH, OUTPUT HIGH    window height (default 512, at least 32)
  SIZE, SIZES, ADD SIZE, INCLUDE SIZE         adds one pixel size per line (above 2;
                                              16 when none is given; at most 99)
  FONT FILES=ttf,otf,ttc  the kinds of font file read from fonts/ (default ttf);
                          each face of a .ttc collection is a font <name>_<face>
  BMFONT=TEXT|XML|BIN|JSON|1|0  also writes a BMFont descriptor <base>.fnt
                          (<base>.json for JSON)
  CODEPAGE=<name>         the code page of the tiles (an iconv name of a one-byte
                          code page; a number N means CPN)
  RENDER=THRESHOLD|MONO|SMOOTH|SDF|MSDF|MTSDF   how glyph coverage becomes
                          sheet pixels (SDF: a signed distance field; MSDF: a
                          multi-channel one in RGB; MTSDF: MSDF with the true
                          distance in alpha; each needs FIT or PACK)
  SDF SPREAD=n            distance at which the field saturates, 2 to 32 (8);
                          the field's range is twice this
  SHEET WIDTH, SHEET HEIGHT      the sheet size, 32 to 8192
  LAYOUT=GRID|FIT|PACK    GRID: the classic tile grid (default); FIT: equal
                          cells that hold every glyph's ink; PACK: each glyph's
                          box packed; FIT and PACK write pages and a .fnt
  CHARS=<list>            characters instead of the codes 32 to 255: code points
                          and ranges a-b, decimal, 0x or U+ hex, comma separated;
                          several lines add up
  CHARS FILE=<path>       adds every character of a UTF-8 text file
  JOBS=n|AUTO             sheets drawn at once by a run without a window, and
                          threads per SDF sheet (AUTO: one per usable CPU)
  STRICT=1|0              dropped, cut or missing characters fail the run
  PREVIEW=1|0|<text>      also writes <base>_Preview.png showing the text (1: a
                          sample of the characters)
  MODE=CLASSIC|ENGINE     ENGINE: what -e does (see below)
  NAME=<template>         the outputs' names under the output folder, of {font},
                          {size} and {face}; "/" makes folders (engine mode:
                          {font}_{size}; classic: output_{size}/{font})
  PAGE NAMES=ALIGNED|INDEX|NONE   pages <name>_00.png, <name>_0.png or <name>.png
                          (one page only); engine mode: ALIGNED
  For FIT and PACK only:
  PAGES=n                 the most pages to use (default: no limit)
  SHEET SIZE=AUTO         the smallest power-of-two page that holds them all
  SHEET SIZE=CROP         pages cut to the used pixels (also AUTO,CROP)
  PADDING=n|up,right,down,left   blank pixels around each glyph, 0 to 64
  SPACING=n|h,v           blank pixels between boxes, 0 to 64
  HINTING=DEFAULT|NONE|LIGHT|FULL|AUTO   FreeType's hinting of the outlines
  FALLBACK=<font file>    a font for the characters the font lacks (in fonts/,
                          or a path from /); several lines make a chain
  COLOR=r,g,b[,a]         the glyphs' colour (decimal or #rrggbb[aa]; white)
  BACKGROUND=r,g,b,a      the pages' background (transparent)
  OUTLINE=w               an outline of w pixels (0.5 to 32) by FreeType's stroker
  OUTLINE COLOR=r,g,b[,a] its colour (opaque black)
  SHADOW=dx,dy[,blur]     a shadow moved by dx,dy (-64 to 64), box-blurred (0 to 16)
  SHADOW COLOR=r,g,b[,a]  its colour (black at alpha 160)

Options:
  -f, --font=FILE       a font file (.ttf, .otf, .ttc, any path) to use instead of
                        the fonts folder; may be given again for more fonts;
                        without FOLDER the current folder is worked in
  -o, --output=DIR      the output_<size> folders go under DIR (made when missing)
  -e, --engine          as MODE=ENGINE: packed, smooth pages up to 2048 x 2048, a
                        text descriptor, outputs named <font>_<size>.fnt and
                        <font>_<size>_0.png right in the output folder, no
                        aliased pages, no settings text and no window
      --window          open the window in engine mode too
      --set=KEY=VALUE   a settings line read after settings.ini; may be given again
      --settings=FILE   read FILE instead of FOLDER/settings.ini
      --no-settings     read no settings file
  -h, --help            show this help and exit
  -V, --version         show the version and the library versions in use, and exit
      --no-window       never open a window, even when a display is available
  Each settings key's option is the same as --set KEY=VALUE; a key or value given on
  the command line that cannot be used ends the run before anything is written:
)" + SettingsFlagsHelp() +
                       R"(
Environment:
  DISPLAY, WAYLAND_DISPLAY   a display to show the sheets on while they are made
  GLYPHGRID_BACKEND          d3d9 (default), d3d7 or gl: the drawing back end

Exit status:
  0    every sheet was made with its font and every output was written
  1    a font could not be loaded, an output could not be written, the fonts folder
       could not be read, two fonts have one name, or the drawing surface could not
       be opened (then nothing is written); with --strict or STRICT=1 also when
       characters were dropped, cut or missing
  2    the command line cannot be used (unknown option, FOLDER not a folder, a size
       that is not a number, a font file that cannot be read, an output folder that
       cannot be made, a setting of the command line that cannot be used, two
       sheets of one name, or with --strict or STRICT=1 a settings warning)
  255  an uncaught error ended the run
)");
}

std::string VersionText() {
    return std::string("glyphgrid ") + GLYPHGRID_VERSION + "\n" + "FreeType " + FreeTypeVersion() +
           "\n" + "libpng " + png_get_libpng_ver(nullptr) + "\n" + "zlib " + zlibVersion() + "\n";
}

}  // namespace glyphgrid
