/*
 * Tests reading the run settings: each case writes a settings.ini into a fresh temporary folder,
 * calls ReadSettingsFile on it, and compares the RunSettings it returns and the warnings captured
 * from standard error with what is expected. Parameterised cases cover how values, keys and lines
 * are read, down to single bytes. Plain tests cover the working-folder default path, files that
 * are missing or cannot be read, --set lines, FONT FILES, the limit of 99 sizes and SplitField.
 * The tests that check RunHadProblem or line_errors first call ResetRunProblems.
 */
#include "settings/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "io/filesystem.h"
#include "report/run_problems.h"
#include "support/case_names.h"
#include "support/temp_folder.h"
#include "support/text_printer.h"

namespace glyphgrid {
namespace {

using testing::TempFolder;
using testing::WriteFile;

// Reads the 1-based size table in order, from slot 1 to slot size_count, so slot 0 is left out and
// a size_count of 0 gives an empty vector.
std::vector<int32_t> Sizes(const RunSettings& settings) {
    std::vector<int32_t> sizes;
    for (int32_t i = 1; i <= settings.size_count; ++i) sizes.push_back(settings.Size(i));
    return sizes;
}

// Counts line feeds only, so a notice that ends in its line feed counts as 1, and text whose last
// line has no line feed counts one line short.
int CountLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// One file for ReadSettingsFileTest: name labels the test, file is written byte for byte as
// settings.ini, and width, height and sizes are the values the reader must end with.
struct SettingsCase {
    const char* name;
    std::string file;
    int32_t width;
    int32_t height;
    std::vector<int32_t> sizes;
    // The warnings expected on standard error, each "<line number>: <text>"; the settings are
    // read the same whatever is warned about.
    std::vector<std::string> warnings = {};
};

// gtest finds this by argument-dependent lookup and prints the case's name in failure messages
// instead of the whole struct.
void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadSettingsFileTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ReadSettingsFileTest, FillsTheRunSettings) {
    TempFolder folder;
    WriteFile(folder / "settings.ini", GetParam().file);
    ::testing::internal::CaptureStderr();
    // Stderr is captured around the call only, so each warning it writes is compared and nothing
    // else gets in.
    const RunSettings settings = ReadSettingsFile(SystemPathToText(folder / "settings.ini"));
    std::string expected;
    for (const std::string& warning : GetParam().warnings) {
        // Each expected warning becomes "glyphgrid: <path>:<line>: <text>" plus a line feed; a
        // case with no warnings therefore expects stderr to be empty.
        expected += "glyphgrid: " + (folder / "settings.ini") + ":" + warning + "\n";
    }
    // Compared as one string, so the order and number of warnings matter as well as their text.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
    EXPECT_EQ(settings.output_width, GetParam().width);
    EXPECT_EQ(settings.output_height, GetParam().height);
    EXPECT_EQ(Sizes(settings), GetParam().sizes);
    // Sizes() starts at slot 1, so this check is what holds slot 0 at 0.
    EXPECT_EQ(settings.size_list[0], 0) << "slot 0 is never used";
}

// With nothing set, width 1024, height 512 and the single size 16 stand, as in Empty. Worked
// examples: WIDTH=10 and WIDTH=31 are raised to 32, WIDTH=32 is kept, and WIDTH=-800 becomes 800
// without a warning, while WIDTH=-2147483648 stays negative and is raised to 32. A $ prefix reads
// hex and % reads binary, so $200 and %1000000000 both give 512 and $1a gives 26; "0x20" reads as
// 0. SIZE=2 is dropped but SIZE=3 kept, and the default 16 returns once no size is kept.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadSettingsFileTest,
    ::testing::Values(
        SettingsCase{"Empty", "", 1024, 512, {16}},
        SettingsCase{"OnlyLineFeed", "\n", 1024, 512, {16}},
        SettingsCase{"WindowSize", " Output Width = 800 \r\n high=600 \r\n", 800, 600, {16}},
        SettingsCase{"WidthRaisedTo32", "WIDTH=10", 32, 512, {16}, {"1: width 10 is raised to 32"}},
        SettingsCase{"Width31RaisedTo32", "WIDTH=31", 32, 512, {16}, {"1: width 31 is raised to 32"}},
        SettingsCase{
            "Height31RaisedTo32", "HEIGHT=31", 1024, 32, {16}, {"1: height 31 is raised to 32"}},
        SettingsCase{"Width32Kept", "WIDTH=32", 32, 512, {16}},
        SettingsCase{"NegativeWidth", "WIDTH=-800", 800, 512, {16}},
        SettingsCase{
            "EmptyValue",
            "WIDTH=",
            32,
            512,
            {16},
            {"1: the value \"\" has no number; it is read as 0", "1: width 0 is raised to 32"}},
        SettingsCase{"KeyAlone",
                     "WIDTH",
                     32,
                     512,
                     {16},
                     {"1: the value \"WIDTH\" has no number; it is read as 0",
                      "1: width 0 is raised to 32"}},
        SettingsCase{"MinimumInt",
                     "WIDTH=-2147483648",
                     32,
                     512,
                     {16},
                     {"1: width -2147483648 is raised to 32"}},
        SettingsCase{"NoUpperBound", "WIDTH=100000\nHEIGHT=$7FFFFFFF", 100000, INT_MAX, {16}},
        SettingsCase{"HexHeight", "HEIGHT=$200", 1024, 512, {16}},
        SettingsCase{"BinaryHeight", "HEIGHT=%1000000000", 1024, 512, {16}},
        SettingsCase{"LowerCaseHexDigits", "SIZE=$1a", 1024, 512, {26}},
        SettingsCase{"SizeWithUnit",
                     "SIZE=16px",
                     1024,
                     512,
                     {16},
                     {"1: the value \"16px\" is read as 16; \"px\" after it is ignored"}},
        SettingsCase{"PlusSign", "SIZE=+12", 1024, 512, {12}},
        SettingsCase{"PlusSignWithUnit",
                     "SIZE=+12px",
                     1024,
                     512,
                     {12},
                     {"1: the value \"+12px\" is read as 12; \"px\" after it is ignored"}},
        SettingsCase{"CommaList",
                     "SIZES=8,12,16",
                     1024,
                     512,
                     {8},
                     {"1: the value \"8,12,16\" is read as 8; \",12,16\" after it is ignored"}},
        SettingsCase{"SizeTwoIgnored",
                     "SIZE=2\nSIZE=-2",
                     1024,
                     512,
                     {16},
                     {"1: size 2 is ignored; sizes must be 3 or more",
                      "2: size -2 is read as 2; the minus sign is dropped",
                      "2: size 2 is ignored; sizes must be 3 or more"}},
        SettingsCase{"SizeThree", "SIZE=3", 1024, 512, {3}},
        SettingsCase{"NegativeSize",
                     "size=-24\nSIZE= -12px",
                     1024,
                     512,
                     {24, 12},
                     {"1: size -24 is read as 24; the minus sign is dropped",
                      "2: the value \"-12px\" is read as -12; \"px\" after it is ignored",
                      "2: size -12 is read as 12; the minus sign is dropped"}},
        SettingsCase{"PlusSignIsNoNotice", "SIZE=+24", 1024, 512, {24}},
        SettingsCase{"SecondEquals",
                     "SIZE=16=20",
                     1024,
                     512,
                     {16},
                     {"1: the value \"16=20\" is read as 16; \"=20\" after it is ignored"}},
        SettingsCase{"LargeSize", "SIZE=99999", 1024, 512, {99999}},
        SettingsCase{"MinimumIntSize",
                     "SIZE=-2147483648",
                     1024,
                     512,
                     {16},
                     {"1: size -2147483648 is ignored; sizes must be 3 or more"}},
        SettingsCase{"TwoBlanksInKey",
                     "OUTPUT  WIDTH=800",
                     1024,
                     512,
                     {16},
                     {"1: unknown key \"OUTPUT  WIDTH\"; the line is ignored"}},
        SettingsCase{"RepeatsKept", "SIZE=12\nSIZE=16\nSIZE=12", 1024, 512, {12, 16, 12}},
        SettingsCase{"LaterLineWins", "WIDTH=800\nHEIGHT=300\nWIDE=640", 640, 300, {16}},
        SettingsCase{"AllAliases",
                     "OUTPUT WIDE=700\nOUTPUT HEIGHT=400\nOUTPUT HIGH=300\nADD SIZE=20\n"
                     "INCLUDE SIZE=24\nSizes=28\noutput width=710\nhigh=310",
                     710,
                     310,
                     {20, 24, 28}},
        SettingsCase{"UnknownLines",
                     "[Settings]\n;SIZE=20\nfoo=bar\n# WIDTH=40",
                     1024,
                     512,
                     {16},
                     {"3: unknown key \"foo\"; the line is ignored"}},
        SettingsCase{"BlanksAroundKeyAndValue", "\tSIZE\t=\t20\t\r\n", 1024, 512, {20}},
        SettingsCase{"NulEndsALine", std::string("SIZE=20\0SIZE=30", 15), 1024, 512, {20, 30}},
        SettingsCase{"CrInsideLineDropped", "SI\rZE=4\r2", 1024, 512, {42}},
        SettingsCase{"LastLineWithoutLineFeed", "SIZE=10\nSIZE=11", 1024, 512, {10, 11}},
        SettingsCase{"NoHexPrefix",
                     "SIZE=0x20",
                     1024,
                     512,
                     {16},
                     {"1: the value \"0x20\" is read as 0; \"x20\" after it is ignored",
                      "1: size 0 is ignored; sizes must be 3 or more"}},
        SettingsCase{"Latin1Key",
                     "S\xCDZE=20",
                     1024,
                     512,
                     {16},
                     {"1: unknown key \"S\xC3\x8DZE\"; the line is ignored"}},
        SettingsCase{"NotAKeyValueLine",
                     "SIZE 16\n\n  \nSIZ=16\r\n",
                     1024,
                     512,
                     {16},
                     {"1: not a KEY=value line; it is ignored",
                      "4: unknown key \"SIZ\"; the line is ignored"}},
        SettingsCase{"ControlCharactersEscaped",
                     "S\x1bZ=1\n",
                     1024,
                     512,
                     {16},
                     {"1: unknown key \"S\\x1bZ\"; the line is ignored"}},
        SettingsCase{"SheetKeysAreKnown",
                     "BMFONT=XML\nCODEPAGE=1252\nRender=smooth\nSHEET WIDTH=2048\n"
                     "sheet height = 1024\n",
                     1024,
                     512,
                     {16}},
        SettingsCase{"Utf8ByteOrderMark", "\xEF\xBB\xBFSIZE=20\nWIDTH=300\n", 300, 512, {20}},
        SettingsCase{"ByteOrderMarkOnlyAtTheStart",
                     "SIZE=20\n\xEF\xBB\xBFSIZE=30\n",
                     1024,
                     512,
                     {20},
                     {"2: unknown key \"\xC3\xAF\xC2\xBB\xC2\xBFSIZE\"; the line is ignored"}},
        SettingsCase{"OneMebibyteIsRead",
                     "SIZE=20\n" + std::string(1024 * 1024 - 16, '\n') + "SIZE=30\n",
                     1024,
                     512,
                     {20, 30}}),
    [](const auto& info) { return info.param.name; });

