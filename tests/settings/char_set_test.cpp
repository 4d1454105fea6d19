// The characters of CHARS values and CHARS FILE files.
#include "settings/char_set.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/filesystem.h"
#include "report/run_problems.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

using testing::TempFolder;
using testing::WriteFile;

// Warnings name this settings file; an absolute path is shown as it is.
const char kSettings[] = "/nowhere/settings.ini";

// The code points first to last, both included.
std::vector<char32_t> Range(char32_t first, char32_t last) {
    // Both ends are included, so Range(90, 90) holds only 90.
    std::vector<char32_t> range;
    for (char32_t c = first; c <= last; ++c) range.push_back(c);
    return range;
}

// The parts are concatenated in the order given, with no sorting and no removal of duplicates.
std::vector<char32_t> Join(std::vector<std::vector<char32_t>> parts) {
    std::vector<char32_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The standard error lines expected for warnings about line 7 of kSettings.
std::string Warnings(const std::vector<std::string>& whats) {
    // An empty list gives an empty string, which matches a call that wrote nothing to standard
    // error.
    std::string text;
    for (const std::string& what : whats)
        text += std::string("glyphgrid: ") + kSettings + ":7: " + what + "\n";
    return text;
}

// The field value is the CHARS text, chars the expected result starting from an empty vector, and
// warnings the expected message bodies without the "glyphgrid: file:7: " prefix.
struct ValueCase {
    const char* name;
    std::string value;
    std::vector<char32_t> chars;
    std::vector<std::string> warnings;
};

// With this PrintTo, gtest shows a failing parameter by its case name rather than as raw struct
// bytes.
void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << c.name;
}

class CharsValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CharsValueTest, AddsTheEntriesAndWarnsAboutTheOthers) {
    const ValueCase& c = GetParam();
    std::vector<char32_t> chars;
    ::testing::internal::CaptureStderr();
    // Passing 7 as the line number is why every expected warning carries ":7:".
    const bool good = AddCharsValue(c.value, chars, kSettings, 7);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), Warnings(c.warnings));
    EXPECT_EQ(chars, c.chars);
    // The return value is true only when no entry was warned about. Good entries are still added
    // when some entries are bad.
    EXPECT_EQ(good, c.warnings.empty());
}

// This is the shared start of each per-entry warning; the entry's own text follows between the
// quotes.
const std::string kEntry = "CHARS entry \"";

