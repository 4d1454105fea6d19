// The sheet options' settings keys and the code pages behind CODEPAGE.
#include "generator/sheet_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "generator/run_problems.h"
#include "generator/settings.h"
#include "io/filesystem.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

using testing::TempFolder;
using testing::WriteFile;

// One row of the first table: the settings text to write, and the sheet options and standard error
// it must give. Every row that sets no sheet size expects 1024 by 512, so those are the sizes the
// reader leaves alone when no size key is set.
struct OptionsCase {
    // Used as the row's test name through the generator lambda and PrintTo, so it must be unique
    // in the table and use only letters, digits and underscores, as gtest requires.
    const char* name;
    // Written verbatim as settings.ini; rows mix \n and \r\n endings, blank lines and blanks
    // around keys and values, and a blank line still counts toward the line numbers in the
    // warnings.
    std::string file;
    BmfontFormat bmfont;
    RenderMode render;
    int32_t width;
    int32_t height;
    // The name as the reader stores it, which need not be the spelling in the file: CODEPAGE=1252
    // is stored as CP1252 and iso-8859-15 as ISO-8859-15. Empty means no page is in force, and the
    // test then also expects the identity byte table.
    std::string codePage;
    std::vector<std::string> warnings;  // one per line of standard error, in order
};

// gtest finds this PrintTo by argument lookup and uses it whenever a parameter is printed, so a
// failure shows the row's name instead of a dump of the struct's bytes.
void PrintTo(const OptionsCase& c, std::ostream* out) {
    *out << c.name;
}

// Its rows come from the Files instantiation below, and each row is one run of the test body.
class SheetOptionsFileTest : public ::testing::TestWithParam<OptionsCase> {};

// Reads one file end to end through ReadSettingsFile, then checks only the sheet part of the
// result and the exact warning text.
TEST_P(SheetOptionsFileTest, ReadsTheKeysWithWarningsForUnusableValues) {
    const OptionsCase& c = GetParam();
    // Each row gets a fresh folder, so no row sees another row's settings.ini. The folder's path
    // is part of every warning, so the expected text is built from it instead of written out.
    TempFolder folder;
    WriteFile(folder / "settings.ini", c.file);
    // Clears the run's problem state before the read, so that the RunHadProblem check at the end
    // reflects only this file and not a row that ran earlier.
    ResetRunProblems();
    ::testing::internal::CaptureStderr();
    // The capture is already running, so every warning printed while the file is parsed lands in
    // err. The path goes through SystemPathToText because the reader takes text, not a filesystem
    // path.
    const RunSettings settings = ReadSettingsFile(SystemPathToText(folder / "settings.ini"));
    // Ends the capture. Nothing written to standard error after this point is compared.
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Only the sheet options are checked; the rest of RunSettings is read but never looked at.
    const SheetOptions& o = settings.sheet;
    EXPECT_EQ(o.bmfont, c.bmfont);
    EXPECT_EQ(o.render, c.render);
    EXPECT_EQ(o.sheet_width, c.width);
    EXPECT_EQ(o.sheet_height, c.height);
    EXPECT_EQ(o.code_page, c.codePage);
    // The expected standard error is rebuilt in the row's order, one line per warning, each ending
    // in a newline. A row with no warnings expects standard error to stay empty.
    std::string expected;
    for (const std::string& w : c.warnings) {
        // A warning of the settings reader itself comes as ":<line>: text".
        expected +=
            "glyphgrid: " + (folder / "settings.ini") + (w.starts_with(":") ? "" : ": ") + w + "\n";
    }
    // An exact comparison, so an extra, missing, reordered or reworded warning fails the row, and
    // so does a missing trailing newline.
    EXPECT_EQ(err, expected);
    // Holds even for rows with three warnings, such as SheetSizeClamped.
    EXPECT_FALSE(RunHadProblem()) << "a warning does not fail the run";
    if (c.codePage.empty()) {
        EXPECT_EQ(o.characters, SheetOptions::IdentityCharacters());
    }
}

using B = BmfontFormat;
using R = RenderMode;