// ReadSettingsFile with no argument reads settings.ini in the working folder, so the test switches
// into the temporary folder and switches back before checking.
TEST(ReadSettingsFileTest, ReadsSettingsIniInTheWorkingFolder) {
    TempFolder folder;
    WriteFile(folder / "settings.ini", "SIZE=33\n");
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    const RunSettings settings = ReadSettingsFile();
    std::filesystem::current_path(saved);
    EXPECT_EQ(Sizes(settings), std::vector<int32_t>{33});
}

// A missing file is not a failed run: the defaults come back, one notice line names the path, and
// RunHadProblem stays false.
TEST(ReadSettingsFileTest, MissingFileGivesDefaultsAndOneNotice) {
    TempFolder folder;
    // Run problems outlast a single read, so one left by an earlier test would make the last check
    // fail.
    ResetRunProblems();
    ::testing::internal::CaptureStderr();
    const RunSettings settings = ReadSettingsFile(SystemPathToText(folder / "settings.ini"));
    const std::string notice = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.output_width, 1024);
    EXPECT_EQ(settings.output_height, 512);
    EXPECT_EQ(Sizes(settings), std::vector<int32_t>{16});
    EXPECT_EQ(CountLines(notice), 1);
    EXPECT_NE(notice.find(folder / "settings.ini"), std::string::npos) << notice;
    EXPECT_FALSE(RunHadProblem()) << "the defaults are a sound run, not a failed one";
}

