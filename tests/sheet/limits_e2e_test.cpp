// End-to-end runs at the limits of the engine layouts: glyphs too large for any page at huge
// sizes are left out and told of, never written as empty boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bmfont_records.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace glyphgrid::testing;

// Runs the tool on one font file with the arguments, its outputs under the folder; a
// memoryKiB above 0 caps its address space.
RunResult RunOnFont(const TempFolder& folder, const std::string& arguments, long memoryKiB = 0) {
    if (!fs::exists(folder.Path() / "glyphgrid")) {
        fs::copy_file(GLYPHGRID_EXE, folder.Path() / "glyphgrid");
    }
    return RunToolIn(folder.Path(), "",
                     "--no-window -o '" + folder.Path().string() + "' " + arguments, memoryKiB);
}

struct HugeCase {
    const char* name;
    const char* layout;
    const char* render;
    int size;
};

void PrintTo(const HugeCase& c, std::ostream* out) {
    *out << c.name;
}

class HugeGlyphs : public ::testing::TestWithParam<HugeCase> {};

// A glyph whose pixels no page can hold is left out and named as not fitting, whether FreeType
// renders it (beyond the back buffer) or refuses it (too large for its rasteriser); the blank
// space stays, and a strict run fails.
TEST_P(HugeGlyphs, AreLeftOutAsNotFitting) {
    const HugeCase& c = GetParam();
    TempFolder folder;
    const std::string size = std::to_string(c.size);
    const RunResult run = RunOnFont(
        folder, "--strict -f '" + kDejaVuSans + "' -s " + size + " --set LAYOUT=" + c.layout +
                    " --set RENDER=" + c.render + " --set CHARS=0x20,0x41,0x57");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("2 characters do not fit on a 1024 x 512 page at size " + size +
                           "; left out: U+0041 A, U+0057 W"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("1 character on 1 page of 1024 x 512; 2 left out"), std::string::npos)
        << run.out;
    const auto records =
        ParseBmfontText(ReadFile(folder / ("output_" + size + "/DejaVuSans.fnt")));
    const auto chars = Only(records, "char");
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].Int("id"), 32);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HugeGlyphs,
    ::testing::Values(HugeCase{"PackBeyondTheBackBuffer", "PACK", "SMOOTH", 5200},
                      HugeCase{"FitBeyondTheBackBuffer", "FIT", "SMOOTH", 5200},
                      HugeCase{"PackRefusedByTheRasteriser", "PACK", "SMOOTH", 60000},
                      HugeCase{"FitRefusedByTheRasteriser", "FIT", "SMOOTH", 60000},
                      HugeCase{"SdfRefusedByTheRasteriser", "PACK", "SDF", 60000}),
    [](const ::testing::TestParamInfo<HugeCase>& info) { return std::string(info.param.name); });

// A settings line repeating a wide range costs the memory of its distinct characters, not of
// every repetition: 300 times the million code points of the supplementary planes (over a
// gigabyte when each repetition was expanded) run in a 400 MiB address space.
TEST(CharsRanges, RepeatedRangesCostTheirDistinctCharacters) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory, which ulimit -v forbids";
#endif
    TempFolder folder;
    std::string line = "CHARS=0x41-0x42";
    for (int i = 0; i < 300; ++i) line += ",0x10000-0x10FFFF";
    WriteFile(folder / "settings.ini", line + "\nLAYOUT=PACK\n");
    const RunResult run =
        RunOnFont(folder, "-f '" + kDejaVuMono + "' -s 8 '" + folder.Path().string() + "'",
                  400 * 1024);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("of the 1048578 asked-for characters at size 8"), std::string::npos)
        << run.err.substr(0, 400);
    const auto chars =
        Only(ParseBmfontText(ReadFile(folder / "output_8/DejaVuSansMono.fnt")), "char");
    ASSERT_GE(chars.size(), 2u);
    EXPECT_EQ(chars[0].Int("id"), 0x41);
    EXPECT_EQ(chars[1].Int("id"), 0x42);
}

// A file whose reported size is 0 (the files of /proc) is read to its end: every character of
// the process's status text is asked for, not only its first byte.
TEST(CharsFile, ReportedSizeZeroIsReadToTheEnd) {
    TempFolder folder;
    const RunResult run = RunOnFont(folder, "-f '" + kDejaVuMono +
                                                "' -s 8 --set LAYOUT=PACK "
                                                "--set 'CHARS FILE=/proc/self/status'");
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<int> ids;
    for (const auto& c :
         Only(ParseBmfontText(ReadFile(folder / "output_8/DejaVuSansMono.fnt")), "char")) {
        ids.push_back(c.Int("id"));
    }
    // "Name:", "VmPeak:" and "Threads:" are lines of every process's status.
    for (const int expected : {'N', 'a', ':', 'V', 'm', 'P', 'T', 'h'}) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), expected), ids.end()) << char(expected);
    }
}