// Keys match regardless of case, and blanks around key and value are trimmed (BmfontOne). A later
// line replaces an earlier one (BmfontOffAgain). A refused value falls back to the default instead
// of keeping an earlier valid line (BmfontUnknownAfterAValidLine), and it is quoted upper-cased in
// the warning. Sheet sizes outside 32 to 8192 are clamped to the nearer bound: an empty value
// gives 32, and so does the smallest int32. A key with two blanks inside is unknown, so inner
// blanks are not collapsed.
INSTANTIATE_TEST_SUITE_P(
    Files, SheetOptionsFileTest,
    ::testing::Values(
        OptionsCase{"NoKeys", "SIZE=12\nWIDTH=800\n", B::None, R::Threshold, 1024, 512, "", {}},
        OptionsCase{"BmfontText", "BMFONT=TEXT", B::Text, R::Threshold, 1024, 512, "", {}},
        OptionsCase{"BmfontOne", " bmfont = 1 ", B::Text, R::Threshold, 1024, 512, "", {}},
        OptionsCase{"BmfontXml", "BMFont=xml", B::Xml, R::Threshold, 1024, 512, "", {}},
        OptionsCase{
            "BmfontOffAgain", "BMFONT=XML\nBMFONT=0", B::None, R::Threshold, 1024, 512, "", {}},
        OptionsCase{"BmfontUnknown",
                    "SIZE=12\nBMFONT=binary",
                    B::None,
                    R::Threshold,
                    1024,
                    512,
                    "",
                    {":2: BMFONT=BINARY is not TEXT, XML, BIN, JSON or 1; no descriptor is "
                     "written"}},
        OptionsCase{"BmfontUnknownAfterAValidLine",
                    "BMFONT=XML\nBMFONT=binary",
                    B::None,
                    R::Threshold,
                    1024,
                    512,
                    "",
                    {":2: BMFONT=BINARY is not TEXT, XML, BIN, JSON or 1; no descriptor is "
                     "written"}},
        OptionsCase{"RenderMono", "RENDER=MONO", B::None, R::Mono, 1024, 512, "", {}},
        OptionsCase{"RenderSmooth", "render=smooth", B::None, R::Smooth, 1024, 512, "", {}},
        OptionsCase{"RenderThreshold",
                    "RENDER=SMOOTH\nRENDER=THRESHOLD",
                    B::None,
                    R::Threshold,
                    1024,
                    512,
                    "",
                    {}},
        OptionsCase{"RenderUnknown",
                    "RENDER=LCD",
                    B::None,
                    R::Threshold,
                    1024,
                    512,
                    "",
                    {":1: RENDER=LCD is not THRESHOLD, MONO, SMOOTH or SDF; using THRESHOLD"}},
        OptionsCase{"RenderUnknownAfterAValidLine",
                    "RENDER=MONO\r\nRENDER=LCD",
                    B::None,
                    R::Threshold,
                    1024,
                    512,
                    "",
                    {":2: RENDER=LCD is not THRESHOLD, MONO, SMOOTH or SDF; using THRESHOLD"}},
        OptionsCase{"SheetSize",
                    "SHEET WIDTH=2048\nSHEET HEIGHT=300",
                    B::None,
                    R::Threshold,
                    2048,
                    300,
                    "",
                    {}},
        OptionsCase{"SheetSizeBounds",
                    "SHEET WIDTH=32\nSHEET HEIGHT=8192",
                    B::None,
                    R::Threshold,
                    32,
                    8192,
                    "",
                    {}},
        OptionsCase{"SheetSizeClamped",
                    "SHEET WIDTH=10\n\nSHEET HEIGHT=9000\nSHEET WIDTH=",
                    B::None,
                    R::Threshold,
                    32,
                    8192,
                    "",
                    {":1: SHEET WIDTH=10 is outside 32 to 8192; using 32",
                     ":3: SHEET HEIGHT=9000 is outside 32 to 8192; using 8192",
                     ":4: SHEET WIDTH= is outside 32 to 8192; using 32"}},
        OptionsCase{"SheetSizeMinimumInt",
                    "SHEET HEIGHT=-2147483648",
                    B::None,
                    R::Threshold,
                    1024,
                    32,
                    "",
                    {":1: SHEET HEIGHT=-2147483648 is outside 32 to 8192; using 32"}},
        OptionsCase{
            "SheetSizeNegative", "SHEET WIDTH=-640", B::None, R::Threshold, 640, 512, "", {}},
        OptionsCase{"TwoBlanksInKey",
                    "SHEET  WIDTH=640",
                    B::None,
                    R::Threshold,
                    1024,
                    512,
                    "",
                    {":1: unknown key \"SHEET  WIDTH\"; the line is ignored"}},
        OptionsCase{
            "CodePageNumber", "CODEPAGE=1252", B::None, R::Threshold, 1024, 512, "CP1252", {}},
        OptionsCase{"CodePageName",
                    "codepage=iso-8859-15",
                    B::None,
                    R::Threshold,
                    1024,
                    512,
                    "ISO-8859-15",
                    {}},
        OptionsCase{"CodePageUnknown",
                    "CODEPAGE=1252\r\nSIZE=12\r\nCODEPAGE=NO-SUCH-PAGE\r\n",
                    B::None,
                    R::Threshold,
                    1024,
                    512,
                    "",
                    {":3: unknown code page \"NO-SUCH-PAGE\"; using ISO-8859-1"}},
        OptionsCase{"CodePageMultiByte",
                    "CODEPAGE=1252\nCODEPAGE=utf8",
                    B::None,
                    R::Threshold,
                    1024,
                    512,
                    "",
                    {":2: code page \"UTF8\" is a multi-byte or stateful encoding, but each tile "
                     "stands for one byte (CHARS asks for any characters); using ISO-8859-1"}},
        OptionsCase{"CodePageEmpty",
                    "CODEPAGE=",
                    B::None,
                    R::Threshold,
                    1024,
                    512,
                    "",
                    {":1: unknown code page \"\"; using ISO-8859-1"}},
        OptionsCase{"AllTogether",
                    "BMFONT=XML\nCODEPAGE=437\nRENDER=MONO\nSHEET WIDTH=512\nSHEET HEIGHT=256",
                    B::Xml,
                    R::Mono,
                    512,
                    256,
                    "CP437",
                    {}}),
    [](const auto& info) { return info.param.name; });

