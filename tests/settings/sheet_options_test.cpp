// The sheet options' settings keys, each alone: the descriptor, the code page, the render mode
// and the sheet's size.
#include "settings/sheet_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/filesystem.h"
#include "options_reading.h"
#include "report/run_problems.h"
#include "settings/settings.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

using testing::ExpectSameOptions;
using testing::LineWarnings;
using testing::ReadOptions;
using testing::TempFolder;
using testing::WriteFile;

// One settings file and the sheet options it should produce, together with the exact warnings on
// standard error.
struct OptionsCase {
    const char* name;
    std::string file;
    // The cases show that an unknown value resets this to None even after a valid line, and that
    // BMFONT=0 turns an earlier one off.
    BmfontFormat bmfont;
    // An unknown value resets this to Threshold, even after a valid line.
    RenderMode render;
    // The cases show values clamped to 32..8192 with a warning, and an empty value clamped to 32.
    // A negative value such as -640 is taken as 640 without a warning, but -2147483648, whose
    // magnitude does not fit int32_t, clamps to 32 with a warning.
    int32_t width;
    int32_t height;
    // A bare number such as 1252 becomes "CP1252", and a name is upper-cased. An unknown, empty or
    // multi-byte page leaves this empty, with a warning that ISO-8859-1 is used.
    std::string codePage;
    std::vector<std::string> warnings;  // one per line of standard error, in order
};

// Lets gtest print a case by its name.
void PrintTo(const OptionsCase& c, std::ostream* out) {
    *out << c.name;
}

class SheetOptionsFileTest : public ::testing::TestWithParam<OptionsCase> {};

// Reads a single settings file and checks every sheet option and the captured standard error
// together. Key names are matched regardless of case and surrounding blanks, and CRLF line ends
// are accepted, as the cases show.
TEST_P(SheetOptionsFileTest, ReadsTheKeysWithWarningsForUnusableValues) {
    const OptionsCase& c = GetParam();
    TempFolder folder;
    WriteFile(folder / "settings.ini", c.file);
    // Clears the run-wide problem flag so the check at the end sees only this read.
    ResetRunProblems();
    ::testing::internal::CaptureStderr();
    // Standard error is captured only around the read, so each warning it prints is compared in
    // full.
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
    // Every warning case must still leave the run without a problem.
    EXPECT_FALSE(RunHadProblem()) << "a warning does not fail the run";
    // With no usable code page, the character table must be the identity one.
    if (c.codePage.empty()) {
        EXPECT_EQ(o.characters, SheetOptions::IdentityCharacters());
    }
}

using B = BmfontFormat;
using R = RenderMode;

// Lines are read in order and a later key replaces an earlier one. An unusable value replaces it
// with the default, not with the last valid value.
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
                    {":2: BMFONT=binary is not TEXT, XML, BIN, JSON or 1; no descriptor is "
                     "written"}},
        OptionsCase{"BmfontUnknownAfterAValidLine",
                    "BMFONT=XML\nBMFONT=binary",
                    B::None,
                    R::Threshold,
                    1024,
                    512,
                    "",
                    {":2: BMFONT=binary is not TEXT, XML, BIN, JSON or 1; no descriptor is "
                     "written"}},
        OptionsCase{"RenderEchoedAsTyped",
                    "RENDER=mono2",
                    B::None,
                    R::Threshold,
                    1024,
                    512,
                    "",
                    {":1: RENDER=mono2 is not THRESHOLD, MONO, SMOOTH, SDF, MSDF or MTSDF; using THRESHOLD"}},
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
        OptionsCase{
            "RenderUnknown",
            "RENDER=LCD",
            B::None,
            R::Threshold,
            1024,
            512,
            "",
            {":1: RENDER=LCD is not THRESHOLD, MONO, SMOOTH, SDF, MSDF or MTSDF; using THRESHOLD"}},
        OptionsCase{
            "RenderUnknownAfterAValidLine",
            "RENDER=MONO\r\nRENDER=LCD",
            B::None,
            R::Threshold,
            1024,
            512,
            "",
            {":2: RENDER=LCD is not THRESHOLD, MONO, SMOOTH, SDF, MSDF or MTSDF; using THRESHOLD"}},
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
                    {":2: code page \"utf8\" is a multi-byte or stateful encoding, but each tile "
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

}  // namespace
}  // namespace glyphgrid