// The --set lines are read after the file's, as later lines: the last line of a key still wins,
// sizes add up, and every notice about one, also one that settles several keys at the end,
// names the option instead of a line of the file.
TEST(ReadSettingsFileTest, SetLinesComeAfterTheFileAndNameTheOption) {
    TempFolder folder;
    const std::string path = folder / "settings.ini";
    WriteFile(path, "SIZE=12\nRENDER=MONO\nBMFONT=XML\n");
    ResetRunProblems();
    ::testing::internal::CaptureStderr();
    // Worked through: the file's SIZE=12, then size=30 (the key's case does not matter), then
    // SIZE=-14 read as 14 give {12, 30, 14}. RENDER=SDFX is not a known mode and falls back to
    // THRESHOLD, which replaces the file's MONO rather than keeping it.
    const RunSettings settings = ReadSettingsFile(
        SystemPathToText(path),
        {"size=30", "RENDER=SDFX", "WIDTH=10", "BMFONT=0", "LAYOUT=FIT", "SIZE=-14", "it's=1"});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Sizes(settings), (std::vector<int32_t>{12, 30, 14}));
    EXPECT_EQ(settings.sheet.render, RenderMode::Threshold);
    EXPECT_EQ(settings.sheet.layout, LayoutKind::Fit);
    // The file's BMFONT=XML is replaced by BMFONT=0, and then LAYOUT=FIT brings back the text
    // descriptor: that is the one warning written to stderr.
    EXPECT_EQ(settings.sheet.bmfont, BmfontFormat::Text);
    EXPECT_EQ(settings.output_width, 32);
    // A line of the command line that would be warned about is held as a usage error of the
    // run, named as the option; a warning about how lines combine is still written.
    EXPECT_EQ(err,
              "glyphgrid: --set 'BMFONT=0': the descriptor is always written with LAYOUT=FIT or "
              "PACK; using BMFONT=TEXT\n");
    using Notice = std::pair<std::string, std::string>;
    // Each pair is where the line came from and the warning text; the option is quoted as a shell
    // word, so the apostrophe in it's is written '\''.
    EXPECT_EQ(settings.line_errors,
              (std::vector<Notice>{
                  {"--set 'RENDER=SDFX'",
                   "RENDER=SDFX is not THRESHOLD, MONO, SMOOTH, SDF, MSDF or MTSDF; using THRESHOLD"},
                  {"--set 'WIDTH=10'", "width 10 is raised to 32"},
                  {"--set 'SIZE=-14'", "size -14 is read as 14; the minus sign is dropped"},
                  {"--set 'it'\\''s=1'", "unknown key \"it's\"; the line is ignored"}}));
    // A second read of the same file, without --set lines and after a reset, must write nothing,
    // so the option names from the first read do not carry over.
    ResetRunProblems();
    ::testing::internal::CaptureStderr();
    ReadSettingsFile(SystemPathToText(path));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "")
        << "the names belong to the run that gave them";
}