// Every option a settings file can set, compared one by one so a failure names the field.
void ExpectSameOptions(const SheetOptions& got, const SheetOptions& want) {
    EXPECT_EQ(got.bmfont, want.bmfont);
    EXPECT_EQ(got.render, want.render);
    EXPECT_EQ(got.sheet_width, want.sheet_width);
    EXPECT_EQ(got.sheet_height, want.sheet_height);
    EXPECT_EQ(got.code_page, want.code_page);
    // The byte table set by CODEPAGE: one entry per code from 32 upward, as the code - 32 index in
    // CodePageTest shows.
    EXPECT_EQ(got.characters, want.characters);
    EXPECT_EQ(got.layout, want.layout);
    // The code points from CHARS and CHARS FILE, which the rows expect sorted and without
    // duplicates. CharsLinesAddUp gives 65-67, 0x20AC and 0x42, and expects 65, 66, 67, 0x20AC,
    // because 0x42 is 66 again.
    EXPECT_EQ(got.chars, want.chars);
    // Checked apart from chars. Rows in which every entry is dropped expect it to stay false.
    EXPECT_EQ(got.chars_given, want.chars_given);
    // Rows expect the default both when PAGES is never set and when it is refused. In PagesZero,
    // PAGES=0 removes the earlier PAGES=4.
    EXPECT_EQ(got.max_pages, want.max_pages);
    EXPECT_EQ(got.auto_size, want.auto_size);
    EXPECT_EQ(got.padding, want.padding);
    EXPECT_EQ(got.spacing, want.spacing);
    EXPECT_EQ(got.strict, want.strict);
    EXPECT_EQ(got.sdf_spread, want.sdf_spread);
    EXPECT_EQ(got.preview, want.preview);
    // Compared with == inside EXPECT_TRUE, so a failure reports only that the texts differ, not
    // what they were.
    EXPECT_TRUE(got.preview_text == want.preview_text);
}

// Reads the settings file in a fresh folder; the standard error it gave is in err.
SheetOptions ReadOptions(const TempFolder& folder, const std::string& file, std::string& err) {
    // Same steps as the body of SheetOptionsFileTest, shared by the tests below. The caller's
    // folder supplies the path that appears in every warning.
    WriteFile(folder / "settings.ini", file);
    // Clears earlier problems so that the check below sees only this read.
    ResetRunProblems();
    ::testing::internal::CaptureStderr();
    const RunSettings settings = ReadSettingsFile(SystemPathToText(folder / "settings.ini"));
    // Handed back through err so the caller can compare it with LineWarnings built from the same
    // folder.
    err = ::testing::internal::GetCapturedStderr();
    // A failure here is reported at this line rather than in the calling test; the test's name
    // tells which row it was.
    EXPECT_FALSE(RunHadProblem()) << "a warning does not fail the run";
    // Only the sheet part is returned; the RunSettings it came from is discarded.
    return settings.sheet;
}

// The standard error lines of the settings reader's warnings, each ":<line>: text".
std::string LineWarnings(const TempFolder& folder, const std::vector<std::string>& warnings) {
    // Unlike the first test body, this inserts no ': ', so each warning passed here must already
    // begin with ":<line>:". An empty list gives an empty string, which matches a read that
    // printed nothing.
    std::string text;
    for (const std::string& w : warnings)
        text += "glyphgrid: " + (folder / "settings.ini") + w + "\n";
    return text;
}

// One row of the second table. A row states only how the expected options differ from a default
// SheetOptions, so it need not restate the fields it leaves alone.
struct EngineCase {
    const char* name;
    std::string file;
    std::function<void(SheetOptions&)> expect;  // what differs from the defaults
    std::vector<std::string> warnings;          // ":<line>: text", in order
};

// Prints only the row's name, as PrintTo does for OptionsCase.
void PrintTo(const EngineCase& c, std::ostream* out) {
    *out << c.name;
}

class EngineOptionsFileTest : public ::testing::TestWithParam<EngineCase> {};

// Every field is compared, so a key that quietly changes an unrelated option fails the row as
// well.
TEST_P(EngineOptionsFileTest, ReadsTheKeysAndSettlesWhatDependsOnSeveral) {
    const EngineCase& c = GetParam();
    TempFolder folder;
    std::string err;
    const SheetOptions got = ReadOptions(folder, c.file, err);
    // The baseline is a default SheetOptions, which is what a file with none of these keys must
    // give; NoNewKeys differs from it only in bmfont.
    SheetOptions want;
    // An empty expect means the file must leave every option at its default. It is tested first
    // because calling an empty std::function throws std::bad_function_call.
    if (c.expect) c.expect(want);
    ExpectSameOptions(got, want);
    // The warnings are compared in full and in order, so a row that expects none also fails on any
    // stray warning.
    EXPECT_EQ(err, LineWarnings(folder, c.warnings));
}

// Shorthands for the expected changes.
auto Layout(LayoutKind layout, BmfontFormat bmfont = BmfontFormat::Text) {
    // Choosing FIT or PACK also switches the descriptor on, so this sets bmfont to Text unless the
    // row names another format, as LayoutKeepsAskedDescriptor does with XML.
    return [=](SheetOptions& o) {
        o.layout = layout;
        o.bmfont = bmfont;
    };
}
// Applies a and then b to the same options, so b wins where both set a field. Both are copied into
// the returned lambda, so temporaries can be passed.
auto Then(std::function<void(SheetOptions&)> a, std::function<void(SheetOptions&)> b) {
    return [=](SheetOptions& o) {
        a(o);
        b(o);
    };
}
// CHARS also forces a descriptor, so this sets bmfont to Text. Placed after Layout(L::Pack,
// B::Xml) inside Then, it would overwrite XML with Text, so the order of Then's arguments matters.
auto Chars(std::vector<char32_t> chars) {
    return [=](SheetOptions& o) {
        o.chars = chars;
        // Rows expect this only when a CHARS line kept at least one code point; rows in which
        // every entry is dropped use nullptr instead.
        o.chars_given = true;
        o.bmfont = BmfontFormat::Text;
    };
}