struct LinkCase {
    const char* name;
    const char* reason;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputLinks : public ::testing::TestWithParam<LinkCase> {};

// An --output naming a symbolic link that leads nowhere is refused with the reason following
// the link gives, not mkdir's "File exists".
TEST_P(OutputLinks, NameTheRealReason) {
    TempFolder folder;
    const fs::path out = folder.Path() / "out";
    if (std::string(GetParam().name) == "Loop") {
        fs::create_symlink(folder.Path() / "other", out);
        fs::create_symlink(out, folder.Path() / "other");
    } else {
        fs::create_symlink(folder.Path() / "none" / "x", out);
    }
    fs::copy_file(GLYPHGRID_EXE, folder.Path() / "glyphgrid");
    const RunResult run = RunToolIn(folder.Path(), "",
                                    "--no-window -s 8 -f '" + kDejaVuMono + "' -o '" +
                                        out.string() + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "glyphgrid: " + out.string() + ": cannot be made as the --output folder: " +
                           GetParam().reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Links, OutputLinks,
    ::testing::Values(LinkCase{"Loop", "Too many levels of symbolic links"},
                      LinkCase{"Dangling", "No such file or directory"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// A window too large to open is named by the --set option that asked for it, not by a
// settings file that does not exist.
TEST(SetOptions, SurfaceTooLargeNamesTheOption) {
    TempFolder folder;
    const RunResult run =
        RunOnFont(folder, "-f '" + kDejaVuMono + "' -s 8 --set HEIGHT=100 --set WIDTH=100000 --set HEIGHT=512");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "glyphgrid: --set 'WIDTH=100000': a drawing surface of 100000 x 512 cannot be "
              "opened (the largest is 16384 x 16384); no sheets are made\n");
}

// Each notice about an entry of a long --set CHARS value quotes the entry and the start of the
// option, so standard error grows with the value's length, not with its square. Entries that
// cannot be used on the command line are usage errors: nothing is drawn.
TEST(SetOptions, NoticesAboutEntriesQuoteTheEntry) {
    TempFolder folder;
    std::string value;
    for (int i = 0; i < 2000; ++i) value += (i ? ",zz" : "zz") + std::to_string(i);
    const RunResult run =
        RunOnFont(folder, "-f '" + kDejaVuMono + "' -s 8 --set 'CHARS=" + value + "'");
    EXPECT_EQ(run.status, 2);
    size_t lines = 0, longest = 0;
    for (size_t at = 0; at < run.err.size();) {
        const size_t end = run.err.find('\n', at);
        const size_t length = (end == std::string::npos ? run.err.size() : end) - at;
        longest = std::max(longest, length);
        ++lines;
        at = end == std::string::npos ? run.err.size() : end + 1;
    }
    EXPECT_EQ(lines, 2000u);  // one per entry
    EXPECT_LT(longest, 300u);
    EXPECT_NE(run.err.find("glyphgrid: --set 'CHARS=zz0,zz1,zz2,zz3,zz4,zz5,zz6,zz7,zz8,zz9,zz10,"
                           "zz11,zz12,zz1\u2026': CHARS entry \"zz1999\" is not a code point or a "
                           "range of them\n"),
              std::string::npos)
        << run.err.substr(0, 300);
}

// A preview text far longer than a preview can show is cut to the height limit with a notice,
// within a 500 MiB address space (the whole text would make an image near a gigabyte), and the
// sheet's own files are written with status 0.
TEST(Preview, LongTextIsCutToTheHeightLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory, which ulimit -v forbids";
#endif
    TempFolder folder;
    std::string text;
    for (int i = 0; i < 4500; ++i) text += "The quick brown fox jumps over the lazy dog. ";
    WriteFile(folder / "settings.ini", "LAYOUT=PACK\nPREVIEW=" + text + "\n");
    const RunResult run = RunOnFont(
        folder, "-f '" + kDejaVuSans + "' -s 96 '" + folder.Path().string() + "'", 500 * 1024);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string preview = folder / "output_96/DejaVuSans_Preview.png";
    EXPECT_NE(run.err.find(preview + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" lines of the text are left out, to keep the preview within 4096 "
                           "pixels of height\n"),
              std::string::npos)
        << run.err;
    Image image;
    ASSERT_TRUE(ReadPng(preview, image));
    EXPECT_LE(image.height, 4096);
    EXPECT_GT(image.height, 3900);  // as many lines as fit
    Image page;
    EXPECT_TRUE(ReadPng(folder / "output_96/DejaVuSans_White.png", page));
    EXPECT_TRUE(fs::exists(folder / "output_96/DejaVuSans.fnt"));
}

}  // namespace
