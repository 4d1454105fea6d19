/*
 * Checks the command-line parser, the usage text and the escaping of control characters in
 * messages. A table of argument lists drives one parameterized test. Each list gets the program
 * name put in front and is parsed, and all five fields of the result are compared with the case.
 * Further tests check that a second parse does not share state with the first, that both the usage
 * text and the manual page name every sheet settings key, and that EscapeControls keeps a message
 * on one line.
 */
#include "generator/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generator/run_problems.h"
#include "generator/sheet_options.h"

namespace glyphgrid {
namespace {

using Action = CommandLine::Action;

// One row of the parser table; the fields after args are the expected parse result, and name
// doubles as the gtest case name.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;  // after the program name
    Action action;
    std::string folder;
    bool noWindow;
    std::string error;
    // Defaults to false, so only the rows that list a seventh value expect strict mode.
    bool strict = false;
};

// gtest uses this to print a failing parameter, so a failure shows the case name instead of the
// raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, ReadsTheArguments) {
    // The parser takes a full argv with the program name first, so the table rows hold only the
    // arguments after it.
    std::vector<std::string> args = {"glyphgrid"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.action, GetParam().action);
    EXPECT_EQ(line.folder, GetParam().folder);
    EXPECT_EQ(line.noWindow, GetParam().noWindow);
    EXPECT_EQ(line.error, GetParam().error);
    EXPECT_EQ(line.strict, GetParam().strict);
}

// The rows pin down these rules: "--" makes the next word the folder; short options cluster; long
// options may be abbreviated; flags reject "=value". An error reports only the first unknown
// letter and leaves folder empty. The lambda names each case after ParseCase::name, so names must
// stay unique and valid identifiers.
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
        ParseCase{"NoShortStrict", {"-s"}, Action::UsageError, "", false, "unknown option -s"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first call fails on -q, and the second must still yield a clean result with the folder set.
TEST(ParseCommandLineTest, CanBeCalledAgain) {
    EXPECT_EQ(ParseCommandLine({"glyphgrid", "-q"}).action, Action::UsageError);
    EXPECT_EQ(ParseCommandLine({"glyphgrid", "f"}).folder, "f")
        << "the parser's state from an earlier call does not leak into the next";
}

// Every settings key the sheets read and every option is named in --help and the manual page.
TEST(UsageTextTest, NamesEveryKeyAndOption) {
    // kSheetOptionKeys is the list the check walks, so a key added there must also be written into
    // both texts.
    const std::string usage = UsageText();
    // GLYPHGRID_SOURCE_DIR comes from the build and points at the source tree, which holds the
    // roff manual page.
    std::ifstream in(std::string(GLYPHGRID_SOURCE_DIR) + "/doc/glyphgrid.1");
    const std::string manual((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    // A missing or unreadable manual gives an empty string; stopping here gives one clear failure
    // instead of one per key.
    ASSERT_FALSE(manual.empty());
    for (const char* key : kSheetOptionKeys) {
        EXPECT_NE(usage.find(key), std::string::npos) << key;
        EXPECT_NE(manual.find(key), std::string::npos) << key;
    }
    // These value spellings are checked in the usage text only, not in the manual.
    for (const char* value : {"GRID|FIT|PACK", "SDF", "BIN", "JSON", "AUTO"}) {
        EXPECT_NE(usage.find(value), std::string::npos) << value;
    }
    EXPECT_NE(usage.find("--strict"), std::string::npos);
    // The manual source is roff, where a hyphen is written as "\-", so the option is searched for
    // in that escaped form.
    EXPECT_NE(manual.find("\\-\\-strict"), std::string::npos);
}

TEST(EscapeControlsTest, KeepsEveryMessageOnOneLine) {
    EXPECT_EQ(EscapeControls("a\nb\tc\rd\x1b\x7f"), "a\\nb\\tc\\rd\\x1b\\x7f");
    // A control from the C1 range arrives as a two-byte UTF-8 sequence and comes out as one escape
    // of its code point.
    EXPECT_EQ(EscapeControls("\xC2\x85 \xC2\x9F"), "\\x85 \\x9f") << "C1 controls in UTF-8";
    // Printable non-ASCII text, a no-break space and a byte that is not valid UTF-8 all pass
    // through unchanged.
    EXPECT_EQ(EscapeControls("S\xC3\xA4ns \xC2\xA0 raw\xFF"), "S\xC3\xA4ns \xC2\xA0 raw\xFF")
        << "other characters and bytes are kept as they are";
}

}  // namespace
}  // namespace glyphgrid