using L = LayoutKind;
// The usual expectation for LAYOUT=FIT or PACK with no BMFONT line: the layout plus a text
// descriptor.
const auto kFit = Layout(L::Fit);
const auto kPack = Layout(L::Pack);
// Printed once, on the line of the last CHARS or CHARS FILE key, when none of those lines kept a
// code point. The rows then expect chars_given to stay false and the descriptor to stay off.
const std::string kNoCharacterGiven = "CHARS gave no character; the codes 32 to 255 are used";

// GRID is the default layout, since LayoutGrid expects nothing changed. A settling warning carries
// the line of the key that gave way: a forced descriptor names the BMFONT line even when LAYOUT
// comes later, and the SDF move names the RENDER line. Malformed PADDING or SPACING gives zeros
// even after a valid line. The GRID warnings about boxes and pages appear even though LAYOUT=GRID
// is the last line, so the layout is settled only after the whole file is read.
INSTANTIATE_TEST_SUITE_P(Files, EngineOptionsFileTest,
                         ::
                             testing::
                                 Values(
                                     EngineCase{"NoNewKeys",
                                                "SIZE=12\nBMFONT=XML\n",
                                                [](SheetOptions& o) { o.bmfont = B::Xml; },
                                                {}},
                                     EngineCase{"LayoutFit", "LAYOUT=FIT", kFit, {}},
                                     EngineCase{"LayoutPack", " layout = pack ", kPack, {}},
                                     EngineCase{
                                         "LayoutGrid", "LAYOUT=FIT\nLAYOUT=GRID", nullptr, {}},
                                     EngineCase{
                                         "LayoutUnknown",
                                         "SIZE=12\nLAYOUT=ROWS",
                                         nullptr,
                                         {":2: LAYOUT=ROWS is not GRID, FIT or PACK; using GRID"}},
                                     EngineCase{"LayoutKeepsAskedDescriptor",
                                                "BMFONT=XML\nLAYOUT=PACK",
                                                Layout(L::Pack, B::Xml),
                                                {}},
                                     EngineCase{"BmfontBin",
                                                "BMFONT=BIN",
                                                [](SheetOptions& o) { o.bmfont = B::Binary; },
                                                {}},
                                     EngineCase{"BmfontJson",
                                                "LAYOUT=FIT\nbmfont=json",
                                                Layout(L::Fit, B::Json),
                                                {}},
                                     EngineCase{"BmfontOffWithLayout",
                                                "BMFONT=0\nLAYOUT=FIT",
                                                kFit,
                                                {":1: the descriptor is always written with "
                                                 "LAYOUT=FIT or PACK; "
                                                 "using BMFONT=TEXT"}},
                                     EngineCase{
                                         "BmfontUnknownWithLayout",
                                         "LAYOUT=PACK\nBMFONT=YAML",
                                         kPack,
                                         {":2: BMFONT=YAML is not TEXT, XML, BIN, JSON or 1; no "
                                          "descriptor is written",
                                          ":2: the descriptor is always written with LAYOUT=FIT or "
                                          "PACK; "
                                          "using BMFONT=TEXT"}},
                                     EngineCase{"BmfontOffWithChars",
                                                "CHARS=65\nBMFONT=0",
                                                Chars({65}),
                                                {":2: the descriptor is always written with CHARS; "
                                                 "using BMFONT=TEXT"}},
                                     EngineCase{"CharsLinesAddUp",
                                                "CHARS=65-67\nSIZE=12\nchars=u+20ac, 0x42",
                                                Chars({65, 66, 67, 0x20AC}),
                                                {}},
                                     EngineCase{"CharsBadEntry",
                                                "CHARS=65,zz",
                                                Chars({65}),
                                                {":1: CHARS entry \"zz\" is not a code point or a "
                                                 "range of "
                                                 "them; it is left out"}},
                                     EngineCase{"CharsEmpty",
                                                "CHARS=\nSIZE=12",
                                                nullptr,
                                                {":1: CHARS has an empty entry; it is left out",
                                                 ":1: " + kNoCharacterGiven}},
                                     EngineCase{"CharsAllBad",
                                                "CHARS=0x110000\nCHARS=126-32",
                                                nullptr,
                                                {":1: CHARS entry \"0x110000\" is beyond U+10FFFF; "
                                                 "it is left out",
                                                 ":2: CHARS entry \"126-32\" is a reversed range; "
                                                 "it is left out",
                                                 ":2: " + kNoCharacterGiven}},
                                     EngineCase{"CharsEmptyKeepsTheCodePage",
                                                "CODEPAGE=1252\nCHARS=",
                                                [](SheetOptions& o) {
                                                    // When CHARS keeps nothing, CODEPAGE stays in force
                                                    // and the descriptor stays off. In
                                                    // CharsReplaceTheCodePage, by contrast, a kept code
                                                    // point makes CODEPAGE ignored, with the warning on
                                                    // the CODEPAGE line.
                                                    o.code_page = "CP1252";
                                                    // The expected table is filled by the same
                                                    // CodePageCharacters call the reader's result must
                                                    // match. ASSERT_TRUE returns only from this lambda,
                                                    // so a refusal leaves the identity table in want and
                                                    // the comparison then fails too.
                                                    ASSERT_TRUE(
                                                        CodePageCharacters("1252", o.characters));
                                                },
                                                {":2: CHARS has an empty entry; it is left out",
                                                 ":2: " + kNoCharacterGiven}},
                                     EngineCase{
                                         "CharsReplaceTheCodePage",
                                         "CODEPAGE=1252\nCHARS=65",
                                         Chars({65}),
                                         {":1: CODEPAGE does not apply with CHARS; it is ignored"}},
                                     EngineCase{"CharsWithLayout",
                                                "LAYOUT=PACK\nCHARS=66",
                                                Then(kPack, Chars({66})),
                                                {}},
                                     EngineCase{
                                         "Pages",
                                         "LAYOUT=PACK\nPAGES=3",
                                         Then(kPack, [](SheetOptions& o) { o.max_pages = 3; }),
                                         {}},
                                     EngineCase{"PagesZero",
                                                "LAYOUT=PACK\nPAGES=4\nPAGES=0",
                                                kPack,
                                                {":3: PAGES=0 is not a number of 1 or more; the "
                                                 "pages are not "
                                                 "limited"}},
                                     EngineCase{"PagesJunk",
                                                "LAYOUT=FIT\nPAGES=two",
                                                kFit,
                                                {":2: PAGES=TWO is not a number of 1 or more; the "
                                                 "pages are not "
                                                 "limited"}},
                                     EngineCase{"PagesNegative",
                                                "LAYOUT=FIT\nPAGES=-2",
                                                kFit,
                                                {":2: PAGES=-2 is not a number of 1 or more; the "
                                                 "pages are not "
                                                 "limited"}},
                                     EngineCase{
                                         "SheetSizeAuto",
                                         "LAYOUT=FIT\nSheet Size=auto",
                                         Then(kFit, [](SheetOptions& o) { o.auto_size = true; }),
                                         {}},
                                     EngineCase{"SheetSizeOther",
                                                "LAYOUT=FIT\nSHEET SIZE=AUTO\nSHEET SIZE=512",
                                                kFit,
                                                {":3: SHEET SIZE=512 is not AUTO; the sheet has "
                                                 "SHEET WIDTH x "
                                                 "SHEET HEIGHT"}},
                                     EngineCase{"PaddingOne",
                                                "LAYOUT=PACK\nPADDING=2",
                                                Then(kPack,
                                                     [](SheetOptions& o) {
                                                         // A single number pads all four sides alike.
                                                         o.padding = {2, 2, 2, 2};
                                                     }),
                                                {}},
                                     EngineCase{"PaddingFour",
                                                "LAYOUT=PACK\nPADDING=1, 2,3 ,4",
                                                Then(kPack,
                                                     [](SheetOptions& o) {
                                                         // Four numbers go up, right, down, left, the order
                                                         // the warning text names, and blanks around the
                                                         // commas are allowed.
                                                         o.padding = {1, 2, 3, 4};
                                                     }),
                                                {}},
                                     EngineCase{"PaddingClamped",
                                                "LAYOUT=PACK\nPADDING=70,-1,0,64",
                                                Then(kPack,
                                                     [](SheetOptions& o) {
                                                         // Each side is clamped on its own to 0 to 64: 70
                                                         // becomes 64 and -1 becomes 0. The warning quotes
                                                         // the whole clamped list.
                                                         o.padding = {64, 0, 0, 64};
                                                     }),
                                                {":2: PADDING=70,-1,0,64 is outside 0 to 64; using "
                                                 "64,0,0,64"}},
                                     EngineCase{"PaddingOneClamped",
                                                "LAYOUT=PACK\nPADDING=100",
                                                Then(kPack,
                                                     [](SheetOptions& o) {
                                                         // A single out-of-range number is clamped once and
                                                         // then copied to all four sides, so the warning
                                                         // quotes just 64.
                                                         o.padding = {64, 64, 64, 64};
                                                     }),
                                                {":2: PADDING=100 is outside 0 to 64; using 64"}},
                                     EngineCase{"PaddingTwoNumbers",
                                                "LAYOUT=PACK\nPADDING=5\nPADDING=1,2",
                                                kPack,
                                                {":3: PADDING=1,2 is not n or up,right,down,left "
                                                 "(each 0 to "
                                                 "64); using 0"}},
                                     EngineCase{"PaddingJunk",
                                                "LAYOUT=PACK\nPADDING=1,2,x,4",
                                                kPack,
                                                {":2: PADDING=1,2,X,4 is not n or "
                                                 "up,right,down,left (each 0 to 64); "
                                                 "using 0"}},
                                     EngineCase{"PaddingEmpty",
                                                "LAYOUT=PACK\nPADDING=",
                                                kPack,
                                                {":2: PADDING= is not n or up,right,down,left "
                                                 "(each 0 to 64); using 0"}},
                                     EngineCase{
                                         "SpacingOne",
                                         "LAYOUT=FIT\nSPACING=3",
                                         Then(kFit,
                                              [](SheetOptions& o) {
                                                  // A single number sets both the horizontal and the
                                                  // vertical spacing.
                                                  o.spacing = {3, 3};
                                              }),
                                         {}},
                                     EngineCase{
                                         "SpacingTwo",
                                         "LAYOUT=FIT\nSPACING=1,2",
                                         Then(kFit,
                                              [](SheetOptions& o) {
                                                  // Two numbers are h and then v, the order the
                                                  // warning for a wrong count names.
                                                  o.spacing = {1, 2};
                                              }),
                                         {}},
                                     EngineCase{
                                         "SpacingClamped",
                                         "LAYOUT=FIT\nSPACING=65,0",
                                         Then(kFit,
                                              [](SheetOptions& o) {
                                                  // Clamped per number as with PADDING: 65 becomes 64
                                                  // while 0 stays.
                                                  o.spacing = {64, 0};
                                              }),
                                         {":2: SPACING=65,0 is outside 0 to 64; using 64,0"}},
                                     EngineCase{"SpacingThree",
                                                "LAYOUT=FIT\nSPACING=1,2,3",
                                                kFit,
                                                {":2: SPACING=1,2,3 is not n or h,v (each 0 to "
                                                 "64); using 0"}},
                                     EngineCase{"Strict",
                                                "STRICT=1",
                                                [](SheetOptions& o) { o.strict = true; },
                                                {}},
                                     EngineCase{
                                         "StrictOffAgain", "STRICT=1\nSTRICT=0", nullptr, {}},
                                     EngineCase{"StrictUnknown",
                                                "STRICT=1\nSTRICT=yes",
                                                nullptr,
                                                {":2: STRICT=YES is not 1 or 0; using 0"}},
                                     EngineCase{
                                         "SdfWithFit",
                                         "LAYOUT=FIT\nRENDER=SDF",
                                         Then(kFit, [](SheetOptions& o) { o.render = R::Sdf; }),
                                         {}},
                                     EngineCase{
                                         "SdfWithPack",
                                         "render=sdf\nLAYOUT=PACK",
                                         Then(kPack, [](SheetOptions& o) { o.render = R::Sdf; }),
                                         {}},
                                     EngineCase{"SdfMovesGridToFit",
                                                "SIZE=12\nRENDER=SDF",
                                                Then(kFit,
                                                     [](SheetOptions& o) { o.render = R::Sdf; }),
                                                {":2: RENDER=SDF needs room around each glyph, "
                                                 "which the GRID "
                                                 "layout does not give; using LAYOUT=FIT"}},
                                     EngineCase{"SdfMovesAskedGridToFitAndKeepsItsPadding",
                                                "LAYOUT=GRID\nPADDING=2\nRENDER=SDF",
                                                Then(kFit,
                                                     [](SheetOptions& o) {
                                                         // PADDING=2 was read while the layout was still
                                                         // GRID, yet it is kept and draws no GRID warning,
                                                         // because the layout settles as FIT once the file is
                                                         // read. SdfWithPack likewise takes a LAYOUT line
                                                         // after RENDER with no move.
                                                         o.render = R::Sdf;
                                                         o.padding = {2, 2, 2, 2};
                                                     }),
                                                {":3: RENDER=SDF needs room around each glyph, "
                                                 "which the GRID "
                                                 "layout does not give; using LAYOUT=FIT"}},
                                     EngineCase{"SdfSpread",
                                                "LAYOUT=FIT\nRENDER=SDF\nSDF SPREAD=16",
                                                Then(kFit,
                                                     [](SheetOptions& o) {
                                                         // 16 lies inside 2 to 32. A spread is stored even
                                                         // without RENDER=SDF, as SdfSpreadBounds shows, and
                                                         // SdfSpreadJunk shows the default is 8.
                                                         o.render = R::Sdf;
                                                         o.sdf_spread = 16;
                                                     }),
                                                {}},
                                     EngineCase{"SdfSpreadBounds",
                                                "SDF SPREAD=2",
                                                [](SheetOptions& o) { o.sdf_spread = 2; },
                                                {}},
                                     EngineCase{
                                         "SdfSpreadLow",
                                         "SDF SPREAD=1",
                                         [](SheetOptions& o) { o.sdf_spread = 2; },
                                         {":1: SDF SPREAD=1 is outside 2 to 32; using 2"}},
                                     EngineCase{"SdfSpreadHigh",
                                                "SDF SPREAD=40",
                                                [](SheetOptions& o) { o.sdf_spread = 32; },
                                                {":1: SDF SPREAD=40 is outside 2 to 32; using 32"}},
                                     EngineCase{"SdfSpreadJunk",
                                                "SDF SPREAD=12\nSDF SPREAD=wide",
                                                nullptr,
                                                {":2: SDF SPREAD=WIDE is not a number; using 8"}},
                                     EngineCase{"PreviewSample",
                                                "PREVIEW=1",
                                                [](SheetOptions& o) { o.preview = true; },
                                                {}},
                                     EngineCase{"PreviewOff", "PREVIEW=Hi\nPREVIEW=0", nullptr, {}},
                                     EngineCase{"PreviewTextKeepsCase",
                                                "PREVIEW= Hello, World=1 ",
                                                [](SheetOptions& o) {
                                                    // PREVIEW splits at the first '=' only, so the later
                                                    // '=' stays in the text. Blanks at both ends are
                                                    // trimmed, but inner blanks and letter case are
                                                    // kept, unlike the upper-cased values quoted for
                                                    // other keys.
                                                    o.preview = true;
                                                    // The text is held as code points. PREVIEW=1 turns
                                                    // the preview on and leaves preview_text at its
                                                    // default, and PREVIEW=0 turns it off again even
                                                    // after a text.
                                                    o.preview_text = U"Hello, World=1";
                                                },
                                                {}},
                                     EngineCase{"PreviewTextIsUtf8",
                                                "PREVIEW=Gr\xC3\xBC\xC3\x9F"
                                                "e \xE2\x82\xAC",
                                                [](SheetOptions& o) {
                                                    // The value is decoded as UTF-8, and the escaped
                                                    // bytes must give exactly the code points written
                                                    // below.
                                                    o.preview = true;
                                                    // Text that fails to decode, as in
                                                    // PreviewTextNotUtf8, still turns the preview on but
                                                    // keeps no text. The warning gives the 0-based
                                                    // offset of the first bad byte: 3, the byte right
                                                    // after caf.
                                                    o.preview_text = U"Gr\u00FC\u00DFe \u20AC";
                                                },
                                                {}},
                                     EngineCase{"PreviewTextNotUtf8",
                                                "PREVIEW=caf\xE9",
                                                [](SheetOptions& o) { o.preview = true; },
                                                {":1: PREVIEW text is not valid UTF-8 (at byte "
                                                 "offset 3); the "
                                                 "preview shows a "
                                                 "sample of the characters"}},
                                     EngineCase{"PreviewEmpty",
                                                "PREVIEW=1\nPREVIEW=",
                                                nullptr,
                                                {":2: PREVIEW has no value; no preview is made"}},
                                     EngineCase{"GridIgnoresBoxesAndPages",
                                                "PAGES=2\nPADDING=1\nSPACING=1\nSHEET "
                                                "SIZE=AUTO\nLAYOUT=GRID",
                                                nullptr,
                                                {":1: PAGES is ignored in the GRID layout",
                                                 ":2: PADDING is ignored in the GRID layout",
                                                 ":3: SPACING is ignored in the GRID layout",
                                                 ":4: SHEET SIZE is ignored in the GRID layout"}},
                                     EngineCase{"GridWithCharsIgnoresPadding",
                                                "CHARS=65\nPADDING=1",
                                                Chars({65}),
                                                {":2: PADDING is ignored in the GRID layout"}},
                                     EngineCase{
                                         "NearKeysAreUnknown",
                                         "CHARSFILE=a.txt\nSDF  SPREAD=4",
                                         nullptr,
                                         {":1: unknown key \"CHARSFILE\"; the line is ignored",
                                          ":2: unknown key \"SDF  SPREAD\"; the line is ignored"}}),
                         [](const auto& info) { return info.param.name; });

