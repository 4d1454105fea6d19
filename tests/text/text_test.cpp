/*
 * Tests the Text type and its free functions against fixed expected values: building texts from
 * Latin-1 literals, comparing them, converting integers both ways, trimming, folding case through
 * the sorted tables, and the clamped substring and search helpers. Each parameterised suite pairs
 * a case struct, a PrintTo overload so GoogleTest can show a failing input readably, and a name
 * generator built from CaseName. GoogleTest needs those generated names to differ within a suite,
 * so each row's inputs must give a distinct name. Positions in the FindText and MidText rows are
 * 1-based, with 0 meaning not found.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/case_names.h"
#include "support/text_printer.h"
#include "text/case_tables.h"

namespace glyphgrid {
namespace {

using testing::CaseName;

// Builds a text straight from UTF-16 units, for inputs a Latin-1 literal cannot hold, such as
// units above 0xFF or embedded zeros.
Text U(std::u16string units) {
    return Text(std::move(units));
}

// Each literal byte becomes one unit. ToLatin1 keeps only the low byte of each unit, so U+0141
// comes back as 0x41.
TEST(TextTest, LiteralsAreLatin1) {
    const Text text("a\xE9");
    ASSERT_EQ(text.Length(), 2);
    EXPECT_EQ(text[1], 0xE9);
    EXPECT_EQ(Text::FromLatin1(std::string("x\0y", 3)).Length(), 3) << "0 is an ordinary unit";
    EXPECT_EQ(U(u"\u0141\u00E9").ToLatin1(), "\x41\xE9");
    EXPECT_EQ(Text("ab") + Text("cd"), Text("abcd"));
    EXPECT_EQ(Text() + Text(), Text());
}

// The expected value is the exact result of CompareText, not just its sign. It is the difference
// of the first differing units, or plus or minus 1 when one text is a prefix of the other.
struct CompareCase {
    Text a;
    Text b;
    int32_t expected;
};

// Shows both texts of a pair when a row fails.
void PrintTo(const CompareCase& c, std::ostream* out) {
    PrintTo(c.a, out);
    *out << " vs ";
    PrintTo(c.b, out);
}

class CompareTextTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTextTest, OrdersByUnitThenLength) {
    EXPECT_EQ(CompareText(GetParam().a, GetParam().b), GetParam().expected);
}

// Every second text of the table is Latin-1, so its bytes stand for it.
TEST_P(CompareTextTest, TextIsEqualityWithTheBytes) {
    // Equality is expected exactly when CompareText gives 0. For example, "\xE9" against "e"
    // compares as 0xE9 - 'e' = 134, so TextIs must be false.
    EXPECT_EQ(TextIs(GetParam().a, GetParam().b.ToLatin1()), GetParam().expected == 0);
}

// Example: "WIDTH" against "WIDE" first differs at index 3, so the result is 'T' - 'E' = 15. The
// single 0 unit against the empty text gives 1, showing that a zero unit still counts toward
// length.
INSTANTIATE_TEST_SUITE_P(
    Pairs, CompareTextTest,
    ::testing::Values(CompareCase{"WIDTH", "WIDTH", 0}, CompareCase{"WIDTH", "WIDE", 'T' - 'E'},
                      CompareCase{"abc", "ab", 1}, CompareCase{"ab", "abc", -1},
                      CompareCase{"", "", 0}, CompareCase{"a", "A", 'a' - 'A'},
                      // Units compare unsigned: U+FFFF sorts after "a".
                      CompareCase{U(u"\xFFFF"), "a", 0xFFFF - 'a'},
                      CompareCase{U(std::u16string(1, 0)), "", 1},
                      // Whole units count, not their low bytes.
                      CompareCase{U(u"\x0141"), "A", 0x141 - 'A'},
                      CompareCase{"\xE9t\xE9", "\xE9t\xE9", 0},
                      CompareCase{"\xE9", "e", 0xE9 - 'e'}),
    [](const auto& info) {
        // Joins the two texts' case names with _vs_ to make one test name per row.
        return CaseName(info.param.a.Units()) + "_vs_" + CaseName(info.param.b.Units());
    });

struct IntToTextCase {
    int32_t n;
    const char* text;
};

void PrintTo(const IntToTextCase& c, std::ostream* out) {
    *out << c.n;
}

class IntToTextTest : public ::testing::TestWithParam<IntToTextCase> {};

// Includes INT_MIN, whose magnitude has no int32 value, so its digits cannot come from negating it
// first.
TEST_P(IntToTextTest, GivesPlainDecimal) {
    EXPECT_EQ(IntToText(GetParam().n), Text(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Numbers, IntToTextTest,
                         ::testing::Values(IntToTextCase{0, "0"}, IntToTextCase{-5, "-5"},
                                           IntToTextCase{16, "16"}, IntToTextCase{100, "100"},
                                           IntToTextCase{INT_MAX, "2147483647"},
                                           IntToTextCase{INT_MIN, "-2147483648"}),
                         [](const auto& info) { return CaseName(info.param.n); });

// Only the low 16 bits of the code survive: 0x10041 keeps 0x0041, which is "A". Code 0 still gives
// a one-unit text, not an empty one.
TEST(TextTest, CharToTextTakesTheLow16Bits) {
    EXPECT_EQ(CharToText(32), Text(" "));
    EXPECT_EQ(CharToText(255), U(u"\u00FF"));
    EXPECT_EQ(CharToText(0x10041), Text("A"));
    EXPECT_EQ(CharToText(0).Length(), 1);
}

struct TextToIntCase {
    Text text;
    int32_t expected;
};

void PrintTo(const TextToIntCase& c, std::ostream* out) {
    PrintTo(c.text, out);
}

class TextToIntTest : public ::testing::TestWithParam<TextToIntCase> {};

// Reading skips leading C-locale blanks and takes an optional sign. It then reads $ hexadecimal, %
// binary or decimal digits, and stops at the first unit that is not a digit of that base.
TEST_P(TextToIntTest, ReadsTheLeadingInteger) {
    EXPECT_EQ(TextToInt(GetParam().text), GetParam().expected);
}

// Digits pile up modulo 2^32 and are then read as int32. So "2147483648" gives INT_MIN,
// "4294967297" gives 1, and "$100000010" keeps 0x10 = 16. A sign or prefix with no digit after it
// gives 0, as in "$", "- 5" and "$-5". "0x10" gives 0 because the 'x' stops the reading after the
// leading 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextToIntTest,
    ::testing::Values(
        TextToIntCase{"42", 42}, TextToIntCase{"\t -17xyz", -17}, TextToIntCase{"+$1f", 31},
        TextToIntCase{"$FF", 255}, TextToIntCase{"$ff", 255}, TextToIntCase{"%101", 5},
        TextToIntCase{"-%11", -3}, TextToIntCase{"12,16", 12}, TextToIntCase{"$", 0},
        TextToIntCase{"%", 0}, TextToIntCase{"- 5", 0}, TextToIntCase{"-", 0},
        TextToIntCase{"+", 0}, TextToIntCase{"2147483648", INT_MIN}, TextToIntCase{"4294967296", 0},
        TextToIntCase{"4294967297", 1}, TextToIntCase{"-2147483648", INT_MIN},
        TextToIntCase{"$FFFFFFFF", -1}, TextToIntCase{"$100000010", 16}, TextToIntCase{"", 0},
        TextToIntCase{"%2", 0}, TextToIntCase{"%1012", 5}, TextToIntCase{"0x10", 0},
        TextToIntCase{"$1G", 1}, TextToIntCase{"\n\v\f\r12", 12}, TextToIntCase{"16px", 16},
        TextToIntCase{"007", 7}, TextToIntCase{"--5", 0}, TextToIntCase{"+-5", 0},
        TextToIntCase{"$-5", 0},
        // Blanks are only the C locale's; a no-break space or a 0 unit ends the skipping.
        TextToIntCase{U(u"\u00A012"), 0},
        TextToIntCase{U(std::u16string(u"\0"
                                       u"12",
                                       3)),
                      0},
        // Only ASCII digits count: a fullwidth or an Arabic-Indic digit stops the reading.
        TextToIntCase{U(u"1\uFF12"), 1}, TextToIntCase{U(u"\u0661"), 0},
        TextToIntCase{U(u"3\u0130"), 3}),
    [](const auto& info) { return CaseName(info.param.text.Units()); });

struct AbsCase {
    int32_t n;
    int32_t expected;
};

void PrintTo(const AbsCase& c, std::ostream* out) {
    *out << c.n;
}

class AbsTest : public ::testing::TestWithParam<AbsCase> {};

// INT_MIN maps to itself because its magnitude does not fit in int32. Every other value gives its
// magnitude.
TEST_P(AbsTest, WrapsAtTheMinimum) {
    EXPECT_EQ(Abs(GetParam().n), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Numbers, AbsTest,
                         ::testing::Values(AbsCase{0, 0}, AbsCase{5, 5}, AbsCase{-800, 800},
                                           AbsCase{INT_MAX, INT_MAX}, AbsCase{-INT_MAX, INT_MAX},
                                           AbsCase{INT_MIN, INT_MIN}),
                         [](const auto& info) { return CaseName(info.param.n); });

struct TrimCase {
    Text text;
    Text expected;
};

void PrintTo(const TrimCase& c, std::ostream* out) {
    PrintTo(c.text, out);
}

class TrimTextTest : public ::testing::TestWithParam<TrimCase> {};

// Units from 0 to 32 count as trimmable, control units included. U+00A0 and 0x7F are above 32 and
// stay.
TEST_P(TrimTextTest, RemovesUnitsUpTo32AtBothEnds) {
    EXPECT_EQ(TrimText(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, TrimTextTest,
                         ::testing::Values(TrimCase{"\t  \t", ""}, TrimCase{"\t key \r", "key"},
                                           TrimCase{" a b ", "a b"}, TrimCase{"", ""},
                                           TrimCase{"x", "x"},
                                           TrimCase{U(std::u16string(u"\0\x1F"
                                                                     u"a\0",
                                                                     4)),
                                                    "a"},
                                           TrimCase{U(u"\u00A0a\u00A0"), U(u"\u00A0a\u00A0")},
                                           TrimCase{U(u"\x7F"
                                                      u"a"),
                                                    U(u"\x7F"
                                                      u"a")}),
                         [](const auto& info) { return CaseName(info.param.text.Units()); });

struct CaseFoldCase {
    char16_t from;
    char16_t upper;
    char16_t lower;
};

void PrintTo(const CaseFoldCase& c, std::ostream* out) {
    PrintTo(U(std::u16string(1, c.from)), out);
}

class CaseFoldTest : public ::testing::TestWithParam<CaseFoldCase> {};

// Checks one unit at a time, so each row shows the table entry or the pass-through for that unit.
TEST_P(CaseFoldTest, MapsEachUnitOnItsOwn) {
    const Text text = U(std::u16string(1, GetParam().from));
    EXPECT_EQ(UpperText(text), U(std::u16string(1, GetParam().upper)));
    EXPECT_EQ(LowerText(text), U(std::u16string(1, GetParam().lower)));
}

// The rows that matter, including the titlecase digraphs, the letters whose upper case lies
// outside Latin-1 and the units just below each table's start.
INSTANTIATE_TEST_SUITE_P(
    Units, CaseFoldTest,
    ::testing::Values(CaseFoldCase{u'a', u'A', u'a'}, CaseFoldCase{u'Z', u'Z', u'z'},
                      CaseFoldCase{u'@', u'@', u'@'}, CaseFoldCase{u'[', u'[', u'['},
                      CaseFoldCase{u'`', u'`', u'`'}, CaseFoldCase{u'{', u'{', u'{'},
                      CaseFoldCase{0x00AA, 0x00AA, 0x00AA}, CaseFoldCase{0x00B4, 0x00B4, 0x00B4},
                      CaseFoldCase{0x00B5, 0x039C, 0x00B5}, CaseFoldCase{0x00BF, 0x00BF, 0x00BF},
                      CaseFoldCase{0x00C0, 0x00C0, 0x00E0}, CaseFoldCase{0x00DE, 0x00DE, 0x00FE},
                      CaseFoldCase{0x00D7, 0x00D7, 0x00D7}, CaseFoldCase{0x00DF, 0x00DF, 0x00DF},
                      CaseFoldCase{0x00E0, 0x00C0, 0x00E0}, CaseFoldCase{0x00F7, 0x00F7, 0x00F7},
                      CaseFoldCase{0x00FE, 0x00DE, 0x00FE}, CaseFoldCase{0x00FF, 0x0178, 0x00FF},
                      CaseFoldCase{0x0130, 0x0130, u'i'}, CaseFoldCase{0x0131, u'I', 0x0131},
                      CaseFoldCase{0x017F, u'S', 0x017F}, CaseFoldCase{0x01C4, 0x01C5, 0x01C6},
                      CaseFoldCase{0x01C5, 0x01C5, 0x01C6}, CaseFoldCase{0x01C6, 0x01C5, 0x01C6},
                      CaseFoldCase{0x01C7, 0x01C8, 0x01C9}, CaseFoldCase{0x01C9, 0x01C8, 0x01C9},
                      CaseFoldCase{0x01CA, 0x01CB, 0x01CC}, CaseFoldCase{0x01CC, 0x01CB, 0x01CC},
                      CaseFoldCase{0x01F1, 0x01F2, 0x01F3}, CaseFoldCase{0x01F3, 0x01F2, 0x01F3},
                      CaseFoldCase{0x1F80, 0x1F88, 0x1F80}, CaseFoldCase{0x1F88, 0x1F88, 0x1F80},
                      CaseFoldCase{0x212A, 0x212A, u'k'}, CaseFoldCase{0x212B, 0x212B, 0x00E5},
                      CaseFoldCase{0xFF21, 0xFF21, 0xFF41}, CaseFoldCase{0xFF3A, 0xFF3A, 0xFF5A},
                      CaseFoldCase{0xFF41, 0xFF21, 0xFF41}, CaseFoldCase{0xFF5A, 0xFF3A, 0xFF5A},
                      CaseFoldCase{0xD800, 0xD800, 0xD800}, CaseFoldCase{0xFFFF, 0xFFFF, 0xFFFF}),
    [](const auto& info) { return CaseName(std::u16string(1, info.param.from)); });

// Each unit maps in place, so length and order never change. ß stays ß in upper case.
TEST(TextTest, CaseFoldingKeepsLengthAndOrder) {
    EXPECT_EQ(UpperText("output width"), Text("OUTPUT WIDTH"));
    EXPECT_EQ(LowerText(".TTF"), Text(".ttf"));
    EXPECT_EQ(LowerText("Sans.TtF"), Text("sans.ttf"));
    EXPECT_EQ(UpperText(U(u"stra\u00DFe")), U(u"STRA\u00DFE"));
    EXPECT_EQ(UpperText(Text()), Text());
}

// Both lookups search by halving, so the tables must be strictly sorted; their first and
// last rows are the ones the folding rules name.
TEST(TextTest, CaseTablesAreSortedAndBounded) {
    // The minimum row counts catch a table that has lost rows. The ASSERT in each sortedness loop
    // stops the test at the first row out of order.
    ASSERT_GE(kUpperCaseTableSize, 965u);
    ASSERT_GE(kLowerCaseTableSize, 957u);
    for (size_t i = 1; i < kUpperCaseTableSize; ++i) {
        ASSERT_LT(kUpperCaseTable[i - 1].from, kUpperCaseTable[i].from) << "row " << i;
    }
    for (size_t i = 1; i < kLowerCaseTableSize; ++i) {
        ASSERT_LT(kLowerCaseTable[i - 1].from, kLowerCaseTable[i].from) << "row " << i;
    }
    EXPECT_EQ(kUpperCaseTable[0].from, 0x00B5);
    EXPECT_EQ(kUpperCaseTable[kUpperCaseTableSize - 1].from, 0xFF5A);
    EXPECT_EQ(kLowerCaseTable[0].from, 0x00C0);
    EXPECT_EQ(kLowerCaseTable[kLowerCaseTableSize - 1].from, 0xFF3A);
}

// Counts are clamped to the range from 0 to the length. Negative counts and INT_MIN give an empty
// text, and INT_MAX gives the whole text.
TEST(TextTest, LeftAndRightClampTheirCount) {
    EXPECT_EQ(RightText("ab", 4), Text("ab"));
    EXPECT_EQ(RightText("Sans.ttf", 4), Text(".ttf"));
    EXPECT_EQ(RightText("Sans.ttf", 0), Text());
    EXPECT_EQ(RightText("Sans.ttf", -3), Text());
    EXPECT_EQ(LeftText("Sans.ttf", 4), Text("Sans"));
    EXPECT_EQ(LeftText(".ttf", 0), Text());
    EXPECT_EQ(LeftText("ab", INT_MAX), Text("ab"));
    EXPECT_EQ(LeftText("ab", INT_MIN), Text());
}

struct MidCase {
    Text text;
    int32_t position;
    int32_t count;
    Text expected;
};

void PrintTo(const MidCase& c, std::ostream* out) {
    PrintTo(c.text, out);
    *out << " from " << c.position << " count " << c.count;
}

class MidTextTest : public ::testing::TestWithParam<MidCase> {};

// Position is 1-based, and a count of -1 takes the rest of the text: "abcdef" from 3 gives "cdef".
TEST_P(MidTextTest, ClampsPositionAndCount) {
    EXPECT_EQ(MidText(GetParam().text, GetParam().position, GetParam().count), GetParam().expected);
}

// The rows record what happens to positions before 1. With a negative count, each position from
// the start up to 0 adds one space: "abc" from -2 gives three spaces then "abc". With a positive
// count, those positions are dropped but still use up the count: from -2 with count 4, only "a" is
// left.
INSTANTIATE_TEST_SUITE_P(
    Texts, MidTextTest,
    ::testing::Values(
        MidCase{"abcdef", 2, 3, "bcd"}, MidCase{"abcdef", 5, 10, "ef"},
        MidCase{"abcdef", 3, -1, "cdef"}, MidCase{"abcdef", 0, 2, "a"}, MidCase{"abcdef", 7, 1, ""},
        MidCase{"abcdef", 7, -1, ""}, MidCase{"abcdef", 6, -1, "f"}, MidCase{"abc", 0, -1, " abc"},
        MidCase{"abc", -2, -5, "   abc"}, MidCase{"abc", -2, 3, ""}, MidCase{"abc", -2, 4, "a"},
        MidCase{"abc", 1, 0, ""}, MidCase{"abc", 2, INT_MAX, "bc"}, MidCase{"abc", INT_MAX, 1, ""},
        MidCase{"abc", INT_MIN, 5, ""}, MidCase{"", 1, -1, ""}, MidCase{"", 0, -1, " "}),
    [](const auto& info) {
        return CaseName(info.param.text.Units()) + "_from_" + CaseName(info.param.position) +
               "_count_" + CaseName(info.param.count);
    });

struct FindCase {
    Text text;
    Text sought;
    int32_t start;
    int32_t expected;
};

void PrintTo(const FindCase& c, std::ostream* out) {
    PrintTo(c.sought, out);
    *out << " in ";
    PrintTo(c.text, out);
    *out << " from " << c.start;
}

class FindTextTest : public ::testing::TestWithParam<FindCase> {};

// The result is the 1-based position of the first match at or after start, or 0 when there is
// none. Matching compares units exactly, so case matters: "b" is not found in "ABC".
TEST_P(FindTextTest, FindsTheFirstOccurrenceFromStart) {
    EXPECT_EQ(FindText(GetParam().text, GetParam().sought, GetParam().start), GetParam().expected);
}

// A start below 1 acts as 1, so INT_MIN finds "=" at 2. An empty sought text is found at start
// while start is at most the length plus 1: "ab" gives 3 from 3 but 0 from 4.
INSTANTIATE_TEST_SUITE_P(
    Texts, FindTextTest,
    ::testing::Values(FindCase{"a=b", "=", 1, 2}, FindCase{"a=b", "=", 3, 0},
                      FindCase{"a=b", "=", 2, 2}, FindCase{"ab", "", 2, 2},
                      FindCase{"ab", "", 3, 3}, FindCase{"ab", "", 4, 0}, FindCase{"ab", "", 0, 1},
                      FindCase{"ab", "", -7, 1}, FindCase{"a=b=c", "=", 3, 4},
                      FindCase{"a=b", "=", INT_MIN, 2}, FindCase{"a=b", "=", INT_MAX, 0},
                      FindCase{"", "", 1, 1}, FindCase{"", "x", 1, 0},
                      FindCase{"abcabc", "bc", 3, 5}, FindCase{"abc", "abcd", 1, 0},
                      FindCase{"ABC", "b", 1, 0}, FindCase{"x::y::z", "::", 1, 2}),
    [](const auto& info) {
        return CaseName(info.param.sought.Units()) + "_in_" + CaseName(info.param.text.Units()) +
               "_from_" + CaseName(info.param.start);
    });

}  // namespace
}  // namespace glyphgrid