// Entries are separated by commas, with blanks allowed around numbers and dashes but not inside
// them. A result is kept ascending, with each code point once. A reversed, out-of-range or wholly
// surrogate entry adds nothing, while a range that crosses the surrogates keeps the code points on
// both sides with a warning. A trailing comma makes one more empty entry, so "65,,66," warns
// twice. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Values, CharsValueTest,
    ::testing::Values(
        ValueCase{"One", "65", {65}, {}}, ValueCase{"Range", "32-126", Range(32, 126), {}},
        ValueCase{
            "HexForms", "0x41,0X42,U+43,u+44,0x4a,U+4B", {0x41, 0x42, 0x43, 0x44, 0x4A, 0x4B}, {}},
        ValueCase{"HexRange", "0x400-0x45F", Range(0x400, 0x45F), {}},
        ValueCase{"MixedRange", "U+20-126", Range(32, 126), {}},
        ValueCase{"Blanks", " 65 - 67 ,\t70 ", {65, 66, 67, 70}, {}},
        ValueCase{"OneCharRange", "90-90", {90}, {}},
        ValueCase{"SortedOnce", "70,65,66-68,65,0x43", {65, 66, 67, 68, 70}, {}},
        ValueCase{"HighestAndZero", "0,0x10FFFF", {0, 0x10FFFF}, {}},
        ValueCase{"NextToSurrogates", "0xD7FF,0xE000", {0xD7FF, 0xE000}, {}},
        ValueCase{
            "Reversed", "126-32", {}, {kEntry + "126-32\" is a reversed range; it is left out"}},
        ValueCase{"BeyondUnicode",
                  "0x110000",
                  {},
                  {kEntry + "0x110000\" is beyond U+10FFFF; it is left out"}},
        ValueCase{"BeyondUnicodeDecimal",
                  "1114112",
                  {},
                  {kEntry + "1114112\" is beyond U+10FFFF; it is left out"}},
        ValueCase{"HugeNumber",
                  "99999999999999999999999",
                  {},
                  {kEntry + "99999999999999999999999\" is beyond U+10FFFF; it is left out"}},
        ValueCase{"RangeEndBeyond",
                  "65-0x110000",
                  {},
                  {kEntry + "65-0x110000\" is beyond U+10FFFF; it is left out"}},
        ValueCase{"Surrogate",
                  "U+D800",
                  {},
                  {kEntry + "U+D800\" is in the surrogates U+D800 to U+DFFF; it is left out"}},
        ValueCase{
            "SurrogateRange",
            "0xDC00-0xDFFF",
            {},
            {kEntry + "0xDC00-0xDFFF\" is in the surrogates U+D800 to U+DFFF; it is left out"}},
        ValueCase{
            "RangeOverSurrogates",
            "0xD7FE-0xE001",
            {0xD7FE, 0xD7FF, 0xE000, 0xE001},
            {kEntry + "0xD7FE-0xE001\" includes surrogates (U+D800 to U+DFFF); they are left out"}},
        ValueCase{
            "RangeIntoSurrogates",
            "0xD7FF-0xD801",
            {0xD7FF},
            {kEntry + "0xD7FF-0xD801\" includes surrogates (U+D800 to U+DFFF); they are left out"}},
        ValueCase{"Word",
                  "abc",
                  {},
                  {kEntry + "abc\" is not a code point or a range of them; it is left out"}},
        ValueCase{"PrefixAlone",
                  "0x,U+",
                  {},
                  {kEntry + "0x\" is not a code point or a range of them; it is left out",
                   kEntry + "U+\" is not a code point or a range of them; it is left out"}},
        ValueCase{"TrailingLetter",
                  "12a",
                  {},
                  {kEntry + "12a\" is not a code point or a range of them; it is left out"}},
        ValueCase{"HexDigitInDecimal",
                  "1F",
                  {},
                  {kEntry + "1F\" is not a code point or a range of them; it is left out"}},
        ValueCase{"BadHexDigit",
                  "0x1G",
                  {},
                  {kEntry + "0x1G\" is not a code point or a range of them; it is left out"}},
        ValueCase{"Negative",
                  "-5",
                  {},
                  {kEntry + "-5\" is not a code point or a range of them; it is left out"}},
        ValueCase{"OpenRange",
                  "5-",
                  {},
                  {kEntry + "5-\" is not a code point or a range of them; it is left out"}},
        ValueCase{"ThreeEnds",
                  "1-2-3",
                  {},
                  {kEntry + "1-2-3\" is not a code point or a range of them; it is left out"}},
        ValueCase{"BlankInsideNumber",
                  "6 5",
                  {},
                  {kEntry + "6 5\" is not a code point or a range of them; it is left out"}},
        ValueCase{"EmptyValue", "", {}, {"CHARS has an empty entry; it is left out"}},
        ValueCase{"EmptyEntries",
                  "65,,66,",
                  {65, 66},
                  {"CHARS has an empty entry; it is left out",
                   "CHARS has an empty entry; it is left out"}},
        ValueCase{"BadEntriesAmongGood",
                  "32,foo,0x110000,66",
                  {32, 66},
                  {kEntry + "foo\" is not a code point or a range of them; it is left out",
                   kEntry + "0x110000\" is beyond U+10FFFF; it is left out"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CharsValueTest, AddsToWhatIsThere) {
    std::vector<char32_t> chars = {66, 200};
    // Adding into a vector that already has entries merges rather than appends. 66 is not
    // repeated, and 200 stays after the new 65 to 67.
    EXPECT_TRUE(AddCharsValue("65-67", chars, kSettings, 1));
    EXPECT_EQ(chars, (std::vector<char32_t>{65, 66, 67, 200}));
}

TEST(CharsValueTest, TheWholeOfUnicodeLeavesOutOnlyTheSurrogates) {
    std::vector<char32_t> chars;
    ::testing::internal::CaptureStderr();
    // The warning about the surrogates goes to captured standard error and is dropped. What is
    // left is 0x110000 minus 0x800, that is 1,114,112 minus 2,048, or 1,112,064 code points.
    AddCharsValue("0-0x10FFFF", chars, kSettings, 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(chars, Join({Range(0, 0xD7FF), Range(0xE000, 0x10FFFF)}));
}

TEST(MergeCharsTest, KeepsTheValuesAscendingAndOnce) {
    std::vector<char32_t> chars = {3, 7, 9};
    // The incoming values need not be sorted and may repeat. {3,7,9} merged with {9,1,7,8,1} gives
    // {1,3,7,8,9}.
    MergeChars(chars, {9, 1, 7, 8, 1});
    EXPECT_EQ(chars, (std::vector<char32_t>{1, 3, 7, 8, 9}));
}

// The field bad is the byte offset where the first bad sequence starts, or npos when every byte
// decodes.
struct Utf8Case {
    const char* name;
    std::string bytes;
    std::u32string decoded;  // up to the bad sequence
    size_t bad;
};

void PrintTo(const Utf8Case& c, std::ostream* out) {
    *out << c.name;
}

class DecodeUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8Test, DecodesUpToTheFirstBadSequence) {
    std::u32string out;
    // The return value is that offset. The output still holds every character decoded before it.
    EXPECT_EQ(DecodeUtf8(GetParam().bytes, out), GetParam().bad);
    EXPECT_EQ(out, GetParam().decoded);
}

// npos doubles as the marker for input that decoded in full.
constexpr size_t kGood = std::string_view::npos;

// The reported offset is where the bad sequence begins, not the byte that broke it. A sequence cut
// short after a full three-byte character reports 3, and a lead byte followed by a plain letter
// reports 0. Overlong forms, encoded surrogates and values beyond U+10FFFF are all rejected like
// malformed bytes.
INSTANTIATE_TEST_SUITE_P(
    Bytes, DecodeUtf8Test,
    ::testing::Values(
        Utf8Case{"Empty", "", U"", kGood},
        Utf8Case{"EveryLength", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"A\u00E9\u20AC\U0001F600",
                 kGood},
        Utf8Case{"Limits",
                 "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
                 U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF", kGood},
        Utf8Case{"LoneContinuation", "ab\x80", U"ab", 2},
        Utf8Case{"OverlongTwo", "a\xC0\x80", U"a", 1}, Utf8Case{"OverlongC1", "\xC1\xBF", U"", 0},
        Utf8Case{"OverlongThree", "\xE0\x9F\xBF", U"", 0},
        Utf8Case{"OverlongFour", "\xF0\x8F\xBF\xBF", U"", 0},
        Utf8Case{"Surrogate", "x\xED\xA0\x80", U"x", 1},
        Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", U"", 0},
        Utf8Case{"LeadF5", "\xF5\x80\x80\x80", U"", 0},
        Utf8Case{"CutShortAtTheEnd", "\xE2\x82\xAC\xE2\x82", U"\u20AC", 3},
        Utf8Case{"MissingContinuation",
                 "\xC3"
                 "A",
                 U"", 0},
        Utf8Case{"Latin1Byte", "caf\xE9!", U"caf", 3}),
    [](const auto& info) { return std::string(info.param.name); });

class CharsFileTest : public ::testing::Test {
  protected:
    // Adds the file holding bytes; the standard error it gave is in err_.
    bool Add(const std::string& bytes) {
        // The file is rewritten on each call, so one test can try several contents at the same
        // path.
        WriteFile(path_, bytes);
        return AddPath(path_);
    }
    bool AddPath(const std::string& path) {
        ::testing::internal::CaptureStderr();
        const bool added = AddCharsFile(SystemPathToText(path), chars_, kSettings, 7);
        // Standard error is captured around the call only, so err_ holds just this call's
        // warnings.
        err_ = ::testing::internal::GetCapturedStderr();
        return added;
    }

    TempFolder folder_;
    // path_ is built from folder_, which works only because folder_ is declared first and members
    // are initialised in declaration order.
    std::string path_ = folder_ / "chars.txt";
    std::vector<char32_t> chars_;
    std::string err_;
};

TEST_F(CharsFileTest, AddsEveryCharacterButLineBreaksAndTheLeadingMark) {
    // The mark at the very start is skipped, and carriage returns and line feeds add nothing. The
    // same mark later in the file is kept as 0xFEFF. The rest comes back ascending and once each,
    // with tab (9) first and B and a each added once although they appear twice.
    EXPECT_TRUE(
        Add("\xEF\xBB\xBF"
            "Ba\r\n\xE2\x82\xAC a\n\tB\xEF\xBB\xBF\r"));
    EXPECT_EQ(err_, "");
    EXPECT_EQ(chars_, (std::vector<char32_t>{U'\t', U' ', U'B', U'a', 0x20AC, 0xFEFF}))
        << "a mark after the start is a character like any other";
}

TEST_F(CharsFileTest, AnEmptyFileAddsNothingWithoutAWarning) {
    // Starting from {65} shows that a file adding nothing leaves earlier characters in place.
    chars_ = {65};
    EXPECT_TRUE(Add(""));
    EXPECT_EQ(err_, "");
    EXPECT_EQ(chars_, (std::vector<char32_t>{65}));
}

TEST_F(CharsFileTest, InvalidUtf8AddsNothingAndNamesTheOffset) {
    chars_ = {65};
    EXPECT_FALSE(
        Add("\xEF\xBB\xBF"
            "abc\n\xC3(xyz"));
    // Offset 7 is the three mark bytes plus "abc\n", which is four more, so it points at the first
    // byte of the bad sequence.
    EXPECT_EQ(err_, Warnings({"CHARS FILE \"" + path_ +
                              "\" is not valid UTF-8 (at byte offset 7); it adds nothing"}))
        << "the offset counts from the start of the file, mark included";
    // The file is all or nothing: "abc" decoded fine before the bad byte, yet none of it is added.
    EXPECT_EQ(chars_, (std::vector<char32_t>{65}));
}

TEST_F(CharsFileTest, AMissingFileSaysWhy) {
    EXPECT_FALSE(AddPath(folder_ / "missing.txt"));
    // The reason after the path is the system's error text for the failed read.
    EXPECT_EQ(err_, Warnings({"CHARS FILE \"" + (folder_ / "missing.txt") +
                              "\" cannot be read: No such file or directory; it adds nothing"}));
    EXPECT_TRUE(chars_.empty());
}

TEST_F(CharsFileTest, AFolderIsNotRead) {
    // A path to the folder itself is refused before any reading is tried.
    EXPECT_FALSE(AddPath(folder_ / ""));
    EXPECT_NE(err_.find("\" is not a regular file; it adds nothing\n"), std::string::npos) << err_;
    // Exactly one warning line is written for the folder.
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1);
}

TEST_F(CharsFileTest, AnEmptyPathNamesNoFile) {
    EXPECT_FALSE(AddPath(""));
    // With an empty path, the message quotes no path at all.
    EXPECT_EQ(err_, Warnings({"CHARS FILE names no file; it adds nothing"}));
}

TEST_F(CharsFileTest, AFileLargerThanTheLimitIsNotRead) {
    WriteFile(path_, "A");
    // truncate grows the one-byte file to one byte past kCharsFileLimit, which is enough for the
    // file to be refused without being read.
    ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(kCharsFileLimit) + 1), 0);
    EXPECT_FALSE(AddPath(path_));
    EXPECT_EQ(err_,
              Warnings({"CHARS FILE \"" + path_ + "\" is larger than 16 MiB; it adds nothing"}));
    EXPECT_TRUE(chars_.empty());
}

}  // namespace
}  // namespace glyphgrid