// CHARS FILE names its file with the case kept, relative to the working folder.
TEST(CharsFileKeyTest, ReadsTheNamedFileRelativeToTheWorkingFolder) {
    // The first CHARS FILE value is relative, with a blank and mixed case in its name and a
    // trailing blank after it, so it resolves only if the value is trimmed and its case kept.
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "Sets");
    // The newline in this file does not appear in the expected characters below.
    WriteFile(folder / "Sets/Cyrillic Caps.TXT", "\xD0\x90\xD0\x91\n");
    WriteFile(folder / "latin.txt", "ab");
    // The working folder belongs to the whole process, so it is saved here and put back for the
    // tests that follow.
    const std::filesystem::path saved = std::filesystem::current_path();
    // Moving into the temp folder makes the relative Sets/ name resolve there.
    std::filesystem::current_path(folder.Path());
    std::string err;
    const SheetOptions got =
        ReadOptions(folder,
                    "CHARS FILE = Sets/Cyrillic Caps.TXT \nchars file=" + (folder / "latin.txt") +
                        "\nCHARS=0x20",
                    err);
    // Put back right after the read, before the remaining checks and before the temp folder is
    // removed at the end of the test.
    std::filesystem::current_path(saved);
    SheetOptions want;
    // Expected in sorted order: 0x20 from the last line comes first, then a and b from latin.txt,
    // then the two code points from the Sets file, although that file was read first.
    Chars({0x20, U'a', U'b', 0x410, 0x411})(want);
    ExpectSameOptions(got, want);
    // No warning at all, not even for CHARS FILE and CHARS being used together.
    EXPECT_EQ(err, "");
}

