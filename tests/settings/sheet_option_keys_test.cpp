// The sheet options' keys read from files: CHARS FILE, the table of keys, and the code pages
// behind CODEPAGE.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "options_reading.h"
#include "settings/char_set.h"
#include "settings/sheet_options.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

using testing::ExpectSameOptions;
using testing::LineWarnings;
using testing::ReadOptions;
using testing::TempFolder;
using testing::WriteFile;

// CHARS FILE names its file with the case kept, relative to the working folder.
TEST(CharsFileKeyTest, ReadsTheNamedFileRelativeToTheWorkingFolder) {
    // CHARS FILE paths are taken relative to the working folder, so the test makes a subfolder and
    // moves into it before reading.
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "Sets");
    WriteFile(folder / "Sets/Cyrillic Caps.TXT", "\xD0\x90\xD0\x91\n");
    WriteFile(folder / "latin.txt", "ab");
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    std::string err;
    // The trailing blank after the first file name is dropped, while the blank inside it and its
    // case are kept. The three lines add to one set rather than replace each other, and the set
    // ends up in code order, not line order.
    const SheetOptions got =
        ReadOptions(folder,
                    "CHARS FILE = Sets/Cyrillic Caps.TXT \nchars file=" + (folder / "latin.txt") +
                        "\nCHARS=0x20",
                    err);
    std::filesystem::current_path(saved);
    SheetOptions want;
    want.chars = {0x20, U'a', U'b', 0x410, 0x411};
    want.chars_given = true;
    // Once characters are given, the text descriptor is chosen as well; the next test shows it
    // staying None when nothing is added.
    want.bmfont = BmfontFormat::Text;
    ExpectSameOptions(got, want);
    EXPECT_EQ(err, "");
}

TEST(CharsFileKeyTest, AnUnreadableFileIsWarnedAboutOnItsLine) {
    TempFolder folder;
    WriteFile(folder / "bad.txt", "A\xFF");
    std::string err;
    const SheetOptions got = ReadOptions(
        folder,
        "SIZE=12\nCHARS FILE=" + (folder / "bad.txt") + "\nCHARS FILE=" + (folder / "gone.txt"),
        err);
    EXPECT_FALSE(got.chars_given) << "nothing was added";
    EXPECT_EQ(got.bmfont, BmfontFormat::None);
    EXPECT_EQ(err, LineWarnings(
                       folder, {":2: CHARS FILE \"" + (folder / "bad.txt") +
                                    "\" is not valid UTF-8 (at byte offset 1); it adds nothing",
                                ":3: CHARS FILE \"" + (folder / "gone.txt") +
                                    "\" cannot be read: No such file or directory; it adds nothing",
                                ":3: CHARS gave no character; the codes 32 to 255 are used"}));
}

// The key table names exactly the keys the reader takes; other keys are left to the caller.
TEST(SheetOptionKeysTest, TableNamesTheKeysTheReaderTakes) {
    ::testing::internal::CaptureStderr();
    // Every key in the table is taken with the value "1"; stderr is captured so that any warnings
    // about that value are thrown away.
    for (const char* key : kSheetOptionKeys) {
        SheetOptions options;
        SheetOptionLines lines;
        EXPECT_TRUE(ReadSheetOption(key, "1", "1", "settings.ini", 1, options, lines)) << key;
    }
    // Near misses are refused: keys with the blank left out, plural or shortened forms, keys the
    // caller reads such as SIZE and WIDTH, and the empty key.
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
    const char* name;
    int32_t code;
    int32_t character;
};

void PrintTo(const CodePageCase& c, std::ostream* out) {
    *out << c.name << " byte " << c.code;
}

class CodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageTest, ByteStandsForItsCharacter) {
    // The table holds one character per byte from 32 up, so byte b sits at index b - 32.
    std::array<int32_t, kSheetCodeCount> characters{};
    ASSERT_TRUE(CodePageCharacters(GetParam().name, characters));
    EXPECT_EQ(characters[static_cast<size_t>(GetParam().code - 32)], GetParam().character);
}

