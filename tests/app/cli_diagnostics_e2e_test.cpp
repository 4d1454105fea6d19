// End-to-end tests of the run's diagnostics on the command line: settings warnings, failed
// writes, escaped names, sheets that fall short, fonts of several kinds and names, and folders
// that cannot be read or made.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "command_line_run.h"
#include "support/font_files.h"
#include "support/reference_sheet.h"
#include "support/temp_folder.h"

namespace glyphgrid::testing {
namespace {

TEST_F(CommandLineRun, SettingsWarningsNameTheirLines) {
    Settings(work_,
             "; sizes\r\nSIZ=16\r\n[more]\r\nSIZES=12,16,24\r\n\r\nSIZE=2\r\nWIDTH=16px\r\n"
             "# done\r\nBMFONT=TEXT\r\n");
    AddFont(work_, kDejaVuSans, "Sans.ttf");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0);
    const std::string file = "glyphgrid: " + work_.string() + "/settings.ini";
    EXPECT_EQ(run.err, file + ":2: unknown key \"SIZ\"; the line is ignored\n" + file +
                           ":4: the value \"12,16,24\" is read as 12; \",16,24\" after it is "
                           "ignored\n" +
                           file + ":6: size 2 is ignored; sizes must be 3 or more\n" + file +
                           ":7: the value \"16px\" is read as 16; \"px\" after it is ignored\n" +
                           file + ":7: width 16 is raised to 32\n");
    // With a descriptor the drawing surface holds the whole sheet whatever the window's size,
    // so the narrow window is no reason for a warning.
    EXPECT_TRUE(fs::exists(work_ / "output_12" / "Sans_White.png"));
    EXPECT_FALSE(fs::exists(work_ / "output_16"));
}

TEST_F(CommandLineRun, FailedWritesGiveTheSystemsReason) {
    Settings(work_, "SIZE=16\n");
    AddFont(work_, kDejaVuSans, "Sans.ttf");
    WriteFile((work_ / "output_16").string(), "in the way");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 1);
    const std::string out = "glyphgrid: " + work_.string() + "/output_16/Sans";
    EXPECT_EQ(run.err, out + "_White.png: cannot be written: Not a directory\n" + out +
                           "_Aliased.png: cannot be written: Not a directory\n" + out +
                           " - Settings.txt: cannot be written: Not a directory\n");
    EXPECT_EQ(Summary(run.out), "glyphgrid: 0 sheets written for 1 font, 3 problems, T s\n");
}

TEST_F(CommandLineRun, ControlCharactersInNamesAreEscaped) {
    Settings(work_, "SIZE=12\n");
    AddFont(work_, kDejaVuSans, "new\nline.ttf");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0) << run.err;
    const ExpectedSheet expected = ComputeSheet(kDejaVuSans, 12);
    ExpectSheetFiles(work_ / "output_12" / "new\nline", expected);
    EXPECT_TRUE(
        run.out.starts_with(ProgressLine(work_.string() + "/output_12/new\\nline", expected)))
        << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2)
        << "one progress line, one summary";
}

TEST_F(CommandLineRun, SheetsReportCharactersThatDidNotFitAndGlyphsOutsideTheirTiles) {
    Settings(work_, "SIZE=48\nSIZE=12\n");
    AddFont(work_, kLiberationSerif, "Serif.ttf");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0) << run.err;
    const ExpectedSheet large = ComputeSheet(kLiberationSerif, 48);
    const ExpectedSheet small = ComputeSheet(kLiberationSerif, 12);
    ASSERT_LT(large.tileCount, 224) << "the test needs characters that do not fit";
    ASSERT_FALSE(small.overhanging.empty()) << "the test needs glyphs outside their tiles";
    const std::string progress = ProgressLine(work_.string() + "/output_48/Serif", large) +
                                 ProgressLine(work_.string() + "/output_12/Serif", small);
    EXPECT_TRUE(run.out.starts_with(progress)) << progress << run.out;
    EXPECT_NE(progress.find(" characters did not fit"), std::string::npos);
    EXPECT_NE(progress.find(" reach outside their tiles: "), std::string::npos);
}