// FONT FILES: the kinds of font file the fonts folder gives, in a fixed order; the last line
// wins, and what it cannot use is warned about.
TEST(ReadSettingsFileTest, FontFilesNamesTheKindsRead) {
    // file is the whole settings text, endings the expected font_endings, and warnings the
    // expected "<line>: <text>" parts.
    struct Case {
        const char* file;
        std::vector<std::string> endings;
        std::vector<std::string> warnings;
    };
    for (const Case& c : {
             // With no key only .ttf is read. The result follows the order ttf, otf, ttc, not the
             // order given, so "TTC, .otf" gives .otf then .ttc. Case, blanks and a leading dot
             // are ignored, a repeated entry counts once, and the later FONT FILES line replaces
             // the earlier one. When no entry is usable, it falls back to ttf with a second
             // warning.
             Case{"", {".ttf"}, {}},
             Case{"FONT FILES=ttf,otf,ttc", {".ttf", ".otf", ".ttc"}, {}},
             Case{"font files = TTC, .otf", {".otf", ".ttc"}, {}},
             Case{"FONT FILES=ttc\nFONT FILES=otf,otf", {".otf"}, {}},
             Case{"FONT FILES=woff,ttc",
                  {".ttc"},
                  {"1: FONT FILES entry \"woff\" is not ttf, otf or ttc; it is left out"}},
             Case{"FONT FILES=*",
                  {".ttf"},
                  {"1: FONT FILES entry \"*\" is not ttf, otf or ttc; it is left out",
                   "1: FONT FILES names no kind of font file; using ttf"}},
         }) {
        // Each case gets its own folder and file, so no case reads another's settings.
        TempFolder folder;
        WriteFile(folder / "settings.ini", c.file);
        ::testing::internal::CaptureStderr();
        const RunSettings settings = ReadSettingsFile(SystemPathToText(folder / "settings.ini"));
        std::string expected;
        for (const std::string& warning : c.warnings) {
            expected += "glyphgrid: " + (folder / "settings.ini") + ":" + warning + "\n";
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected) << c.file;
        EXPECT_EQ(settings.font_endings, c.endings) << c.file;
    }
}