TEST(CharsFileKeyTest, AnUnreadableFileIsWarnedAboutOnItsLine) {
    TempFolder folder;
    // The byte after A does not decode, hence offset 1 in the warning.
    WriteFile(folder / "bad.txt", "A\xFF");
    std::string err;
    const SheetOptions got = ReadOptions(
        folder,
        "SIZE=12\nCHARS FILE=" + (folder / "bad.txt") + "\nCHARS FILE=" + (folder / "gone.txt"),
        err);
    EXPECT_FALSE(got.chars_given) << "nothing was added";
    // A CHARS FILE that adds nothing does not force the descriptor, so bmfont stays None.
    EXPECT_EQ(got.bmfont, B::None);
    EXPECT_EQ(err, LineWarnings(
                       folder, {":2: CHARS FILE \"" + (folder / "bad.txt") +
                                    "\" is not valid UTF-8 (at byte offset 1); it adds nothing",
                                ":3: CHARS FILE \"" + (folder / "gone.txt") +
                                    "\" cannot be read: No such file or directory; it adds nothing",
                                ":3: " + kNoCharacterGiven}));
}

// The key table names exactly the keys the reader takes; other keys are left to the caller.
TEST(SheetOptionKeysTest, TableNamesTheKeysTheReaderTakes) {
    ::testing::internal::CaptureStderr();
    // Every key in the table must be accepted even with the value 1, which may draw warnings for
    // keys with a minimum above 1, so standard error is captured around both loops.
    for (const char* key : kSheetOptionKeys) {
        // Fresh options and lines for each key, so one key's result cannot affect the next.
        SheetOptions options;
        SheetOptionLines lines;
        EXPECT_TRUE(ReadSheetOption(key, "1", "1", "settings.ini", 1, options, lines)) << key;
    }
    // Keys that must be declined: other keys of the settings file, near spellings with the inner
    // blank dropped or a letter added or removed, and the empty key. A false return leaves the key
    // to the caller.
    for (const char* key : {"SIZE", "WIDTH", "SHEET", "SHEETWIDTH", "BMFONTS", "CHARSFILE", "CHAR",
                            "SDFSPREAD", "PAGE", ""}) {
        SheetOptions options;
        SheetOptionLines lines;
        EXPECT_FALSE(ReadSheetOption(key, "1", "1", "settings.ini", 1, options, lines)) << key;
    }
    ::testing::internal::GetCapturedStderr();
}

