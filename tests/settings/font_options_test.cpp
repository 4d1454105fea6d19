// The keys of the engine layouts' fonts and pages: HINTING, FALLBACK and the CROP of SHEET SIZE,
// read from settings files, with the warnings for values that cannot be used and for the GRID
// layout, which ignores them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "io/filesystem.h"
#include "options_reading.h"
#include "settings/sheet_options.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

using testing::ExpectSameOptions;
using testing::LineWarnings;
using testing::ReadOptions;
using testing::TempFolder;
using testing::WriteFile;

// Absolute system font paths; FallbackChainInOrder, FallbackThatIsNoFontIsLeftOut and
// GridIgnoresEachKeyOnce put them in the file, and the parameterised test copies kThai into its
// folder, so both fonts must exist on the machine running the tests.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kThai = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf";

// One row of the table: a settings file, how the options it should give differ from the defaults,
// and the exact warnings it should print.
struct FontKeyCase {
    const char* name;
    std::string file;  // "{dir}" stands for the folder the file is read in
    // A null expect leaves the defaults untouched apart from the PACK layout and text BMFont
    // format the test adds itself.
    std::function<void(SheetOptions&, const std::string& dir)> expect;  // besides LAYOUT=PACK
    std::vector<std::string> warnings;  // ":<line>: text", in order; "{dir}" as in file
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const FontKeyCase& c, std::ostream* out) {
    *out << c.name;
}

// Replaces each "{dir}" with the temporary folder's path, so a row written before the folder
// exists can name files inside it.
std::string WithFolder(std::string text, const std::string& dir) {
    for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
        // The 5 is the length of "{dir}".
        text.replace(at, 5, dir);
    }
    return text;
}

auto Hinting(HintingKind kind) {
    return [=](SheetOptions& o, const std::string&) { o.hinting = kind; };
}
// Sets both fields together, since every SHEET SIZE row states whether AUTO and CROP are on.
auto Size(bool autoSize, bool crop) {
    return [=](SheetOptions& o, const std::string&) {
        o.auto_size = autoSize;
        o.crop = crop;
    };
}
// The fallback paths, "{dir}" standing for the folder.
auto Fallbacks(std::vector<std::string> paths) {
    // The paths are captured by value because the lambda runs after the Fallbacks call that built
    // it has returned.
    return [=](SheetOptions& o, const std::string& dir) {
        for (const std::string& path : paths)
            o.fallbacks.push_back(SystemPathToText(WithFolder(path, dir)));
    };
}

class FontKeysTest : public ::testing::TestWithParam<FontKeyCase> {};