TEST_F(CommandLineRun, SurfaceThatCannotBeOpenedLeavesEarlierOutputsUntouched) {
    Settings(tool_, "SIZE=12\n");
    AddFont(tool_, kDejaVuSans, "Sans.ttf");
    ASSERT_EQ(Run(tool_ / "glyphgrid", {}, root_).status, 0);
    const auto earlier = Snapshot(tool_);
    ASSERT_EQ(earlier.count("output_12/Sans_White.png"), 1u);

    for (const char* settings : {"WIDTH=100000\nSIZE=12\n", "SIZE=12\nHEIGHT=16385\n"}) {
        SCOPED_TRACE(settings);
        Settings(tool_, settings);
        auto expected = earlier;
        expected["settings.ini"] = settings;
        const RunResult run = Run(tool_ / "glyphgrid", {}, root_);
        EXPECT_EQ(run.status, 1);
        const bool wide = std::string(settings).starts_with("WIDTH");
        EXPECT_EQ(run.err, "glyphgrid: " + tool_.string() + "/settings.ini: a drawing surface of " +
                               (wide ? "100000 x 512" : "1024 x 16385") +
                               " cannot be opened (the largest is 16384 x 16384); no sheets are "
                               "made\n");
        EXPECT_EQ(Summary(run.out), "glyphgrid: 0 sheets written for 0 fonts, 1 problem, T s\n");
        EXPECT_TRUE(Snapshot(tool_) == expected) << "earlier outputs stay byte for byte";
    }
}