// What a byte stands for, checked against published code page tables.
struct CodePageCase {
    // Passed to CodePageCharacters as written, so the rows cover both a bare number and a
    // CP-prefixed name.
    const char* name;
    // A byte of at least 32, since it indexes the table as code - 32.
    int32_t code;
    // The expected code point, or kNoCharacter for a byte the page leaves undefined, such as 0x81
    // in 1252.
    int32_t character;
};

class CodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageTest, ByteStandsForItsCharacter) {
    // Zero-filled, so an entry that was never written shows up as 0.
    std::array<int32_t, kSheetCodeCount> characters{};
    // ASSERT, so a refused name ends the row before the table is read.
    ASSERT_TRUE(CodePageCharacters(GetParam().name, characters));
    // For code 0x80, this reads index 96.
    EXPECT_EQ(characters[static_cast<size_t>(GetParam().code - 32)], GetParam().character);
}

// No name generator is given, so gtest numbers these rows in order. The rows mix bytes whose
// meaning changes with bytes that map to themselves, such as 0x41 and 0xE9 in 1252 and 0x80 in
// ISO-8859-1.
INSTANTIATE_TEST_SUITE_P(
    Pages, CodePageTest,
    ::testing::Values(CodePageCase{"1252", 0x80, 0x20AC}, CodePageCase{"CP1252", 0x93, 0x201C},
                      CodePageCase{"1252", 0x94, 0x201D}, CodePageCase{"1252", 0x96, 0x2013},
                      CodePageCase{"1252", 0x85, 0x2026}, CodePageCase{"1252", 0x81, kNoCharacter},
                      CodePageCase{"1252", 0x41, 0x41}, CodePageCase{"1252", 0xE9, 0xE9},
                      CodePageCase{"437", 0xB0, 0x2591}, CodePageCase{"437", 0x80, 0xC7},
                      CodePageCase{"437", 0xFF, 0xA0}, CodePageCase{"ISO-8859-15", 0xA4, 0x20AC},
                      CodePageCase{"ISO-8859-1", 0x80, 0x80}, CodePageCase{"KOI8-R", 0xC1, 0x430},
                      CodePageCase{"1255", 0xE0, 0x5D0}, CodePageCase{"1258", 0xC3, 0x102}));