// "1252" and "CP1252" name the same page. A byte with no character gives kNoCharacter, as 0x81
// does in 1252, and in ISO-8859-1 every byte gives the code of the same number, as 0x80 does.
INSTANTIATE_TEST_SUITE_P(
    Pages, CodePageTest,
    ::testing::Values(CodePageCase{"1252", 0x80, 0x20AC}, CodePageCase{"CP1252", 0x93, 0x201C},
                      CodePageCase{"1252", 0x94, 0x201D}, CodePageCase{"1252", 0x96, 0x2013},
                      CodePageCase{"1252", 0x85, 0x2026}, CodePageCase{"1252", 0x81, kNoCharacter},
                      CodePageCase{"1252", 0x41, 0x41}, CodePageCase{"1252", 0xE9, 0xE9},
                      CodePageCase{"437", 0xB0, 0x2591}, CodePageCase{"437", 0x80, 0xC7},
                      CodePageCase{"437", 0xFF, 0xA0}, CodePageCase{"ISO-8859-15", 0xA4, 0x20AC},
                      CodePageCase{"ISO-8859-1", 0x80, 0x80}, CodePageCase{"KOI8-R", 0xC1, 0x430},
                      CodePageCase{"1255", 0xE0, 0x5D0}, CodePageCase{"1258", 0xC3, 0x102}),
    [](const auto& info) {
        std::string name = info.param.name;
        // gtest names allow only letters, digits and underscores, so the dashes in names like
        // ISO-8859-15 are taken out.
        std::erase(name, '-');
        return name + "_Byte" + std::to_string(info.param.code);
    });

TEST(CodePageTest, UnknownNamesAreRefusedAndLeaveTheTableAlone) {
    // Starting from the identity table shows that a refused name writes nothing into it.
    std::array<int32_t, kSheetCodeCount> characters = SheetOptions::IdentityCharacters();
    EXPECT_FALSE(CodePageCharacters("NO-SUCH-PAGE", characters));
    EXPECT_FALSE(CodePageCharacters("", characters));
    EXPECT_EQ(characters, SheetOptions::IdentityCharacters());
}

TEST(CodePageTest, NumberAloneMeansCp) {
    // Only a name made of digits alone gets CP in front; 8859-1 starts with a digit but passes
    // unchanged.
    EXPECT_EQ(CodePageIconvName("1252"), "CP1252");
    EXPECT_EQ(CodePageIconvName("KOI8-R"), "KOI8-R");
    EXPECT_EQ(CodePageIconvName("8859-1"), "8859-1");
}

// iconv decides which code pages are single bytes, for every alias of an encoding.
TEST(CodePageTest, MultiByteAndStatefulEncodingsAreNotSingleByte) {
    for (const char* name :
         {"UTF-8", "utf8",      "UTF-16", "UTF-16LE",    "UTF-32",      "UCS-2",       "UCS-4",
          "UTF-7", "SHIFT_JIS", "SJIS",   "932",         "EUC-JP",      "EUC-KR",      "GB18030",
          "GBK",   "BIG5",      "949",    "ISO-2022-JP", "ISO-2022-KR", "ISO-2022-CN", "IBM930"}) {
        EXPECT_FALSE(SingleByteCodePage(name)) << name;
    }
    for (const char* name : {"ISO-8859-1", "1252", "CP437", "KOI8-R", "ISO-8859-15", "1255", "1258",
                             "CP037", "MACINTOSH", "ASCII", "TSCII"}) {
        EXPECT_TRUE(SingleByteCodePage(name)) << name;
    }
}

// UTF-8 is refused as a single-byte page above but still gives a table here: 0x41 maps to itself,
// and 0xC3, which only begins a sequence, maps to kNoCharacter.
TEST(CodePageTest, MultiByteEncodingsGiveOnlyTheirSingleByteCharacters) {
    std::array<int32_t, kSheetCodeCount> characters{};
    ASSERT_TRUE(CodePageCharacters("UTF-8", characters));
    EXPECT_EQ(characters[0x41 - 32], 0x41);
    EXPECT_EQ(characters[0xC3 - 32], kNoCharacter) << "a lead byte alone is no character";
}

}  // namespace
}  // namespace glyphgrid