// The fonts, sizes, output folder and settings of the command line stand in for the folder's:
// each face of a collection and a CFF font, in the order given, at the sizes given, under the
// output folder, with a --set key. The folder's own fonts and sizes are not used.
TEST_F(CommandLineRun, FontSizeOutputAndSetOptionsMakeTheNamedSheets) {
    Settings(tool_, "SIZE=12\n");
    AddFont(tool_, kDejaVuSans, "Unused.ttf");
    const fs::path src = root_ / "src";
    fs::create_directories(src);
    ASSERT_TRUE(MakeFontCollection((src / "Pair.ttc").string(), {kDejaVuSans, kLiberationSerif}));
    ASSERT_TRUE(MakeCffFont((src / "Cff.otf").string(), kDejaVuSans));
    const RunResult run = Run(tool_ / "glyphgrid",
                              {"-f", "src/Pair.ttc", "--font=src/Cff.otf", "-s", "14", "--size=20",
                               "-o", "build/out", "--set", "BMFONT=TEXT"},
                              root_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::pair<std::string, std::string>> fonts = {
        {"Pair_0", kDejaVuSans}, {"Pair_1", kLiberationSerif}, {"Cff", (src / "Cff.otf").string()}};
    std::string progress;
    for (const auto& [base, path] : fonts) {
        for (const int size : {14, 20}) {
            const ExpectedSheet expected = ComputeSheet(path, size);
            const fs::path out = root_ / "build/out" / ("output_" + std::to_string(size)) / base;
            ExpectSheetFiles(out, expected);
            EXPECT_NE(ReadFile(out.string() + ".fnt").find("file=\"" + base + "_White.png\""),
                      std::string::npos)
                << "the --set key applies";
            progress += ProgressLine(out.string(), expected);
        }
    }
    EXPECT_EQ(run.out.substr(0, progress.size()), progress);
    EXPECT_EQ(Summary(run.out), "glyphgrid: 6 sheets written for 3 fonts, 0 problems, T s\n");
    EXPECT_EQ(Snapshot(tool_).size(), 3u) << "nothing is written beside the executable";

    // Without --output, a run of named fonts works in the current folder: its settings.ini is
    // read and the output folders are made there, as with any command.
    Settings(root_, "BMFONT=XML\n");
    const RunResult here = Run(tool_ / "glyphgrid", {"-f", "src/Cff.otf", "-s", "14"}, root_);
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(here.err, "");
    const fs::path cff = root_ / "output_14" / "Cff";
    ExpectSheetFiles(cff, ComputeSheet((src / "Cff.otf").string(), 14));
    EXPECT_TRUE(ReadFile(cff.string() + ".fnt").starts_with("<?xml")) << "its settings.ini applies";
    EXPECT_EQ(Snapshot(tool_).size(), 3u) << "nothing is written beside the executable";
}

// FONT FILES reads .otf and .ttc files of the fonts folder too; the fonts are taken in name
// order, without regard to case first, whatever order the folder lists them in.
TEST_F(CommandLineRun, FontFilesReadsOtfAndTtcInNameOrder) {
    Settings(work_, "SIZE=12\nFONT FILES=ttf,otf,ttc\n");
    fs::create_directories(work_ / "fonts");
    ASSERT_TRUE(MakeFontCollection((work_ / "fonts/c.TTC").string(), {kDejaVuMono, kDejaVuSans}));
    // A collection of one face keeps its plain name.
    ASSERT_TRUE(MakeFontCollection((work_ / "fonts/d.ttc").string(), {kLiberationSerif}));
    ASSERT_TRUE(MakeCffFont((work_ / "fonts/B.otf").string(), kLiberationSerif));
    AddFont(work_, kLiberationSerif, "a.ttf");
    AddFont(work_, kDejaVuSans, "b.ttf");
    AddFont(work_, kDejaVuMono, "A.TTF");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::pair<std::string, std::string>> fonts = {
        {"A", kDejaVuMono}, {"a", kLiberationSerif}, {"B", (work_ / "fonts/B.otf").string()},
        {"b", kDejaVuSans}, {"c_0", kDejaVuMono},    {"c_1", kDejaVuSans},
        {"d", kLiberationSerif}};
    std::string progress;
    for (const auto& [base, path] : fonts) {
        const ExpectedSheet expected = ComputeSheet(path, 12);
        ExpectSheetFiles(work_ / "output_12" / base, expected);
        progress += ProgressLine((work_ / "output_12" / base).string(), expected);
    }
    EXPECT_EQ(run.out.substr(0, progress.size()), progress);
    EXPECT_EQ(Summary(run.out), "glyphgrid: 7 sheets written for 7 fonts, 0 problems, T s\n");
}

// Font.ttf and Font.TTF, or a face of Pair.ttc and Pair_1.ttf, would write the same files: the
// first in name order keeps them, each later one is a problem and is not drawn.
TEST_F(CommandLineRun, TwoFontsWithOneBaseNameAreReportedAndTheFirstKept) {
    Settings(work_, "SIZE=12\nFONT FILES=ttf,ttc\n");
    AddFont(work_, kLiberationSerif, "Font.ttf");
    AddFont(work_, kDejaVuSans, "Font.TTF");
    ASSERT_TRUE(
        MakeFontCollection((work_ / "fonts/Pair.ttc").string(), {kDejaVuMono, kLiberationSerif}));
    AddFont(work_, kDejaVuSans, "Pair_1.ttf");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 1);
    const std::string fonts = "glyphgrid: " + (work_ / "fonts/").string();
    EXPECT_EQ(run.err, fonts + "Font.ttf: would give its sheets the name \"Font\" of " +
                           (work_ / "fonts/Font.TTF").string() +
                           ", whose sheets it would replace; it is not used\n" + fonts +
                           "Pair_1.ttf: would give its sheets the name \"Pair_1\" of " +
                           (work_ / "fonts/Pair.ttc").string() +
                           " face 1, whose sheets it would replace; it is not used\n");
    ExpectSheetFiles(work_ / "output_12/Font", ComputeSheet(kDejaVuSans, 12));
    ExpectSheetFiles(work_ / "output_12/Pair_0", ComputeSheet(kDejaVuMono, 12));
    ExpectSheetFiles(work_ / "output_12/Pair_1", ComputeSheet(kLiberationSerif, 12));
    EXPECT_EQ(Summary(run.out), "glyphgrid: 3 sheets written for 3 fonts, 2 problems, T s\n");
}