TEST(CodePageTest, UnknownNamesAreRefusedAndLeaveTheTableAlone) {
    // Starting from the identity table makes "left alone" checkable: any write by a refused call
    // would change an entry.
    std::array<int32_t, kSheetCodeCount> characters = SheetOptions::IdentityCharacters();
    EXPECT_FALSE(CodePageCharacters("NO-SUCH-PAGE", characters));
    // The empty name is refused as well, just as CODEPAGE= is in the first table.
    EXPECT_FALSE(CodePageCharacters("", characters));
    EXPECT_EQ(characters, SheetOptions::IdentityCharacters());
}

// Only a name made of digits alone gains the CP prefix. 8859-1 contains a dash and so passes
// through unchanged, as a named page does.
TEST(CodePageTest, NumberAloneMeansCp) {
    EXPECT_EQ(CodePageIconvName("1252"), "CP1252");
    EXPECT_EQ(CodePageIconvName("KOI8-R"), "KOI8-R");
    EXPECT_EQ(CodePageIconvName("8859-1"), "8859-1");
}

// iconv decides which code pages are single bytes, for every alias of an encoding.
TEST(CodePageTest, MultiByteAndStatefulEncodingsAreNotSingleByte) {
    // Each name must be refused, including several spellings of one encoding and bare numbers such
    // as 932 and 949.
    for (const char* name :
         {"UTF-8", "utf8",      "UTF-16", "UTF-16LE",    "UTF-32",      "UCS-2",       "UCS-4",
          "UTF-7", "SHIFT_JIS", "SJIS",   "932",         "EUC-JP",      "EUC-KR",      "GB18030",
          "GBK",   "BIG5",      "949",    "ISO-2022-JP", "ISO-2022-KR", "ISO-2022-CN", "IBM930"}) {
        EXPECT_FALSE(SingleByteCodePage(name)) << name;
    }
    // Each name must be accepted, including bare numbers and the plain ASCII name.
    for (const char* name : {"ISO-8859-1", "1252", "CP437", "KOI8-R", "ISO-8859-15", "1255", "1258",
                             "CP037", "MACINTOSH", "ASCII", "TSCII"}) {
        EXPECT_TRUE(SingleByteCodePage(name)) << name;
    }
}

// CodePageCharacters itself accepts a multi-byte encoding. Refusing one for the sheet happens in
// the reader, as CodePageMultiByte in the first table shows.
TEST(CodePageTest, MultiByteEncodingsGiveOnlyTheirSingleByteCharacters) {
    std::array<int32_t, kSheetCodeCount> characters{};
    ASSERT_TRUE(CodePageCharacters("UTF-8", characters));
    // A byte that decodes on its own keeps its code point.
    EXPECT_EQ(characters[0x41 - 32], 0x41);
    EXPECT_EQ(characters[0xC3 - 32], kNoCharacter) << "a lead byte alone is no character";
}

}  // namespace
}  // namespace glyphgrid
