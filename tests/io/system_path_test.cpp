/*
 * Checks that converting system path bytes to Text and back loses nothing. Well-formed UTF-8
 * decodes to its UTF-16 units, while each byte outside a well-formed sequence becomes one unit,
 * 0xDC00 plus that byte, which encoding turns back into the same byte. A parameterised table
 * covers fixed cases, a seeded random run covers arbitrary byte strings, and the literal variant
 * also escapes backslashes so they stay part of a name.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "io/filesystem.h"
#include "support/text_printer.h"

namespace glyphgrid {
namespace {

// One table row: bytes is the system form and units the Text it must decode to; both directions
// are checked against them.
struct PathCase {
    const char* name;
    std::string bytes;
    std::u16string units;
};

// Lets gtest print a failing case by its name instead of dumping its raw bytes.
void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class SystemPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(SystemPathTest, DecodesAndEncodesBack) {
    EXPECT_EQ(SystemPathToText(GetParam().bytes), Text(GetParam().units));
    EXPECT_EQ(TextToSystemPath(Text(GetParam().units)), GetParam().bytes);
}

// Adjacent literals are split so that an escape like \xFF is not read together with a following
// hex digit; each ill-formed sequence yields one escape unit per byte, e.g. \xC0\xAF gives 0xDCC0
// 0xDCAF.
INSTANTIATE_TEST_SUITE_P(
    Names, SystemPathTest,
    ::testing::Values(PathCase{"Ascii", "fonts/a.ttf", u"fonts/a.ttf"},
                      PathCase{"TwoBytes", "caf\xC3\xA9", u"caf\u00E9"},
                      PathCase{"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
                      PathCase{"FourBytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      PathCase{"StrayByte",
                               "a\xFF"
                               "b",
                               u"a\xDCFF"
                               u"b"},
                      PathCase{"Latin1Name", "\xE9t\xE9", u"\xDCE9t\xDCE9"},
                      PathCase{"CutSequence", "x\xC3", u"x\xDCC3"},
                      PathCase{"Overlong", "\xC0\xAF", u"\xDCC0\xDCAF"},
                      PathCase{"EncodedSurrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
                      PathCase{"BeyondUnicode", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
                      PathCase{"LoneContinuation",
                               "\x80"
                               "a",
                               u"\xDC80"
                               u"a"},
                      PathCase{"StrayAfterSupplementary", "\xF0\x9F\x98\x80\x80",
                               u"\U0001F600\xDC80"}),
    [](const auto& info) { return info.param.name; });

TEST(SystemPathTest, AnyBytesSurviveTheRoundTrip) {
    // The fixed seed keeps any failure reproducible; the byte range starts at 1, so no string
    // holds a zero byte.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> byte(1, 255);
    for (int i = 0; i < 5000; ++i) {
        std::string bytes;
        const int n = length(random);
        for (int j = 0; j < n; ++j) {
            // Favour the bytes that start and continue multi-byte sequences.
            const int b = byte(random);
            // Every third byte is any value and the two after it are forced into 0x80 to 0xBF,
            // e.g. b = 0x41 becomes 0x80 | 0x01 = 0x81.
            bytes.push_back(static_cast<char>(j % 3 == 0 ? b : 0x80 | (b & 0x3F)));
        }
        // ASSERT stops at the first mismatch, and the case index points to it.
        ASSERT_EQ(TextToSystemPath(SystemPathToText(bytes)), bytes) << "case " << i;
    }
}

TEST(SystemPathTest, OtherLoneSurrogatesStillGiveBytes) {
    // Such text cannot come from the system, but converting it must not lose or crash.
    EXPECT_EQ(TextToSystemPath(Text(std::u16string(1, 0xD800))), "\xED\xA0\x80");
    EXPECT_EQ(TextToSystemPath(Text(std::u16string(1, 0xDC10))), "\xED\xB0\x90");
}

TEST(SystemPathTest, LiteralBackslashesStayCharactersOfNames) {
    const std::string bytes = "w/proj\\sub/caf\xE9";
    // The literal form escapes the backslash too, as 0xDC5C, so later path handling does not take
    // it for a separator.
    const Text literal = SystemPathToLiteralText(bytes);
    EXPECT_EQ(literal, Text(u"w/proj\xDC5Csub/caf\xDCE9"));
    EXPECT_EQ(TextToSystemPath(literal), bytes);
    // Only the plain backslash appended after the literal becomes a slash; the escaped one encodes
    // back to its byte.
    EXPECT_EQ(TextToSystemPath(FixPath(literal + "\\x", false)), "w/proj\\sub/caf\xE9/x")
        << "only the plain \\ added after it is a separator";
    EXPECT_EQ(SystemPathToText(bytes), Text(u"w/proj\\sub/caf\xDCE9"))
        << "other names keep a plain \\";
}

}  // namespace
}  // namespace glyphgrid
