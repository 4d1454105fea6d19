// End-to-end tests of engine mode and of what a game build asks of the command line: the
// outputs' names and page names, name collisions, the removal of an earlier run's pages, every
// key's option against its --set line, and settings that cannot be used, with the real
// executable on Debian's fonts in temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "command_line_run.h"
#include "support/bmfont_records.h"
#include "support/font_files.h"
#include "support/sheet_run.h"

namespace glyphgrid::testing {
namespace {

// The names of the files under a folder, relative to it.
std::set<std::string> FileNames(const fs::path& folder) {
    std::set<std::string> names;
    // A missing folder gives an empty set instead of reaching Snapshot, so a test that expects
    // nothing written can compare with an empty set whether or not the run created the folder.
    if (!fs::exists(folder)) return names;
    // Snapshot's keys are names relative to the folder, with subfolders kept, as in
    // "ui/DejaVuSans/16px.fnt"; only the names are needed here, not the bytes.
    for (const auto& [name, bytes] : Snapshot(folder)) names.insert(name);
    return names;
}

// The page file names of a text or binary descriptor, in page order.
std::vector<std::string> PageFiles(const fs::path& fnt) {
    const std::string file = ReadFile(fnt.string());
    std::vector<std::string> pages;
    // Any file that does not start with "BMF" is read as text records below.
    if (file.starts_with("BMF")) {
        // After "BMF" and the version, blocks of a type byte and a 32-bit little-endian length;
        // the pages block (3) holds the names, each ended by a zero byte.
        for (size_t at = 4; at + 5 <= file.size();) {
            uint32_t length = 0;
            for (int i = 0; i < 4; ++i) {
                // Bytes are put together low byte first: 0x2A, 0x01, 0, 0 gives 0x2A + 0x100 =
                // 298.
                length |= uint32_t{static_cast<unsigned char>(file[at + 1 + i])} << (8 * i);
            }
            // substr clips a length that runs past the end of the file, so a cut-off last block
            // still gives the bytes that are there.
            const std::string content = file.substr(at + 5, length);
            // Only blocks of type 3 enter this loop. For any other type the condition fails at
            // once, and the block is skipped whole.
            for (size_t name = 0; file[at] == 3 && name < content.size();) {
                // A last name with no closing zero makes find return npos, and min turns that into
                // the content's end, so the name still counts.
                const size_t end = std::min(content.find('\0', name), content.size());
                pages.push_back(content.substr(name, end - name));
                // This steps past the zero. For content "a.png\0b.png\0", end is 5 and then 11,
                // and name becomes 12, which ends the loop with two pages.
                name = end + 1;
            }
            // The next block starts after this one's header and content.
            at += 5 + size_t{length};
        }
        return pages;
    }
    for (const BmfontRecord& record : ParseBmfontText(file)) {
        // at() throws if a page record has no file field, and that fails the test that called it.
        if (record.tag == "page") pages.push_back(record.fields.at("file"));
    }
    return pages;
}

// The fields of a descriptor's info record.
std::map<std::string, std::string> InfoOf(const fs::path& fnt) {
    // The first info record wins. A descriptor with no info record gives an empty map, so a later
    // at() on it throws.
    for (const BmfontRecord& record : ParseBmfontText(ReadFile(fnt.string()))) {
        if (record.tag == "info") return record.fields;
    }
    return {};
}

// Runs the built glyphgrid with the test's work folder as its working folder, so relative -o, -n
// and settings paths all resolve under work_.
class EngineRun : public CommandLineRun {
  protected:
    RunResult Glyphgrid(const std::vector<std::string>& args) {
        return Run(tool_ / "glyphgrid", args, work_);
    }
};

TEST_F(EngineRun, OneCommandMakesATextDescriptorAndItsSmoothPagesInTheOutputFolder) {
    // With no -n, engine mode names the sheet from the font file's stem and the size.
    const RunResult run = Glyphgrid({"-e", "-f", kDejaVuSans, "-s", "32", "-o", "out"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The set must match exactly, so any extra file written to out, such as a preview or settings
    // file, fails the test.
    EXPECT_EQ(FileNames(work_ / "out"),
              (std::set<std::string>{"DejaVuSans_32.fnt", "DejaVuSans_32_0.png"}));
    const fs::path fnt = work_ / "out" / "DejaVuSans_32.fnt";
    ASSERT_EQ(PageFiles(fnt), std::vector<std::string>{"DejaVuSans_32_0.png"});
    Image page;
    ASSERT_TRUE(ReadPng(work_ / "out" / "DejaVuSans_32_0.png", page));
    // The page's size is checked against what the descriptor's common record declares, and the
    // char records are counted.
    int scaleW = 0, scaleH = 0, chars = 0;
    std::set<int> alphas;
    for (const BmfontRecord& record : ParseBmfontText(ReadFile(fnt.string()))) {
        if (record.tag == "common") {
            scaleW = record.Int("scaleW");
            scaleH = record.Int("scaleH");
        }
        if (record.tag == "char") ++chars;
    }
    EXPECT_EQ(page.width, scaleW);
    EXPECT_EQ(page.height, scaleH);
    EXPECT_LE(page.width, 2048);
    // This is only a lower bound, so the test does not hang on the exact size of the default
    // character set.
    EXPECT_GT(chars, 180);
    // Smooth pages: white with the coverage in alpha, so many levels of alpha.
    for (size_t i = 0; i < page.rgba.size(); i += 4) {
        EXPECT_EQ(page.rgba[i], 255);
        alphas.insert(page.rgba[i + 3]);
        if (page.rgba[i] != 255) break;
    }
    EXPECT_GT(alphas.size(), 100u) << "the coverage of a smooth page has many levels";
    // The first stdout line must begin with the sheet's path without extension, followed by a
    // colon. find returning 0 means the line starts with it.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n'))
                  .find((work_ / "out" / "DejaVuSans_32").string() + ":"),
              0u)
        << run.out;
}

TEST_F(EngineRun, ExplicitKeysWinAndTheDotOutputFolderIsShownPlainly) {
    // The first test shows that the engine defaults are a text descriptor and smooth pages. Here
    // the explicit --format and --render must replace both, even though --engine comes after them.
    const RunResult run = Glyphgrid({"-f", kDejaVuSans, "-s", "20", "-o", ".", "--engine",
                                     "--format", "xml", "--render", "mono"});
    ASSERT_EQ(run.status, 0) << run.err;
    // "-o ." must not show up as a literal "/./" in printed paths.
    EXPECT_EQ(run.out.find("/./"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find((work_ / "DejaVuSans_20:").string()), 0u) << run.out;
    const std::string xml = ReadFile((work_ / "DejaVuSans_20.fnt").string());
    // rfind from position 0 only tests a prefix, which is where the XML form's declaration must
    // stand.
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    Image page;
    ASSERT_TRUE(ReadPng(work_ / "DejaVuSans_20_0.png", page));
    // Starting at index 3 with a step of 4 visits every pixel's alpha.
    for (size_t i = 3; i < page.rgba.size(); i += 4) {
        ASSERT_TRUE(page.rgba[i] == 0 || page.rgba[i] == 255) << "RENDER=MONO wins: 1-bit pages";
    }
}

TEST_F(EngineRun, AFontThatCannotBeLoadedWritesNothing) {
    fs::create_directories(work_ / "fonts");
    // A folder argument reads fonts/ and settings.ini. The broken file fails with status 1, but
    // the good font still gets its sheet.
    WriteFile((work_ / "fonts" / "Broken.ttf").string(), "not a font at all");
    AddFont(work_, kDejaVuSans, "Sans.ttf");
    Settings(work_, "MODE=ENGINE\nSIZE=16\n");
    const RunResult run = Glyphgrid({work_.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "glyphgrid: " + (work_ / "fonts" / "Broken.ttf").string() +
                           ": cannot be loaded as a font at size 16; no sheet written\n");
    std::set<std::string> made = FileNames(work_);
    // Sans's sheet is made, so a font that cannot be loaded stops only its own sheet, and Broken
    // leaves no file of its own.
    EXPECT_EQ(made, (std::set<std::string>{"fonts/Broken.ttf", "fonts/Sans.ttf", "settings.ini",
                                           "Sans_16.fnt", "Sans_16_0.png"}));
}

// A table of names: the options, and every file the run writes under out/.
struct NameCase {
    const char* name;
    std::vector<std::string> args;
    std::set<std::string> files;  // besides the pages of a paged case
    // A paged case: the descriptor's pages, named as the pattern says with {k} the page
    // number padded to the width of the last one (or not), are every other file.
    const char* pagedDescriptor = nullptr;
    bool padded = false;
    // A lower bound on the page count, so the case really reaches two-digit page numbers: with 11
    // pages the last is 10.
    size_t fewestPages = 0;
};

// gtest prints a parameter through this overload, so a failing case shows its name instead of raw
// bytes.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputNames : public EngineRun, public ::testing::WithParamInterface<NameCase> {};

TEST_P(OutputNames, WriteExactlyTheseFiles) {
    std::vector<std::string> args = {"-f", kDejaVuSans, "-o", "out"};
    // The case's own options follow the font and the out folder.
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const RunResult run = Glyphgrid(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> expected = GetParam().files;
    if (const char* fnt = GetParam().pagedDescriptor) {
        const std::vector<std::string> pages = PageFiles(work_ / "out" / fnt);
        ASSERT_GE(pages.size(), GetParam().fewestPages);
        const std::string stem = fs::path(fnt).stem().string();
        // The width of the highest page number. With 11 pages the last index is 10 and the width
        // is 2, so a padded page 3 becomes "03" while an unpadded one stays "3".
        const size_t width = std::to_string(pages.size() - 1).size();
        for (size_t k = 0; k < pages.size(); ++k) {
            std::string number = std::to_string(k);
            if (GetParam().padded) number.insert(0, width - number.size(), '0');
            EXPECT_EQ(pages[k], stem + "_" + number + ".png");
            expected.insert(pages[k]);
        }
    }
    // An exact match, so a stray or missing page fails the test just as a wrong name does.
    EXPECT_EQ(FileNames(work_ / "out"), expected);
    for (const std::string& file : GetParam().files) {
        // Each listed descriptor must name at least one page, and each page must exist beside it.
        // This also checks pages in subfolders such as ui/DejaVuSans/.
        if (!file.ends_with(".fnt")) continue;
        EXPECT_FALSE(PageFiles(work_ / "out" / file).empty()) << file;
        for (const std::string& page : PageFiles(work_ / "out" / file)) {
            EXPECT_TRUE(fs::exists((work_ / "out" / file).parent_path() / page)) << page;
        }
    }
}

// In the two paged cases, a 64x64 sheet at size 48 pushes the 26 characters of codes 65 to 90 onto
// at least 11 pages. Cases without -e show the classic names: White and Aliased pages, and, with
// no -n, an output_16 folder holding a Settings.txt.
const NameCase kNameCases[] = {
    {"EngineDefault",
     {"-e", "-s", "12", "-s", "24"},
     {"DejaVuSans_12.fnt", "DejaVuSans_12_0.png", "DejaVuSans_24.fnt", "DejaVuSans_24_0.png"}},
    {"TemplateWithFolders",
     {"-e", "-s", "16", "-n", "ui/{font}/{size}px"},
     {"ui/DejaVuSans/16px.fnt", "ui/DejaVuSans/16px_0.png"}},
    {"FixedNameForOneSheet",
     {"-e", "-s", "16", "--name=ui_font"},
     {"ui_font.fnt", "ui_font_0.png"}},
    {"IndexPagesUnpadded",
     {"-e", "-s", "48", "--sheet-size", "64x64", "--chars", "65-90", "--page-names", "index", "-n",
      "f"},
     {"f.fnt"},
     "f.fnt",
     false,
     11},
    {"AlignedPagesPadded",
     {"-e", "-s", "48", "--sheet-size", "64x64", "--chars", "65-90", "-n", "f"},
     {"f.fnt"},
     "f.fnt",
     true,
     11},
    {"NoPageNumber",
     {"-e", "-s", "16", "--page-names=none"},
     {"DejaVuSans_16.fnt", "DejaVuSans_16.png"}},
    {"ClassicLayoutNamed",
     {"-s", "16", "--layout", "pack", "-n", "{size}/{font}"},
     {"16/DejaVuSans.fnt", "16/DejaVuSans_White.png", "16/DejaVuSans_Aliased.png"}},
    // Two pages named as a plain settings run names them, in the binary form, whose page
    // names must all be of one length: page 0 is numbered too, with as many digits as page 1.
    {"BinaryTwoPagesOfOneNameLength",
     {"-s", "48", "--layout", "pack", "--sheet-size", "64x64", "--chars", "65-67", "--format",
      "bin", "-n", "f"},
     {"f.fnt", "f_White_0.png", "f_White_1.png", "f_Aliased_0.png", "f_Aliased_1.png"}},
    {"ClassicGridKeepsItsFolders",
     {"-s", "16"},
     {"output_16/DejaVuSans_White.png", "output_16/DejaVuSans_Aliased.png",
      "output_16/DejaVuSans - Settings.txt"}},
};

INSTANTIATE_TEST_SUITE_P(Names, OutputNames, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sheets of one run that would get one name are refused before anything is made.
struct CollisionCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const CollisionCase& c, std::ostream* out) {
    *out << c.name;
}

class NameCollisions : public EngineRun, public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(NameCollisions, AreAUsageErrorAndWriteNothing) {
    // Each case gives two sheets one resolved name. For example, -n {size} with two fonts at size
    // 12 gives "12" for both.
    std::vector<std::string> args = {"-e", "-o", "out"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const RunResult run = Glyphgrid(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("; no sheets are made"), std::string::npos) << run.err;
    // Exactly one line of standard error, and the out folder stays empty or is never created.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(FileNames(work_ / "out"), std::set<std::string>{});
}

const CollisionCase kCollisionCases[] = {
    {"TwoSizesOneName", {"-f", kDejaVuSans, "-s", "12", "-s", "14", "-n", "ui_font"}},
    {"TwoFontsOneName", {"-f", kDejaVuSans, "-f", kDejaVuMono, "-s", "12", "-n", "{size}"}},
    {"FacesOfTwoFonts", {"-f", kDejaVuSans, "-f", kDejaVuMono, "-s", "12", "-n", "{face}_{size}"}},
};

INSTANTIATE_TEST_SUITE_P(Collisions, NameCollisions, ::testing::ValuesIn(kCollisionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineRun, AnEarlierRunsPagesAndOtherFormGoButNothingElse) {
    // The first run makes several 128x128 pages and a JSON descriptor. The second, with the text
    // default and fewer pages, must remove the old pages and the JSON file.
    const std::vector<std::string> base = {"-e", "-f", kDejaVuSans, "-s", "32", "-o", "out"};
    std::vector<std::string> many = base;
    many.insert(many.end(), {"--sheet-size", "128x128", "--format", "json"});
    ASSERT_EQ(Glyphgrid(many).status, 0);
    const std::set<std::string> before = FileNames(work_ / "out");
    ASSERT_GE(before.size(), 3u) << "several pages";
    ASSERT_TRUE(before.count("DejaVuSans_32.json"));
    WriteFile((work_ / "out" / "DejaVuSans_32_notes.txt").string(), "keep me");
    // This name has the shape of a page, but no descriptor listed it, so it must survive. Removal
    // goes by what the earlier run's descriptor named, not by the look of a file name.
    WriteFile((work_ / "out" / "DejaVuSans_32_99.png").string(), "not named by the descriptor");
    const RunResult again = Glyphgrid(base);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(FileNames(work_ / "out"),
              (std::set<std::string>{"DejaVuSans_32.fnt", "DejaVuSans_32_0.png",
                                     "DejaVuSans_32_notes.txt", "DejaVuSans_32_99.png"}));
    // Each removal is reported on stdout with the removed file's full path.
    EXPECT_NE(again.out.find((work_ / "out" / "DejaVuSans_32.json").string() +
                             ": removed (left from an earlier run)"),
              std::string::npos)
        << again.out;
}

// Each key's option writes the same bytes as its --set line.
struct FlagCase {
    const char* name;
    std::vector<std::string> flag;
    std::string set;
    // Options added to both runs, for keys whose effect needs another setting, such as padding
    // under --layout=pack.
    std::vector<std::string> both = {};  // given to both runs
};

void PrintTo(const FlagCase& c, std::ostream* out) {
    *out << c.name;
}

class FlagsAsSetLines : public EngineRun, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagsAsSetLines, WriteTheSameBytes) {
    // --no-settings keeps any settings file in the work folder out of both runs.
    const std::vector<std::string> base = {"-f", kDejaVuSans, "-s", "14", "--no-settings"};
    std::vector<std::string> withFlag = base, withSet = base;
    withFlag.insert(withFlag.end(), {"-o", "flag"});
    withFlag.insert(withFlag.end(), GetParam().flag.begin(), GetParam().flag.end());
    // Separate output folders keep one run from removing the other's files, and Snapshot compares
    // names relative to each folder.
    withSet.insert(withSet.end(), {"-o", "set", "--set", GetParam().set});
    // The shared options come after the flag or the --set line in both runs, so their order is the
    // same in each.
    withFlag.insert(withFlag.end(), GetParam().both.begin(), GetParam().both.end());
    withSet.insert(withSet.end(), GetParam().both.begin(), GetParam().both.end());
    const RunResult a = Glyphgrid(withFlag);
    const RunResult b = Glyphgrid(withSet);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    const auto flagFiles = Snapshot(work_ / "flag");
    // Two empty snapshots would compare equal, so the flag run must have written something.
    ASSERT_FALSE(flagFiles.empty());
    EXPECT_TRUE(flagFiles == Snapshot(work_ / "set"));
}

// The third field is the --set line the option must match. The fourth, where given, is passed to
// both runs.
const FlagCase kFlagCases[] = {
    {"Engine", {"-e"}, "MODE=ENGINE"},
    {"Layout", {"--layout", "fit"}, "LAYOUT=FIT"},
    {"Render", {"--render=smooth"}, "RENDER=SMOOTH"},
    {"Format", {"--format", "json"}, "BMFONT=JSON"},
    {"Chars", {"--chars", "65-70"}, "CHARS=65-70"},
    {"Codepage", {"--codepage", "1252"}, "CODEPAGE=1252"},
    {"Padding", {"--padding", "1,2,3,4"}, "PADDING=1,2,3,4", {"--layout=pack"}},
    {"SheetSize", {"--sheet-size", "256x128"}, "SHEET SIZE=256x128"},
    {"PageNames", {"--page-names", "index"}, "PAGE NAMES=INDEX", {"-e"}},
    {"Name", {"-n", "x/{size}"}, "NAME=x/{size}"},
    {"PreviewBare", {"--preview"}, "PREVIEW=1"},
    {"PreviewText", {"--preview=Hi"}, "PREVIEW=Hi"},
    {"SdfSpread", {"--sdf-spread", "4"}, "SDF SPREAD=4", {"--render", "sdf"}},
    {"Pages", {"--pages", "1"}, "PAGES=1", {"-e"}},
    {"Spacing", {"--spacing", "3,1"}, "SPACING=3,1", {"-e"}},
    {"SheetWidth", {"--sheet-width", "512"}, "SHEET WIDTH=512", {"-e"}},
};

INSTANTIATE_TEST_SUITE_P(Flags, FlagsAsSetLines, ::testing::ValuesIn(kFlagCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A key or value of the command line that cannot be used: status 2, one line naming the option
// as typed, nothing written.
struct BadInputCase {
    const char* name;
    std::vector<std::string> args;
    // The expected text has no trailing newline, which the test appends.
    std::string err;  // the whole standard error after "glyphgrid: "
};

void PrintTo(const BadInputCase& c, std::ostream* out) {
    *out << c.name;
}

class BadInput : public EngineRun, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInput, IsAUsageErrorNamingTheOption) {
    std::vector<std::string> args = {"-e", "-f", kDejaVuSans, "-s", "32", "-o", "out"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const RunResult run = Glyphgrid(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "glyphgrid: " + GetParam().err + "\n");
    // No out folder and an empty stdout, so validation ends before any sheet work starts.
    EXPECT_FALSE(fs::exists(work_ / "out"));
    EXPECT_EQ(run.out, "");
}

// Errors quote the option as typed: a separate value appears in quotes after the option, and a
// joined --x=value form appears bare. PADDING's value is upper-cased (x becomes X), while RENDER,
// PAGE NAMES and SHEET SIZE show theirs as typed. Suggestions come from one edit (PADDIN) or two
// edits (SHET SIZ) away, and none at all for FLAVOUR.
const BadInputCase kBadInputCases[] = {
    {"TypoWithSuggestion",
     {"--strict", "--set", "PADDIN=2"},
     "--set 'PADDIN=2': unknown key \"PADDIN\" (did you mean PADDING?)"},
    {"TwoEditsAway",
     {"--set", "SHET SIZ=AUTO"},
     "--set 'SHET SIZ=AUTO': unknown key \"SHET SIZ\" (did you mean SHEET SIZE?)"},
    {"FarFromEveryKey", {"--set", "FLAVOUR=red"}, "--set 'FLAVOUR=red': unknown key \"FLAVOUR\""},
    {"RenderTypo",
     {"--set", "RENDER=SMOOTHE"},
     "--set 'RENDER=SMOOTHE': RENDER=SMOOTHE is not THRESHOLD, MONO, SMOOTH, SDF, MSDF or MTSDF"},
    {"RenderFlagTypo",
     {"--render=smoothe"},
     "--render=smoothe: RENDER=smoothe is not THRESHOLD, MONO, SMOOTH, SDF, MSDF or MTSDF"},
    {"PaddingNotANumber",
     {"--padding", "x"},
     "--padding 'x': PADDING=X is not n or up,right,down,left (each 0 to 64)"},
    {"SheetSizeHalfGiven",
     {"--set", "SHEET SIZE=9x"},
     "--set 'SHEET SIZE=9x': SHEET SIZE=9x is not AUTO, CROP, WxH (each 32 to 8192), AUTO,CROP or WxH,CROP"},
    {"UnknownField",
     {"-n", "{fonts}"},
     "-n '{fonts}': NAME={fonts} has \"{fonts}\", which is not {font}, {size} or {face}"},
    {"PageNamesTypo",
     {"--page-names=alligned"},
     "--page-names=alligned: PAGE NAMES=alligned is not ALIGNED, INDEX or NONE"},
};

INSTANTIATE_TEST_SUITE_P(Input, BadInput, ::testing::ValuesIn(kBadInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineRun, ACharsFileThatCannotBeReadIsAUsageError) {
    // The relative CHARS FILE path is resolved against the working folder, and the error reports
    // the full path and the system's reason.
    const RunResult run =
        Glyphgrid({"-e", "-f", kDejaVuSans, "-o", "out", "--set", "CHARS FILE=nosuch.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "glyphgrid: --set 'CHARS FILE=nosuch.txt': CHARS FILE \"" +
                           (work_ / "nosuch.txt").string() +
                           "\" cannot be read: No such file or directory\n");
    EXPECT_FALSE(fs::exists(work_ / "out"));
}

TEST_F(EngineRun, StrictMakesSettingsWarningsErrorsAndNoSettingsReadsNone) {
    Settings(work_, "[Settings]\nPADDIN=2\nSIZE=20\n");
    const std::vector<std::string> args = {"-e", "-f", kDejaVuSans, "-o", "out"};
    std::vector<std::string> strict = args;
    strict.push_back("--strict");
    // With --strict, the settings warning becomes a usage error, and nothing is written.
    const RunResult failed = Glyphgrid(strict);
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.err,
              "glyphgrid: " + (work_ / "settings.ini").string() + ":2: unknown key \"PADDIN\"\n");
    EXPECT_FALSE(fs::exists(work_ / "out"));

    // Without --strict, the line is skipped with a warning, and SIZE=20 from the file still
    // applies.
    const RunResult lenient = Glyphgrid(args);
    EXPECT_EQ(lenient.status, 0);
    EXPECT_EQ(lenient.err, "glyphgrid: " + (work_ / "settings.ini").string() +
                               ":2: unknown key \"PADDIN\"; the line is ignored\n");
    EXPECT_EQ(FileNames(work_ / "out"),
              (std::set<std::string>{"DejaVuSans_20.fnt", "DejaVuSans_20_0.png"}));

    // --no-settings skips the file entirely, so even with --strict the bad line is never seen and
    // the size falls back to 16.
    std::vector<std::string> none = strict;
    none.push_back("--no-settings");
    const RunResult alone = Glyphgrid(none);
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_TRUE(fs::exists(work_ / "out" / "DejaVuSans_16.fnt")) << "the default size 16";

    WriteFile((work_ / "game.ini").string(), "SIZE=18\n");
    std::vector<std::string> other = args;
    // --settings reads another file, given relative to the working folder, in place of
    // settings.ini.
    other.insert(other.end(), {"--settings", "game.ini"});
    EXPECT_EQ(Glyphgrid(other).status, 0);
    EXPECT_TRUE(fs::exists(work_ / "out" / "DejaVuSans_18.fnt"));
}

// The faces of a collection: told apart by "_<face>" after the font's name, or where {face}
// places them.
TEST_F(EngineRun, FacesOfACollectionAreNamedApart) {
    // The collection is built under root_, outside the work folder.
    const std::string pair = (root_ / "Pair.ttc").string();
    ASSERT_TRUE(MakeFontCollection(pair, {kDejaVuSans, kDejaVuMono}));
    const RunResult plain = Glyphgrid({"-e", "-f", pair, "-s", "12", "-o", "a"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Without {face}, each face gets "_<index>" after the file's stem: Pair_0_12 and Pair_1_12.
    EXPECT_EQ(FileNames(work_ / "a"), (std::set<std::string>{"Pair_0_12.fnt", "Pair_0_12_0.png",
                                                             "Pair_1_12.fnt", "Pair_1_12_0.png"}));
    const RunResult placed =
        Glyphgrid({"-e", "-f", pair, "-s", "12", "-o", "b", "-n", "{size}/{font}-{face}"});
    ASSERT_EQ(placed.status, 0) << placed.err;
    EXPECT_EQ(FileNames(work_ / "b"), (std::set<std::string>{"12/Pair-0.fnt", "12/Pair-0_0.png",
                                                             "12/Pair-1.fnt", "12/Pair-1_0.png"}));
    // Face 1 is the second font given to MakeFontCollection, so its info record names the
    // monospace family.
    EXPECT_EQ(InfoOf(work_ / "b" / "12" / "Pair-1.fnt").at("face"), "DejaVu Sans Mono");
}

TEST_F(EngineRun, PagesWithoutANumberNeedASheetOfOnePage) {
    // At size 48 a 64x64 sheet needs more than one page, which PAGE NAMES=NONE cannot name. The
    // run fails with status 1 rather than usage status 2, and nothing is kept.
    const RunResult run = Glyphgrid({"-e", "-f", kDejaVuSans, "-s", "48", "-o", "out",
                                     "--sheet-size", "64x64", "--page-names", "none"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(kDejaVuSans + ": needs "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("but PAGE NAMES=NONE names one only; no sheet written"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(FileNames(work_ / "out"), std::set<std::string>{});
}

// Sections by a font's file name and by a pattern: their keys apply to those fonts only, their
// SIZE lines replace the sizes, and a "[Settings]"-style line is a comment that ends a section.
TEST_F(EngineRun, FontSectionsByNameAndPattern) {
    AddFont(work_, kDejaVuSans, "Title.ttf");
    AddFont(work_, kDejaVuMono, "Ui.ttf");
    AddFont(work_, kDejaVuMono, "Code.otf");
    Settings(work_,
             "[Settings]\nMODE=ENGINE\nFONT FILES=ttf,otf\nSIZE=12\n[Title.ttf]\nSIZE=48\n"
             "RENDER=MONO\n[*.otf]\nSIZE=20\nSIZE=24\nPADDIN=3\n[Settings]\nPADDING=1\n");
    const RunResult run = Glyphgrid({work_.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "glyphgrid: " + (work_ / "settings.ini").string() +
                           ":11: unknown key \"PADDIN\"; the line is ignored\n")
        << "a section's line is warned about once";
    std::set<std::string> sheets;
    for (const std::string& name : FileNames(work_)) {
        if (name.ends_with(".fnt")) sheets.insert(name);
    }
    EXPECT_EQ(sheets,
              (std::set<std::string>{"Code_20.fnt", "Code_24.fnt", "Title_48.fnt", "Ui_12.fnt"}));
    for (const std::string& fnt : sheets) {
        const auto info = InfoOf(work_ / fnt);
        // A single padding number is written as the same value on all four sides.
        EXPECT_EQ(info.at("padding"), "1,1,1,1")
            << fnt << ": the line after [Settings] is everyone's";
        EXPECT_EQ(info.at("smooth"), fnt == "Title_48.fnt" ? "0" : "1") << fnt;
    }
    // A font named on the command line takes its section by its file's name.
    const RunResult named =
        Glyphgrid({work_.string(), "-f", (work_ / "fonts" / "Title.ttf").string(), "-o", "again"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(FileNames(work_ / "again"),
              (std::set<std::string>{"Title_48.fnt", "Title_48_0.png"}));
}

}  // namespace
}  // namespace glyphgrid::testing