// A size with a minus sign is still made, now with a notice; a multi-byte CODEPAGE is refused,
// and the sheet is the ISO-8859-1 one.
TEST_F(CommandLineRun, MinusSignAndMultiByteCodePageAreNoticed) {
    Settings(work_, "SIZE=-14\nCODEPAGE=UTF-8\n");
    AddFont(work_, kDejaVuSans, "Sans.ttf");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string file = "glyphgrid: " + (work_ / "settings.ini").string();
    EXPECT_EQ(run.err, file + ":1: size -14 is read as 14; the minus sign is dropped\n" + file +
                           ":2: code page \"UTF-8\" is a multi-byte or stateful encoding, but each "
                           "tile stands for one byte (CHARS asks for any characters); using "
                           "ISO-8859-1\n");
    ExpectSheetFiles(work_ / "output_14/Sans", ComputeSheet(kDejaVuSans, 14));
}

// A fonts folder that is there but cannot be listed, and output folders that cannot be made,
// fail the run (status 1) with the system's reason, once each; an --output folder that cannot
// be made is a usage error. Run as an unprivileged user (root reads and writes anything).
TEST_F(CommandLineRun, FoldersThatCannotBeReadOrMadeFailTheRun) {
    const bool root = getuid() == 0;
    if (root && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to drop root with";
    Settings(work_, "SIZE=12\nSIZE=16\n");
    AddFont(work_, kDejaVuSans, "a.ttf");
    AddFont(work_, kDejaVuSans, "b.ttf");
    using fs::perms;
    for (const fs::path& folder : {root_, tool_, work_ / "fonts"}) {
        fs::permissions(folder, perms::owner_all | perms::group_read | perms::group_exec |
                                    perms::others_read | perms::others_exec);
    }
    fs::permissions(work_, perms::owner_read | perms::owner_exec | perms::group_read |
                               perms::group_exec | perms::others_read | perms::others_exec);
    const auto runUnprivileged = [&](std::vector<std::string> args) {
        if (!root) return Run(tool_ / "glyphgrid", args, root_);
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                   (tool_ / "glyphgrid").string()});
        return Run("/usr/bin/setpriv", args, root_);
    };

    const RunResult outputs = runUnprivileged({"work"});
    EXPECT_EQ(outputs.status, 1) << outputs.err;
    const std::string w = "glyphgrid: " + work_.string();
    EXPECT_EQ(outputs.err, w +
                               "/output_12: cannot be made: Permission denied; no sheets of size "
                               "12 are written\n" +
                               w +
                               "/output_16: cannot be made: Permission denied; no sheets of "
                               "size 16 are written\n");
    EXPECT_EQ(Summary(outputs.out), "glyphgrid: 0 sheets written for 2 fonts, 2 problems, T s\n");

    const RunResult output = runUnprivileged({"-o", "work/out", "work"});
    EXPECT_EQ(output.status, 2);
    EXPECT_EQ(output.err, w + "/out: cannot be made as the --output folder: Permission denied\n");
    EXPECT_EQ(output.out, "");

    fs::permissions(work_ / "fonts", perms::none);
    const RunResult listing = runUnprivileged({"work"});
    fs::permissions(work_ / "fonts", perms::owner_all);
    EXPECT_EQ(listing.status, 1);
    EXPECT_EQ(listing.err, w + "/fonts: cannot be listed: Permission denied; no sheets are made\n");
    EXPECT_EQ(Summary(listing.out), "glyphgrid: 0 sheets written for 0 fonts, 1 problem, T s\n");
    fs::permissions(work_, perms::owner_all);
}

}  // namespace
}  // namespace glyphgrid::testing
