// The sheet options' settings keys and the code pages behind CODEPAGE.
#include "generator/sheet_options.h"

#include <gtest/gtest.h>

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

struct OptionsCase {
    const char* name;
    std::string file;
    BmfontFormat bmfont;
    RenderMode render;
    int32_t width;
    int32_t height;
    std::string codePage;
    std::vector<std::string> warnings;  // one per line of standard error, in order
};

void PrintTo(const OptionsCase& c, std::ostream* out) {
    *out << c.name;
}

class SheetOptionsFileTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(SheetOptionsFileTest, ReadsTheKeysWithWarningsForUnusableValues) {
    const OptionsCase& c = GetParam();
    TempFolder folder;
    WriteFile(folder / "settings.ini", c.file);
    ResetRunProblems();
    ::testing::internal::CaptureStderr();
    const RunSettings settings = ReadSettingsFile(SystemPathToText(folder / "settings.ini"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const SheetOptions& o = settings.sheet;
    EXPECT_EQ(o.bmfont, c.bmfont);
    EXPECT_EQ(o.render, c.render);
    EXPECT_EQ(o.sheet_width, c.width);
    EXPECT_EQ(o.sheet_height, c.height);
    EXPECT_EQ(o.code_page, c.codePage);
    std::string expected;
    for (const std::string& w : c.warnings) {
        // A warning of the settings reader itself comes as ":<line>: text".
        expected +=
            "glyphgrid: " + (folder / "settings.ini") + (w.starts_with(":") ? "" : ": ") + w + "\n";
    }
    EXPECT_EQ(err, expected);
    EXPECT_FALSE(RunHadProblem()) << "a warning does not fail the run";
    if (c.codePage.empty()) {
        EXPECT_EQ(o.characters, SheetOptions::IdentityCharacters());
    }
}

using B = BmfontFormat;
using R = RenderMode;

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
                    {":2: BMFONT=BINARY is not TEXT, XML or 1; no descriptor is written"}},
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
                    {":1: RENDER=LCD is not THRESHOLD, MONO or SMOOTH; using THRESHOLD"}},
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

// The key table names exactly the keys the reader takes; other keys are left to the caller.
TEST(SheetOptionKeysTest, TableNamesTheKeysTheReaderTakes) {
    ::testing::internal::CaptureStderr();
    for (const char* key : kSheetOptionKeys) {
        SheetOptions options;
        EXPECT_TRUE(ReadSheetOption(key, "1", "settings.ini", 1, options)) << key;
    }
    for (const char* key : {"SIZE", "WIDTH", "SHEET", "SHEETWIDTH", "BMFONTS", ""}) {
        SheetOptions options;
        EXPECT_FALSE(ReadSheetOption(key, "1", "settings.ini", 1, options)) << key;
    }
    ::testing::internal::GetCapturedStderr();
}

// What a byte stands for, checked against published code page tables.
struct CodePageCase {
    const char* name;
    int32_t code;
    int32_t character;
};

class CodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageTest, ByteStandsForItsCharacter) {
    std::array<int32_t, kSheetCodeCount> characters{};
    ASSERT_TRUE(CodePageCharacters(GetParam().name, characters));
    EXPECT_EQ(characters[static_cast<size_t>(GetParam().code - 32)], GetParam().character);
}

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
    std::array<int32_t, kSheetCodeCount> characters = SheetOptions::IdentityCharacters();
    EXPECT_FALSE(CodePageCharacters("NO-SUCH-PAGE", characters));
    EXPECT_FALSE(CodePageCharacters("", characters));
    EXPECT_EQ(characters, SheetOptions::IdentityCharacters());
}

TEST(CodePageTest, NumberAloneMeansCp) {
    EXPECT_EQ(CodePageIconvName("1252"), "CP1252");
    EXPECT_EQ(CodePageIconvName("KOI8-R"), "KOI8-R");
    EXPECT_EQ(CodePageIconvName("8859-1"), "8859-1");
}

TEST(CodePageTest, MultiByteEncodingsGiveOnlyTheirSingleByteCharacters) {
    std::array<int32_t, kSheetCodeCount> characters{};
    ASSERT_TRUE(CodePageCharacters("UTF-8", characters));
    EXPECT_EQ(characters[0x41 - 32], 0x41);
    EXPECT_EQ(characters[0xC3 - 32], kNoCharacter) << "a lead byte alone is no character";
}

}  // namespace
}  // namespace glyphgrid
