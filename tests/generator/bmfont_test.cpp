// The BMFont descriptor formats: the text records as they stand, and the XML form read back by
// Python's standard parser.
#include "generator/bmfont.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/xml_elements.h"

namespace glyphgrid {
namespace {

// Two characters, a space with no bitmap and an 'A', and one kerning pair give each record kind
// one line to check; the expected texts below are built from these values.
BmfontDescriptor SampleFont() {
    BmfontDescriptor font;
    font.face = "Sample Sans";
    font.size = 16;
    font.bold = true;
    font.smooth = true;
    font.lineHeight = 19;
    font.base = 15;
    font.scaleW = 1024;
    font.scaleH = 512;
    font.pageFiles = {"Sample_White.png"};
    // Each char lists id, x, y, width, height, xoffset, yoffset and xadvance in that order, as the
    // expected record for id 65 shows (x=17 y=2 width=10 height=12 xoffset=1 yoffset=2
    // xadvance=11).
    font.chars = {{32, 0, 0, 0, 0, 0, 0, 5}, {65, 17, 2, 10, 12, 1, 2, 11}};
    // The pair is first 65, second 86, amount -1, written as one kerning record after the kernings
    // count.
    font.kernings = {{65, 86, -1}};
    return font;
}

TEST(BmfontTextTest, WritesOneRecordPerLine) {
    EXPECT_EQ(FormatBmfontText(SampleFont()),
              "info face=\"Sample Sans\" size=16 bold=1 italic=0 charset=\"\" unicode=1 "
              "stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=0,0\n"
              "common lineHeight=19 base=15 scaleW=1024 scaleH=512 pages=1 packed=0\n"
              "page id=0 file=\"Sample_White.png\"\n"
              "chars count=2\n"
              "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=5 page=0 "
              "chnl=15\n"
              "char id=65 x=17 y=2 width=10 height=12 xoffset=1 yoffset=2 xadvance=11 page=0 "
              "chnl=15\n"
              "kernings count=1\n"
              "kerning first=65 second=86 amount=-1\n");
}

TEST(BmfontTextTest, QuoteInAValueCannotEndIt) {
    BmfontDescriptor font = SampleFont();
    font.face = "My \"Best\" Font";
    const std::string text = FormatBmfontText(font);
    // The first line starts with "info " (5 characters), so face= found at 5 shows the face is the
    // first value and each double quote inside it became a single one, leaving only the value's
    // own quotes to close it.
    EXPECT_EQ(text.substr(0, text.find('\n')).find("face=\"My 'Best' Font\" size=16"), 5u) << text;
}

TEST(BmfontTextTest, NoKerningsGiveACountOfZero) {
    BmfontDescriptor font = SampleFont();
    font.kernings.clear();
    // The line after the last char record is the kernings count, with no kerning line after it.
    EXPECT_TRUE(FormatBmfontText(font).ends_with("chnl=15\nkernings count=0\n"));
}

using Attributes = std::map<std::string, std::string>;

// The elements of the document in document order, each as its path and attributes.
std::vector<std::pair<std::string, Attributes>> ParseXml(const std::string& xml) {
    std::vector<std::pair<std::string, Attributes>> elements;
    const auto read = glyphgrid::testing::ReadXmlElements(xml);
    EXPECT_TRUE(read) << "not well-formed:\n" << xml;
    // On a document that does not parse the list is empty, so the element-by-element comparison
    // fails with a diff, and the ASSERT_GE checks below stop a test before it indexes.
    if (read) {
        for (const auto& element : *read) elements.emplace_back(element.path, element.attributes);
    }
    return elements;
}

TEST(BmfontXmlTest, SameRecordsAsElements) {
    const auto elements = ParseXml(FormatBmfontXml(SampleFont()));
    // Order is part of the check: pages is an empty element holding the page, while chars and
    // kernings carry their counts as attributes.
    const std::vector<std::pair<std::string, Attributes>> expected = {
        {"/font", {}},
        {"/font/info",
         {{"face", "Sample Sans"},
          {"size", "16"},
          {"bold", "1"},
          {"italic", "0"},
          {"charset", ""},
          {"unicode", "1"},
          {"stretchH", "100"},
          {"smooth", "1"},
          {"aa", "1"},
          {"padding", "0,0,0,0"},
          {"spacing", "0,0"}}},
        {"/font/common",
         {{"lineHeight", "19"},
          {"base", "15"},
          {"scaleW", "1024"},
          {"scaleH", "512"},
          {"pages", "1"},
          {"packed", "0"}}},
        {"/font/pages", {}},
        {"/font/pages/page", {{"id", "0"}, {"file", "Sample_White.png"}}},
        {"/font/chars", {{"count", "2"}}},
        {"/font/chars/char",
         {{"id", "32"},
          {"x", "0"},
          {"y", "0"},
          {"width", "0"},
          {"height", "0"},
          {"xoffset", "0"},
          {"yoffset", "0"},
          {"xadvance", "5"},
          {"page", "0"},
          {"chnl", "15"}}},
        {"/font/chars/char",
         {{"id", "65"},
          {"x", "17"},
          {"y", "2"},
          {"width", "10"},
          {"height", "12"},
          {"xoffset", "1"},
          {"yoffset", "2"},
          {"xadvance", "11"},
          {"page", "0"},
          {"chnl", "15"}}},
        {"/font/kernings", {{"count", "1"}}},
        {"/font/kernings/kerning", {{"first", "65"}, {"second", "86"}, {"amount", "-1"}}},
    };
    EXPECT_EQ(elements, expected);
}

TEST(BmfontXmlTest, ValuesAreEscaped) {
    BmfontDescriptor font = SampleFont();
    font.face = "A&B <\"x\"> 'y'\ttab";
    font.pageFiles = {"S\xC3\xA4ns \xE2\x9C\x93_White.png"};  // UTF-8 names pass unchanged
    auto elements = ParseXml(FormatBmfontXml(font));
    // In the order above, element 1 is /font/info and element 4 is /font/pages/page, so at least
    // five elements must be there before indexing.
    ASSERT_GE(elements.size(), 5u);
    EXPECT_EQ(elements[1].second["face"], "A&B <\"x\"> 'y'\ttab");
    EXPECT_EQ(elements[4].second["file"], font.pageFiles[0]);

    // Bytes that are not UTF-8 cannot stand in XML as they are; they are read as Latin-1, and
    // control characters XML cannot carry are left out.
    font.face = std::string("raw\xFF\x01", 5);
    font.pageFiles = {"raw\xFE_White.png"};
    elements = ParseXml(FormatBmfontXml(font));
    ASSERT_GE(elements.size(), 5u);
    // 0xFF read as Latin-1 is U+00FF, whose UTF-8 form is the two bytes C3 BF; the control byte
    // 0x01 is dropped, not escaped.
    EXPECT_EQ(elements[1].second["face"], "raw\xC3\xBF");
    // Likewise 0xFE becomes C3 BE inside the file name.
    EXPECT_EQ(elements[4].second["file"], "raw\xC3\xBE_White.png");
}

}  // namespace
}  // namespace glyphgrid