// A directory where the file should be cannot be read as settings; like a missing file, it gives
// one notice line and the default sizes.
TEST(ReadSettingsFileTest, FolderInPlaceOfTheFileGivesDefaults) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "settings.ini");
    ::testing::internal::CaptureStderr();
    const RunSettings settings = ReadSettingsFile(SystemPathToText(folder / "settings.ini"));
    EXPECT_EQ(CountLines(::testing::internal::GetCapturedStderr()), 1);
    EXPECT_EQ(Sizes(settings), std::vector<int32_t>{16});
}

TEST(ReadSettingsFileTest, SizesAfterThe99thAreIgnoredWithOneWarning) {
    TempFolder folder;
    std::string file;
    std::vector<int32_t> expected;
    // Writes 150 size lines, for sizes 3 to 152; only the first 99, 3 to 101, are expected to be
    // kept.
    for (int32_t size = 3; size < 3 + 150; ++size) {
        file += "SIZE=" + std::to_string(size) + "\n";
        if (expected.size() < 99) expected.push_back(size);
    }
    file += "WIDTH=640\n";
    WriteFile(folder / "settings.ini", file);
    ::testing::internal::CaptureStderr();
    const RunSettings settings = ReadSettingsFile(SystemPathToText(folder / "settings.ini"));
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Sizes(settings), expected);
    // WIDTH=640 comes after the table is full, so this shows that reading goes on past the dropped
    // sizes.
    EXPECT_EQ(settings.output_width, 640) << "lines after the full table still count";
    // The 51 dropped sizes give a single warning in all, not one per line.
    EXPECT_EQ(CountLines(warning), 1);
    EXPECT_NE(warning.find("99"), std::string::npos) << warning;
}

