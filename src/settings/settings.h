// The run settings and the settings file "settings.ini": window size and the pixel sizes at
// which every font is rendered, read from key=value lines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "settings/sheet_options.h"
#include "text/text.h"

namespace glyphgrid {

/// Slots of the size list: slot 0 is never used, so 99 sizes fit.
constexpr int32_t kSizeListSlots = 100;

/// A settings line given on the command line, and the option as typed that gave it
/// ("--set 'PADDING=2'", "--padding 2"), which names it in messages.
struct SettingsLine {
    std::string line;
    std::string typed;
    SettingsLine(std::string keyValue, std::string option);
    /// A --set line: named "--set '<line>'".
    SettingsLine(std::string keyValue);  // NOLINT(google-explicit-constructor)
    SettingsLine(const char* keyValue) : SettingsLine(std::string(keyValue)) {}  // NOLINT
};

struct SettingsSource;

/// What the settings file gives the run.
struct RunSettings {
    int32_t output_width = 1024;                      ///< window width, at least 32
    int32_t output_height = 512;                      ///< window height, at least 32
    std::array<int32_t, kSizeListSlots> size_list{};  ///< sizes in slots 1 to size_count
    int32_t size_count = 0;                           ///< number of sizes, 1 to 99 after reading
    SheetOptions sheet;                               ///< the opt-in sheet options
    /// FONT FILES: the endings of the fonts folder's entries that are read as fonts, of
    /// ".ttf", ".otf" and ".ttc", in that order.
    std::vector<std::string> font_endings = {".ttf"};
    /// The problems of the command line's settings lines, each where (the option as typed) and
    /// what: held rather than written, as each is a usage error of the run.
    std::vector<std::pair<std::string, std::string>> line_errors;
    /// The lines to read again for a font, when the file has font sections ("[Title.ttf]",
    /// "[*.otf]"); null when it has none.
    std::shared_ptr<const SettingsSource> source;
    /// The settings file read, and the lines that last set the window's width and height (0:
    /// the default), so that a problem with the window names the line or --set that gave it.
    Text path;
    int32_t output_width_line = 0;
    int32_t output_height_line = 0;

    /// The i-th size, 1-based.
    int32_t Size(int32_t i) const { return size_list[static_cast<size_t>(i)]; }
};

class TStream;

/// The largest settings file that is read; a larger one gives the defaults.
constexpr uint64_t kSettingsFileLimit = 1024 * 1024;

/// Reads "settings.ini" from the working folder. A file that cannot be opened, is not a
/// regular file, is larger than kSettingsFileLimit or is saved as UTF-16 reads as an empty
/// one, with one notice on standard error.
RunSettings ReadSettingsFile();
/// Reads the settings from the file at path, as ReadSettingsFile does, then the KEY=VALUE
/// lines given with --set, each of whose notices names the option ("--set 'KEY=VALUE'"). When
/// the file is optional (the fonts came from the command line), its absence is no notice.
RunSettings ReadSettingsFile(const Text& path, const std::vector<SettingsLine>& setLines = {},
                             bool optional = false);
/// The settings file's content as a stream to read lines from: a leading UTF-8 byte-order
/// mark is skipped; a UTF-16 file gives one notice naming path and null.
std::shared_ptr<TStream> SettingsStreamFromBytes(std::vector<uint8_t> bytes, const Text& path);
/// Reads the settings from a stream of key=value lines (a null stream gives the defaults),
/// then the --set lines.
RunSettings ReadSettingsStream(const std::shared_ptr<TStream>& stream, const Text& path,
                               const std::vector<SettingsLine>& setLines = {});

/// The settings of one font, by its file's name: the file's lines above and between its font
/// sections, then those of each section whose name (or * pattern) matches the name, in file
/// order (a section's SIZE lines replace the sizes), then the command line's lines. The
/// settings themselves when the file has no font sections. Warnings are given again; the
/// caller holds them.
RunSettings ReadSettingsForFont(const RunSettings& settings, const Text& fileName);
/// The names of the settings file's font sections, in file order.
std::vector<std::string> FontSections(const RunSettings& settings);

/// The field-th field of the trimmed text cut at separator (1-based; field 2 is the whole
/// rest); with spaceMode 1 a space ends a field as well. "-+-" when there are too few
/// separators.
Text SplitField(const Text& text, const Text& separator, int32_t field, int32_t spaceMode);

}  // namespace glyphgrid
