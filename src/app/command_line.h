// The command line: an optional FOLDER to work in, the options --help, --version,
// --no-window and --strict, and the options that stand in for the folder's parts (--font,
// --size, --output, --set), read with getopt_long.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace glyphgrid {

/// The exit status of a command line that cannot be used (unknown option, extra argument, a
/// FOLDER that is not a folder); nothing is written then.
constexpr int kUsageErrorStatus = 2;

/// What the command line asks for.
struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    /// The folder to work in as given (relative to the working folder); empty for the
    /// executable's folder.
    std::string folder;
    /// Never open a window, even under a display.
    bool noWindow = false;
    /// --window: open one under a display in engine mode too.
    bool window = false;
    /// --settings: the settings file to read instead of FOLDER/settings.ini, as given.
    std::string settingsFile;
    /// --no-settings: read no settings file at all.
    bool noSettings = false;
    /// Characters dropped, cut or missing from a sheet make the run fail, as STRICT=1 does.
    bool strict = false;
    /// --font: font files to read instead of the fonts folder's, in the order given, as given
    /// (relative to the working folder the tool was started in).
    std::vector<std::string> fonts;
    /// --size: pixel sizes to make instead of the settings file's, in the order given.
    std::vector<int32_t> sizes;
    /// --output: the folder the output_<size> folders go under, as given; empty for the
    /// working folder.
    std::string output;
    /// --set and the options of the settings keys (--engine, --layout, ...): KEY=VALUE settings
    /// lines read after settings.ini, in the order given, each with the option as typed.
    std::vector<SettingsLine> settings;
    /// --fallback: fallback font files after those of settings.ini, in the order given, as given
    /// (relative to the working folder the tool was started in).
    std::vector<std::string> fallbacks;
    /// -j/--jobs: how many sheets are drawn at once (and threads per distance-field sheet);
    /// 0 when not given, which leaves it to JOBS or to the number of CPUs.
    int32_t jobs = 0;
    /// For a usage error: what was wrong, one line without the program name.
    std::string error;
};

/// Reads the arguments (argv[0] is the program name). Never prints anything.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

/// The text of --help: what the tool does, its folder layout, the settings keys, the options
/// and the exit statuses.
std::string UsageText();
/// The text of --version: the tool's version and the versions of FreeType, libpng and zlib
/// the process runs with.
std::string VersionText();

}  // namespace glyphgrid