// Sizes 10 to 108 fill the table exactly: size_count is 99, Size(99) is 10 + 98 = 108, and no
// warning is written.
TEST(ReadSettingsFileTest, ExactlyNinetyNineSizesNeedNoWarning) {
    TempFolder folder;
    std::string file;
    for (int32_t i = 0; i < 99; ++i) file += "SIZE=" + std::to_string(10 + i) + "\n";
    WriteFile(folder / "settings.ini", file);
    ::testing::internal::CaptureStderr();
    const RunSettings settings = ReadSettingsFile(SystemPathToText(folder / "settings.ini"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(settings.size_count, 99);
    EXPECT_EQ(settings.Size(99), 108);
}

// The arguments and result of one SplitField call, always split at "=": field picks a part and
// space_mode is 0 or 1.
struct SplitCase {
    Text text;
    int32_t field;
    int32_t space_mode;
    Text expected;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    PrintTo(c.text, out);
    *out << " field " << c.field << " mode " << c.space_mode;
}

class SplitFieldTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldTest, CutsAtTheSeparator) {
    EXPECT_EQ(SplitField(GetParam().text, "=", GetParam().field, GetParam().space_mode),
              GetParam().expected);
}

// From the table: field 1 is the text before the first "=", and so are fields 0 and -5. Field 2 is
// everything after the first "=", so "a=b=c" gives "b=c". Field 3 or later is the single part
// between separators, as "c" or "d". A field past the end gives "-+-", but fields 1 and 2 of text
// without "=" give the whole text. " key = v " gives "key " and " v": the blanks at the outer ends
// go, those beside "=" stay.
INSTANTIATE_TEST_SUITE_P(
    Fields, SplitFieldTest,
    ::testing::Values(SplitCase{"a=b=c", 3, 0, "c"}, SplitCase{"a=b", 3, 0, "-+-"},
                      SplitCase{" key = v ", 1, 0, "key "}, SplitCase{" key = v ", 2, 0, " v"},
                      SplitCase{"abc", 2, 0, "abc"}, SplitCase{"abc", 1, 0, "abc"},
                      SplitCase{"a=b=c", 1, 0, "a"}, SplitCase{"a=b=c", 2, 0, "b=c"},
                      SplitCase{"a=b=c", 0, 0, "a"}, SplitCase{"a=b=c", -5, 0, "a"},
                      SplitCase{"a=b=c=d", 3, 0, "c"}, SplitCase{"a=b=c=d", 4, 0, "d"},
                      SplitCase{"a=b", 4, 0, "-+-"}, SplitCase{"=x", 1, 0, ""},
                      SplitCase{"x=", 2, 0, ""}, SplitCase{"", 1, 0, ""}, SplitCase{"", 2, 0, ""},
                      SplitCase{"", 3, 0, "-+-"}, SplitCase{"a==b", 3, 0, "b"},
                      SplitCase{"a==b", 2, 0, "=b"},
                      // Space mode: a space before the next separator ends a field as well.
                      SplitCase{"a b=c", 1, 1, "a"}, SplitCase{"a b=c", 2, 1, "b=c"},
                      SplitCase{"a b=c d=e", 3, 1, "c"}, SplitCase{"a=b c", 2, 1, "b c"},
                      SplitCase{"a=b=c d", 3, 1, "c d"}, SplitCase{"a=b c", 3, 1, "-+-"},
                      SplitCase{"ab", 1, 1, "ab"}, SplitCase{"a b", 1, 1, "a b"}),
    [](const auto& info) {
        // The same text appears with several fields, as "a=b=c" with fields 0 to 3, so the name
        // joins the text, the field and the mode to stay unique.
        return testing::CaseName(info.param.text.Units()) + "_Field" +
               testing::CaseName(info.param.field) + (info.param.space_mode ? "_SpaceMode" : "");
    });

// Every name of a setting takes effect when its line is the last to set the value, after
// lines with each of the other names.
TEST(ReadSettingsFileTest, EachKeyNameTakesEffectAsTheLastLine) {
    struct Setting {
        std::vector<std::string> names;
        // Pointer to the RunSettings member these names set, read back below with .*.
        int32_t RunSettings::*field;
    };
    const Setting settings[] = {
        {{"OUTPUT WIDTH", "WIDTH", "OUTPUT WIDE", "WIDE"}, &RunSettings::output_width},
        {{"OUTPUT HEIGHT", "HEIGHT", "OUTPUT HIGH", "HIGH"}, &RunSettings::output_height},
    };
    TempFolder folder;
    const std::string path = folder / "settings.ini";
    for (const Setting& setting : settings) {
        for (const std::string& last : setting.names) {
            SCOPED_TRACE(last);
            std::string file;
            // Every other name gets its own value from 100 up, so only the last line's 777 can
            // pass the check.
            int32_t earlier = 100;
            for (const std::string& other : setting.names) {
                if (other != last) file += other + "=" + std::to_string(earlier++) + "\n";
            }
            file += last + "=777\n";
            WriteFile(path, file);
            const RunSettings read = ReadSettingsFile(SystemPathToText(path));
            EXPECT_EQ(read.*setting.field, 777);
        }
    }
    // For sizes, each alias adds to the list after a plain SIZE line instead of replacing it, so
    // every alias gives {40, 33}.
    for (const std::string name : {"SIZE", "ADD SIZE", "INCLUDE SIZE", "SIZES"}) {
        SCOPED_TRACE(name);
        WriteFile(path, "SIZE=40\n" + name + "=33\n");
        EXPECT_EQ(Sizes(ReadSettingsFile(SystemPathToText(path))), (std::vector<int32_t>{40, 33}));
    }
}

// A settings file that must not be read: the defaults stand and one notice names the file.
struct UnreadSettingsCase {
    const char* name;
    // Makes settings.ini in the folder.
    void (*make)(const std::string& path);
};

void PrintTo(const UnreadSettingsCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreadSettingsTest : public ::testing::TestWithParam<UnreadSettingsCase> {};

TEST_P(UnreadSettingsTest, GiveTheDefaultsAndOneNotice) {
    TempFolder folder;
    const std::string path = folder / "settings.ini";
    GetParam().make(path);
    ResetRunProblems();
    ::testing::internal::CaptureStderr();
    // The read runs on another thread with a 30-second limit, so a file whose open or read blocks
    // fails the test instead of hanging it.
    auto read = std::async(std::launch::async,
                           [&path] { return ReadSettingsFile(SystemPathToText(path)); });
    if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A FIFO without a writer would keep the reader waiting for ever: let it go.
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        ADD_FAILURE() << "reading the settings blocked";
    }
    // get() still waits for the read to finish after a timeout, so the checks below always run on
    // a returned result.
    const RunSettings settings = read.get();
    const std::string notice = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.output_width, 1024);
    EXPECT_EQ(settings.output_height, 512);
    EXPECT_EQ(Sizes(settings), std::vector<int32_t>{16});
    EXPECT_EQ(CountLines(notice), 1) << notice;
    EXPECT_NE(notice.find(path), std::string::npos) << notice;
    EXPECT_FALSE(RunHadProblem());
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadSettingsTest,
    ::testing::Values(
        UnreadSettingsCase{"Fifo",
                           [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        UnreadSettingsCase{
            "LinkToDevZero",
            [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        UnreadSettingsCase{"LargerThanOneMebibyte",
                           [](const std::string& p) {
                               // 8 bytes of "SIZE=20\n" plus 1048576 - 7 line feeds make 1048577
                               // bytes, one over the 1048576 that OneMebibyteIsRead shows are
                               // still read.
                               WriteFile(p, "SIZE=20\n" + std::string(1024 * 1024 - 7, '\n'));
                           }},
        UnreadSettingsCase{"Utf16LittleEndian",
                           [](const std::string& p) {
                               using namespace std::string_literals;
                               // Starts with a UTF-16 little-endian byte order mark, and the file
                               // is refused as a whole instead of being read line by line.
                               WriteFile(p,
                                         "\xFF\xFES\0I\0Z\0E\0=\0"
                                         "2\0\x30\0\n\0"s);
                           }},
        UnreadSettingsCase{"Utf16BigEndian",
                           [](const std::string& p) {
                               using namespace std::string_literals;
                               // The same with the big-endian byte order mark in front.
                               WriteFile(p,
                                         "\xFE\xFF\0S\0I\0Z\0E\0="
                                         "\0\x32\0\x30\0\n"s);
                           }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glyphgrid
