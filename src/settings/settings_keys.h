// The one table of the settings keys that the command line offers as options: each key's name,
// its option, the syntax of its value and its help line. The command line's options, its
// --help text and the manual page's list of them are made from (or checked against) this
// table, so a key added here is an option everywhere at once.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace glyphgrid {

/// Whether a key's option takes a value.
enum class FlagValue { Required, Optional, None };

struct SettingsKeyEntry {
    const char* key;     ///< the settings key, upper case, one space between words
    const char* flag;    ///< the long option without its "--"
    char letter;         ///< the short option, 0 for none
    FlagValue value;     ///< whether the option takes a value
    const char* syntax;  ///< the value's syntax as help shows it; empty without a value
    const char* help;    ///< one help line, at most 48 characters
    /// The value an Optional or None option stands for when given without one.
    const char* bare = "1";
    /// True when the command line reads the option itself rather than as a settings line:
    /// --size replaces the settings file's sizes, --strict also holds settings.ini to account.
    bool own = false;
};

/// Every entry, in the order --help lists them.
std::span<const SettingsKeyEntry> SettingsKeyTable();

/// The entry of a key (upper case), or null.
const SettingsKeyEntry* FindSettingsKeyEntry(std::string_view key);

/// The option as --help shows it: "-n, --name=TEMPLATE", "    --preview[=TEXT]", "--strict".
std::string FlagUsage(const SettingsKeyEntry& entry);

/// The --help lines of every option in the table, each "  <usage>  <help>" with the help lines
/// in one column.
std::string SettingsFlagsHelp();

/// The number of single-character edits (insertions, deletions, substitutions) between two
/// texts.
size_t EditDistance(std::string_view a, std::string_view b);

}  // namespace glyphgrid
