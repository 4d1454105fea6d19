#include "app/command_line.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <getopt.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/run_problems.h"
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

const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"no-window", no_argument, nullptr, kNoWindowOption},
    {"strict", no_argument, nullptr, kStrictOption},
    {"font", required_argument, nullptr, 'f'},
    {"size", required_argument, nullptr, 's'},
    {"output", required_argument, nullptr, 'o'},
    {"set", required_argument, nullptr, kSetOption},
    {"jobs", required_argument, nullptr, 'j'},
    {nullptr, 0, nullptr, 0},
};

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

// The FreeType version of the library the process loaded, which can be newer than the
// headers it was built with.
std::string FreeTypeVersion() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return "unavailable";
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    FT_Done_FreeType(library);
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
    for (;;) {
        const int c = getopt_long(argc, argv.data(), ":hVf:s:o:j:", kLongOptions, nullptr);
        if (c == -1) break;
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
                line.settings.push_back(setting);
                break;
            }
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
                if (optopt != 0 && optopt != 'h' && optopt != 'V' && optopt < 256) {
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
    if (help)
        line.action = CommandLine::Action::Help;
    else if (version)
        line.action = CommandLine::Action::Version;
    return line;
}

std::string UsageText() {
    return R"(Usage: glyphgrid [OPTION]... [FOLDER]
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

Settings keys (case does not matter; lines starting with ; # or [ are comments):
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
  RENDER=THRESHOLD|MONO|SMOOTH|SDF   how glyph coverage becomes sheet pixels
                          (SDF: a signed distance field; needs FIT or PACK)
  SDF SPREAD=n            distance at which the field saturates, 2 to 32 (8)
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
  For FIT and PACK only:
  PAGES=n                 the most pages to use (default: no limit)
  SHEET SIZE=AUTO         the smallest power-of-two page that holds them all
  PADDING=n|up,right,down,left   blank pixels around each glyph, 0 to 64
  SPACING=n|h,v           blank pixels between boxes, 0 to 64

Options:
  -f, --font=FILE       a font file (.ttf, .otf, .ttc, any path) to use instead of
                        the fonts folder; may be given again for more fonts;
                        without FOLDER the current folder is worked in
  -s, --size=N          a pixel size (3 or more) to make instead of the settings
                        file's sizes; may be given again for more sizes
  -o, --output=DIR      the output_<size> folders go under DIR (made when missing)
      --set=KEY=VALUE   a settings line read after settings.ini; may be given again
  -j, --jobs=N          draw up to N sheets at once (1 to 64), as JOBS=N; the
                        files and messages are those of one sheet at a time
  -h, --help            show this help and exit
  -V, --version         show the version and the library versions in use, and exit
      --no-window       never open a window, even when a display is available
      --strict          as STRICT=1: dropped, cut or missing characters fail the run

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
       cannot be made)
  255  an uncaught error ended the run
)";
}

std::string VersionText() {
    return std::string("glyphgrid ") + GLYPHGRID_VERSION + "\n" + "FreeType " + FreeTypeVersion() +
           "\n" + "libpng " + png_get_libpng_ver(nullptr) + "\n" + "zlib " + zlibVersion() + "\n";
}

}  // namespace glyphgrid
