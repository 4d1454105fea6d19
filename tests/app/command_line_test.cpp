/*
 * Unit tests of ParseCommandLine, UsageText, FlagUsage and EscapeControls, with no process
 * started. Table-driven cases put the program name in front of each argument list, parse it, and
 * compare the resulting CommandLine fields (action, folder, flags, error text, jobs, fonts, sizes,
 * output and settings lines). The key-table test walks every entry of SettingsKeyTable. It checks
 * that --help shows each entry's usage and help line, that the manual page lists it in a fixed
 * roff form with its key, and that parsing the option gives the key's settings line. Further tests
 * cover limits, repeated calls, and the escaping that keeps messages on one line.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "report/run_problems.h"
#include "settings/settings_keys.h"
#include "settings/sheet_options.h"
#include "text/escape.h"

namespace glyphgrid {

// Test names and messages show a key table entry by its key.
void PrintTo(const SettingsKeyEntry& entry, std::ostream* out) {
    *out << entry.key;
}

namespace {

using Action = CommandLine::Action;

// Expected parse result for one argument list. An empty error means a successful parse, and strict
// defaults to false so most rows can leave it out.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;  // after the program name
    Action action;
    std::string folder;
    bool noWindow;
    std::string error;
    bool strict = false;
};

// Lets googletest name a case by its name field in its output.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, ReadsTheArguments) {
    // ParseCommandLine expects the program name first, as in argv, so it is added before the
    // case's arguments.
    std::vector<std::string> args = {"glyphgrid"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.action, GetParam().action);
    EXPECT_EQ(line.folder, GetParam().folder);
    EXPECT_EQ(line.noWindow, GetParam().noWindow);
    EXPECT_EQ(line.error, GetParam().error);
    EXPECT_EQ(line.strict, GetParam().strict);
}

// Rules shown by the rows: options may follow the FOLDER, "--" makes the next argument a folder,
// long options may be shortened (--vers, --str), -h wins inside a cluster such as "-Vh", a cluster
// is read left to right up to its first unknown letter, and flags reject "=value". On a usage
// error the folder and noWindow come back empty and false even when given earlier, as in
// UnknownShortInACluster. Sizes must be whole numbers of 3 or more that fit 32 bits, for example
// 2147483648 is one past the largest. Jobs must be 1 to 64. A --set value with a line break is
// echoed inside single quotes with ' written as '\''.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"Nothing", {}, Action::Run, "", false, ""},
        ParseCase{"Folder", {"fonts dir"}, Action::Run, "fonts dir", false, ""},
        ParseCase{"NoWindowAfterFolder", {"f", "--no-window"}, Action::Run, "f", true, ""},
        ParseCase{"DashDashEndsOptions", {"--", "--help"}, Action::Run, "--help", false, ""},
        ParseCase{"Help", {"--help"}, Action::Help, "", false, ""},
        ParseCase{"ShortHelpInACluster", {"-Vh"}, Action::Help, "", false, ""},
        ParseCase{"AbbreviatedLongOption", {"--vers"}, Action::Version, "", false, ""},
        ParseCase{"Version", {"-V", "f"}, Action::Version, "f", false, ""},
        ParseCase{"UnknownShort", {"-q"}, Action::UsageError, "", false, "unknown option -q"},
        ParseCase{"UnknownShortInACluster",
                  {"--no-window", "-xV"},
                  Action::UsageError,
                  "",
                  false,
                  "unknown option -x"},
        ParseCase{"UnknownShortAfterAKnownOne",
                  {"-Vq"},
                  Action::UsageError,
                  "",
                  false,
                  "unknown option -q"},
        ParseCase{
            "UnknownLong", {"--quiet"}, Action::UsageError, "", false, "unknown option --quiet"},
        ParseCase{"ValueForAFlag",
                  {"--help=yes"},
                  Action::UsageError,
                  "",
                  false,
                  "unknown option --help=yes"},
        ParseCase{"TwoFolders",
                  {"a", "b"},
                  Action::UsageError,
                  "",
                  false,
                  "more than one FOLDER given (b)"},
        ParseCase{
            "EmptyFolder", {""}, Action::UsageError, "", false, "the FOLDER is an empty name"},
        ParseCase{"Strict", {"--strict"}, Action::Run, "", false, "", true},
        ParseCase{"StrictAbbreviatedWithFolder", {"f", "--str"}, Action::Run, "f", false, "", true},
        ParseCase{"StrictAndNoWindow",
                  {"--no-window", "--strict", "f"},
                  Action::Run,
                  "f",
                  true,
                  "",
                  true},
        ParseCase{"ValueForStrict",
                  {"--strict=1"},
                  Action::UsageError,
                  "",
                  false,
                  "unknown option --strict=1"},
        ParseCase{
            "NoShortStrict", {"-s"}, Action::UsageError, "", false, "option -s needs a value"},
        ParseCase{"LongOptionWithoutValue",
                  {"f", "--font"},
                  Action::UsageError,
                  "",
                  false,
                  "option --font needs a value"},
        ParseCase{"AbbreviatedOptionWithoutValue",
                  {"--outp"},
                  Action::UsageError,
                  "",
                  false,
                  "option --outp needs a value"},
        ParseCase{"ShortOptionWithoutValueInACluster",
                  {"-Vo"},
                  Action::UsageError,
                  "",
                  false,
                  "option -o needs a value"},
        ParseCase{"SizeWithUnit",
                  {"-s", "12px"},
                  Action::UsageError,
                  "",
                  false,
                  "--size '12px' is not a number of pixels"},
        ParseCase{"NegativeSize",
                  {"--size=-12"},
                  Action::UsageError,
                  "",
                  false,
                  "--size '-12' is not a number of pixels"},
        ParseCase{"EmptySize",
                  {"--size="},
                  Action::UsageError,
                  "",
                  false,
                  "--size '' is not a number of pixels"},
        ParseCase{"SizeTooSmall",
                  {"-s2"},
                  Action::UsageError,
                  "",
                  false,
                  "--size 2 is too small; sizes must be 3 or more"},
        ParseCase{"SizeBeyond32Bits",
                  {"-s", "2147483648"},
                  Action::UsageError,
                  "",
                  false,
                  "--size '2147483648' is too large"},
        ParseCase{"EmptyFontName",
                  {"--font="},
                  Action::UsageError,
                  "",
                  false,
                  "--font is given an empty name"},
        ParseCase{"EmptyOutputName",
                  {"-o", ""},
                  Action::UsageError,
                  "",
                  false,
                  "--output is given an empty name"},
        ParseCase{"SetWithoutEquals",
                  {"--set", "RENDER"},
                  Action::UsageError,
                  "",
                  false,
                  "--set 'RENDER' is not KEY=VALUE"},
        ParseCase{"SetWithoutKey",
                  {"--set", " =SDF"},
                  Action::UsageError,
                  "",
                  false,
                  "--set ' =SDF' is not KEY=VALUE"},
        ParseCase{"SetWithALineBreak",
                  {"--set", "SIZE=12\nSIZE=4'4"},
                  Action::UsageError,
                  "",
                  false,
                  "--set 'SIZE=12\nSIZE=4'\\''4' holds a line break"},
        ParseCase{"ByteOptionInACluster",
                  {"-\xffV"},
                  Action::UsageError,
                  "",
                  false,
                  "unknown option -\\xff"},
        ParseCase{
            "ControlByteOption", {"-\x1b"}, Action::UsageError, "", false, "unknown option -\\x1b"},
        ParseCase{"DashInACluster", {"-h-"}, Action::UsageError, "", false, "unknown option -"},
        ParseCase{"JobsNotANumber",
                  {"-j", "two"},
                  Action::UsageError,
                  "",
                  false,
                  "--jobs 'two' is not a number of jobs"},
        ParseCase{"JobsZero",
                  {"--jobs=0"},
                  Action::UsageError,
                  "",
                  false,
                  "--jobs 0 is out of range; it must be 1 to 64"},
        ParseCase{"JobsAboveTheMost",
                  {"-j65"},
                  Action::UsageError,
                  "",
                  false,
                  "--jobs 65 is out of range; it must be 1 to 64"},
        ParseCase{"JobsWithoutValue",
                  {"-j"},
                  Action::UsageError,
                  "",
                  false,
                  "option -j needs a value"}),
    [](const auto& info) { return std::string(info.param.name); });

// -j and --jobs take a count of 1 to 64; the last one given counts, and none leaves it to JOBS.
struct JobsCase {
    // Names the case in googletest output.
    const char* name;
    std::vector<std::string> args;
    // Expected parsed count; 0 means no -j or --jobs was given.
    int32_t jobs;
};

void PrintTo(const JobsCase& c, std::ostream* out) {
    *out << c.name;
}

class JobsOptionTest : public ::testing::TestWithParam<JobsCase> {};

// Checks only that the run parses and which count is kept, including the joined form -j8 and the
// last of several options.
TEST_P(JobsOptionTest, ReadsTheCount) {
    std::vector<std::string> args = {"glyphgrid"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CommandLine line = ParseCommandLine(args);
    // Prints the parser's error if a valid count was rejected.
    EXPECT_EQ(line.action, Action::Run) << line.error;
    EXPECT_EQ(line.jobs, GetParam().jobs);
}

INSTANTIATE_TEST_SUITE_P(Counts, JobsOptionTest,
                         ::testing::Values(JobsCase{"NotGiven", {"f"}, 0},
                                           JobsCase{"Short", {"-j", "2"}, 2},
                                           JobsCase{"ShortJoined", {"-j8", "f"}, 8},
                                           JobsCase{"Long", {"--jobs=64"}, 64},
                                           JobsCase{"LastCounts", {"-j3", "--jobs", "1"}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The options that stand in for parts of the folder, in every spelling, keep their order.
TEST(ParseCommandLineTest, ReadsFontsSizesOutputAndSettings) {
    // Shows the joined short form "-fc d.ttc", whose value is "c d.ttc" including the space.
    // "--set=SIZE=9" splits only at the first "=", after the option name.
    const CommandLine line = ParseCommandLine(
        {"glyphgrid", "-f",         "a.ttf",        "--font=b.otf", "-fc d.ttc",     "f",
         "-s",        "12",         "--size",       "48",           "-s9",           "--siz=12",
         "-o",        "first",      "--output=out", "--set",        "RENDER=SMOOTH", "--set=SIZE=9",
         "--set",     "CHARS=65-90"});
    EXPECT_EQ(line.action, Action::Run) << line.error;
    EXPECT_EQ(line.folder, "f");
    EXPECT_EQ(line.fonts, (std::vector<std::string>{"a.ttf", "b.otf", "c d.ttc"}));
    // Sizes keep every occurrence in order, so 12 appears twice.
    EXPECT_EQ(line.sizes, (std::vector<int32_t>{12, 48, 9, 12}));
    EXPECT_EQ(line.output, "out") << "the last --output counts";
    std::vector<std::string> lines, typed;
    for (const SettingsLine& setting : line.settings) {
        lines.push_back(setting.line);
        typed.push_back(setting.typed);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"RENDER=SMOOTH", "SIZE=9", "CHARS=65-90"}));
    // The typed form records how each setting was spelled on the command line, with the value in
    // single quotes, for use in messages.
    EXPECT_EQ(typed, (std::vector<std::string>{"--set 'RENDER=SMOOTH'", "--set 'SIZE=9'",
                                               "--set 'CHARS=65-90'"}));
}

TEST(ParseCommandLineTest, NinetyNineSizesAtMost) {
    std::vector<std::string> args = {"glyphgrid"};
    // Sizes 3 to 101 are all valid, so only their count, 99, is tested.
    for (int i = 0; i < 99; ++i) args.push_back("-s" + std::to_string(3 + i));
    const CommandLine most = ParseCommandLine(args);
    EXPECT_EQ(most.action, Action::Run) << most.error;
    EXPECT_EQ(most.sizes.size(), 99u);
    // The hundredth size is rejected by count even though 200 is itself a valid size.
    args.push_back("-s200");
    const CommandLine more = ParseCommandLine(args);
    EXPECT_EQ(more.action, Action::UsageError);
    EXPECT_EQ(more.error, "more than 99 sizes given with --size");
}

TEST(ParseCommandLineTest, CanBeCalledAgain) {
    // A failing parse followed by a valid one shows that no error or state is carried from one
    // call into the next.
    EXPECT_EQ(ParseCommandLine({"glyphgrid", "-q"}).action, Action::UsageError);
    EXPECT_EQ(ParseCommandLine({"glyphgrid", "f"}).folder, "f")
        << "the parser's state from an earlier call does not leak into the next";
}

// Every settings key the sheets read and every option is named in --help and the manual page.
TEST(UsageTextTest, NamesEveryKeyAndOption) {
    const std::string usage = UsageText();
    std::ifstream in(std::string(GLYPHGRID_SOURCE_DIR) + "/doc/glyphgrid.1");
    const std::string manual((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    ASSERT_FALSE(manual.empty());
    for (const char* key : kSheetOptionKeys) {
        EXPECT_NE(usage.find(key), std::string::npos) << key;
        EXPECT_NE(manual.find(key), std::string::npos) << key;
    }
    // These value spellings must appear in --help as written, including the "|"-separated choice
    // list.
    for (const char* value : {"GRID|FIT|PACK", "SDF", "BIN", "JSON", "AUTO"}) {
        EXPECT_NE(usage.find(value), std::string::npos) << value;
    }
    for (const char* option : {"strict", "font", "size", "output", "set"}) {
        EXPECT_NE(usage.find(std::string("--") + option), std::string::npos) << option;
        // The manual page is roff, where a literal hyphen is written "\-", so "--strict" appears
        // as "\-\-strict".
        EXPECT_NE(manual.find(std::string("\\-\\-") + option), std::string::npos) << option;
    }
    EXPECT_NE(usage.find("FONT FILES"), std::string::npos);
    EXPECT_NE(manual.find("FONT FILES"), std::string::npos);
}

// The options of the settings keys come from one table: --help and the manual page list each
// with its value's syntax and help line, and each option reads as its key's settings line.
class KeyTableTest : public ::testing::TestWithParam<SettingsKeyEntry> {};

TEST_P(KeyTableTest, HelpManualAndParsingFollowTheTable) {
    const SettingsKeyEntry& entry = GetParam();
    std::string usage = FlagUsage(entry);
    const std::string help = UsageText();
    // The option is searched at the start of a line indented by two spaces. Adding 3 for "\n  "
    // and the usage length gives the position right after the option text.
    const size_t at = help.find("\n  " + usage);
    ASSERT_NE(at, std::string::npos) << usage;
    // The help line is the rest of the option's line, or the next line when that is empty.
    const auto lineFrom = [&help](size_t start) {
        const std::string line = help.substr(start, help.find('\n', start) - start);
        const size_t first = line.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : line.substr(first);
    };
    const size_t rest = at + 3 + usage.size();
    const std::string sameLine = lineFrom(rest);
    // A long option text leaves no room on its line, so the help line then sits on the following
    // line.
    EXPECT_EQ(sameLine.empty() ? lineFrom(help.find('\n', rest) + 1) : sameLine, entry.help)
        << usage;

    std::ifstream in(std::string(GLYPHGRID_SOURCE_DIR) + "/doc/glyphgrid.1");
    const std::string manual((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    usage.erase(0, usage.find_first_not_of(' '));
    std::string escaped;
    for (const char c : usage) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    // Expected manual entry: .B "<option>" on one line, then the help text followed by the key in
    // parentheses and a full stop.
    EXPECT_NE(manual.find(".B \"" + escaped + "\"\n" + entry.help + " (" + entry.key + ").\n"),
              std::string::npos)
        << "the manual page lists " << usage << " with its help line and key";

    // Entries marked own are parsed by their own code rather than through this table, so only
    // their help and manual listing are checked.
    if (entry.own) return;
    // "Value 1" contains a space, which checks that the value reaches the settings line unchanged;
    // options that take no value use the entry's bare value instead.
    const std::string value = entry.value == FlagValue::None ? "" : "Value 1";
    const CommandLine line = ParseCommandLine(
        {"glyphgrid", std::string("--") + entry.flag + (value.empty() ? "" : "=" + value)});
    ASSERT_EQ(line.action, Action::Run) << line.error;
    ASSERT_EQ(line.settings.size(), 1u);
    EXPECT_EQ(line.settings[0].line,
              std::string(entry.key) + "=" + (value.empty() ? entry.bare : value));
    // A letter of 0 means the option has no short form.
    if (entry.letter != 0) {
        const CommandLine shortLine =
            ParseCommandLine({"glyphgrid", std::string("-") + entry.letter, value});
        ASSERT_EQ(shortLine.settings.size(), 1u) << shortLine.error;
        EXPECT_EQ(shortLine.settings[0].line, line.settings[0].line);
        EXPECT_EQ(shortLine.settings[0].typed,
                  std::string("-") + entry.letter + " '" + value + "'");
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTableTest,
                         ::testing::ValuesIn(SettingsKeyTable().begin(), SettingsKeyTable().end()),
                         [](const auto& info) {
                             // googletest names allow only letters, digits and underscores, so the
                             // hyphens in flag names are replaced.
                             std::string name = info.param.flag;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(ParseCommandLineTest, EngineWindowAndSettingsFileOptions) {
    const CommandLine line = ParseCommandLine(
        {"glyphgrid", "-e", "--window", "--settings", "game.ini", "--layout", "fit"});
    ASSERT_EQ(line.action, Action::Run) << line.error;
    EXPECT_TRUE(line.window);
    EXPECT_EQ(line.settingsFile, "game.ini");
    ASSERT_EQ(line.settings.size(), 2u);
    EXPECT_EQ(line.settings[0].line, "MODE=ENGINE");
    EXPECT_EQ(line.settings[0].typed, "-e");
    // The typed form keeps the value as given, lower case "fit".
    EXPECT_EQ(line.settings[1].typed, "--layout 'fit'");
    // A settings file and --no-settings contradict each other, so together they are a usage error.
    const CommandLine both = ParseCommandLine({"glyphgrid", "--settings=a", "--no-settings"});
    EXPECT_EQ(both.action, Action::UsageError);
    EXPECT_EQ(ParseCommandLine({"glyphgrid", "--engine=1"}).error, "unknown option --engine=1");
}

TEST(EscapeControlsTest, KeepsEveryMessageOnOneLine) {
    // C0 controls and DEL are written as C escapes or \xNN.
    EXPECT_EQ(EscapeControls("a\nb\tc\rd\x1b\x7f"), "a\\nb\\tc\\rd\\x1b\\x7f");
    // C1 controls in their two-byte UTF-8 form are written as one \xNN of the code point, not of
    // the bytes.
    EXPECT_EQ(EscapeControls("\xC2\x85 \xC2\x9F"), "\\x85 \\x9f") << "C1 controls in UTF-8";
    EXPECT_EQ(EscapeControls("a\u202Eb\u2066c\u2069d\u200Ee\u200Ff\u061Cg\u202Ah"),
              "a\\u202eb\\u2066c\\u2069d\\u200ee\\u200ff\\u061cg\\u202ah")
        << "bidirectional controls";
    EXPECT_EQ(EscapeControls("\u2010\u2065\u202F\u061B"), "\u2010\u2065\u202F\u061B")
        << "their neighbours are kept";
    // Letters outside ASCII, the no-break space and an invalid byte such as \xFF are kept as they
    // are; only the control characters above are escaped.
    EXPECT_EQ(EscapeControls("S\xC3\xA4ns \xC2\xA0 raw\xFF"), "S\xC3\xA4ns \xC2\xA0 raw\xFF")
        << "other characters and bytes are kept as they are";
}

}  // namespace
}  // namespace glyphgrid