// Read in a folder holding fonts/Thai.ttf and fonts/notes.txt, with the folder as the working
// folder (FALLBACK names are taken from its fonts folder).
TEST_P(FontKeysTest, ReadsTheKeyWithItsWarnings) {
    const FontKeyCase& c = GetParam();
    TempFolder folder;
    // Relative FALLBACK names resolve under the fonts folder of the working folder: "more/Thai
    // Sans.ttf" becomes "{dir}/fonts/more/Thai Sans.ttf", and the blank in that name checks that
    // it stays one path.
    std::filesystem::create_directories(folder.Path() / "fonts" / "more");
    std::filesystem::copy_file(kThai, folder.Path() / "fonts" / "more" / "Thai Sans.ttf");
    // A file that exists but is not a font, for the "not a font file" warning.
    WriteFile(folder / "fonts/notes.txt", "not a font");
    const std::string dir = folder.Path().string();
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    std::string err;
    const SheetOptions got = ReadOptions(folder, WithFolder(c.file, dir), err);
    // Restored straight after reading, so the working folder does not leak into later tests.
    std::filesystem::current_path(saved);
    SheetOptions want;
    // The GRID rows keep the default layout and BMFont format, so PACK and Text are set only for
    // the other rows.
    const bool grid = c.file.find("LAYOUT=GRID") != std::string::npos;
    if (!grid) {
        want.layout = LayoutKind::Pack;
        want.bmfont = BmfontFormat::Text;
    }
    if (c.expect) c.expect(want, dir);
    ExpectSameOptions(got, want);
    std::vector<std::string> warnings;
    // Warnings that name files hold the folder path, so "{dir}" is filled in here too.
    for (const std::string& w : c.warnings) warnings.push_back(WithFolder(w, dir));
    EXPECT_EQ(err, LineWarnings(folder, warnings));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FontKeysTest,
    ::testing::Values(
        FontKeyCase{"HintingNone", "LAYOUT=PACK\nHINTING=none", Hinting(HintingKind::None), {}},
        FontKeyCase{
            "HintingLight", "LAYOUT=PACK\nhinting = Light", Hinting(HintingKind::Light), {}},
        FontKeyCase{"HintingFull", "LAYOUT=PACK\nHINTING=FULL", Hinting(HintingKind::Full), {}},
        FontKeyCase{"HintingAuto", "LAYOUT=PACK\nHINTING=AUTO", Hinting(HintingKind::Auto), {}},
        FontKeyCase{"HintingDefaultAfterAnother",
                    "LAYOUT=PACK\nHINTING=AUTO\nHINTING=DEFAULT",
                    nullptr,
                    {}},
        FontKeyCase{
            "HintingUnknown",
            "LAYOUT=PACK\nHINTING=LIGHT\nHINTING=SLIGHT",
            nullptr,
            {":3: HINTING=SLIGHT is not DEFAULT, NONE, LIGHT, FULL or AUTO; using DEFAULT"}},
        FontKeyCase{"SheetSizeCrop", "LAYOUT=PACK\nSHEET SIZE=crop", Size(false, true), {}},
        FontKeyCase{
            "SheetSizeAutoCrop", "LAYOUT=PACK\nSHEET SIZE=Auto, Crop", Size(true, true), {}},
        FontKeyCase{"SheetSizeCropAuto", "LAYOUT=PACK\nSHEET SIZE=CROP,AUTO", Size(true, true), {}},
        FontKeyCase{"SheetSizeCropTwice",
                    "LAYOUT=PACK\nSHEET SIZE=AUTO\nSHEET SIZE=CROP,CROP",
                    nullptr,
                    {":3: SHEET SIZE=CROP,CROP is not AUTO, CROP, WxH (each 32 to 8192), AUTO,CROP or WxH,CROP; the sheet has "
                     "SHEET WIDTH x SHEET HEIGHT"}},
        FontKeyCase{"SheetSizeCropEmptyPart",
                    "LAYOUT=PACK\nSHEET SIZE=CROP,",
                    nullptr,
                    {":2: SHEET SIZE=CROP, is not AUTO, CROP, WxH (each 32 to 8192), AUTO,CROP or WxH,CROP; the sheet has "
                     "SHEET WIDTH x SHEET HEIGHT"}},
        FontKeyCase{"FallbackChainInOrder",
                    "LAYOUT=PACK\nFALLBACK=more/Thai Sans.ttf\nFallback = " + kDejaVu,
                    Fallbacks({"{dir}/fonts/more/Thai Sans.ttf", kDejaVu}),
                    {}},
        FontKeyCase{"FallbackThatIsNoFontIsLeftOut",
                    "LAYOUT=PACK\nFALLBACK=notes.txt\nFALLBACK=gone.ttf\nFALLBACK=" + kThai,
                    Fallbacks({kThai}),
                    {":2: FALLBACK \"{dir}/fonts/notes.txt\" cannot be used as a font: not a "
                     "font file; it is left out of the chain",
                     ":3: FALLBACK \"{dir}/fonts/gone.ttf\" cannot be used as a font: No such "
                     "file or directory; it is left out of the chain"}},
        FontKeyCase{"FallbackEmpty",
                    "LAYOUT=PACK\nFALLBACK=  ",
                    nullptr,
                    {":2: FALLBACK has no font file; it adds no font"}},
        FontKeyCase{"GridIgnoresEachKeyOnce",
                    "HINTING=NONE\nFALLBACK=" + kThai + "\nSHEET SIZE=CROP\nFALLBACK=" + kDejaVu +
                        "\nHINTING=AUTO\nLAYOUT=GRID",
                    nullptr,
                    {":2: FALLBACK is ignored in the GRID layout",
                     ":3: SHEET SIZE is ignored in the GRID layout",
                     ":5: HINTING is ignored in the GRID layout"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glyphgrid
