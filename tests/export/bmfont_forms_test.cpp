// The BMFont descriptor formats as they stand: the text records, the XML elements, what the
// binary form cannot carry, the page names each form refuses, and each format's writer.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "export/bmfont.h"
#include "sample_descriptor.h"
#include "support/xml_elements.h"

namespace glyphgrid {
namespace {

using testing::SampleFont;

// The exact bytes of the sample in the text form: records in the order info, common, page, chars,
// each char, kernings, each pair, with every line ending in a newline, including the last.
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
    // Position 5 is just past "info ", so face must be the first field, and its double quotes are
    // written as apostrophes so they cannot close the quoted value early.
    EXPECT_EQ(text.substr(0, text.find('\n')).find("face=\"My 'Best' Font\" size=16"), 5u) << text;
}

TEST(BmfontTextTest, NoKerningsGiveACountOfZero) {
    BmfontDescriptor font = SampleFont();
    font.kernings.clear();
    // An empty kerning list still writes the kernings record with count 0, directly after the last
    // char line.
    EXPECT_TRUE(FormatBmfontText(font).ends_with("chnl=15\nkernings count=0\n"));
}

using Attributes = std::map<std::string, std::string>;

// The elements of the document in document order, each as its path and attributes.
std::vector<std::pair<std::string, Attributes>> ParseXml(const std::string& xml) {
    std::vector<std::pair<std::string, Attributes>> elements;
    const auto read = glyphgrid::testing::ReadXmlElements(xml);
    // EXPECT rather than ASSERT because this helper returns a value; a document that fails to read
    // gives an empty list, which then fails the caller's comparison.
    EXPECT_TRUE(read) << "not well-formed:\n" << xml;
    if (read) {
        for (const auto& element : *read) elements.emplace_back(element.path, element.attributes);
    }
    return elements;
}

TEST(BmfontXmlTest, SameRecordsAsElements) {
    const auto elements = ParseXml(FormatBmfontXml(SampleFont()));
    // The whole element list is compared as one vector, so order matters: the containers font and
    // pages have no attributes, chars and kernings carry their counts, and every number is written
    // as decimal text.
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
    // Document order puts font at 0, info at 1, common at 2, pages at 3 and the first page at 4,
    // hence at least five elements.
    ASSERT_GE(elements.size(), 5u);
    EXPECT_EQ(elements[1].second["face"], "A&B <\"x\"> 'y'\ttab");
    EXPECT_EQ(elements[4].second["file"], font.pageFiles[0]);

    // Bytes that are not UTF-8 cannot stand in XML as they are; they are read as Latin-1, and
    // control characters XML cannot carry are left out.
    font.face = std::string("raw\xFF\x01", 5);
    font.pageFiles = {"raw\xFE_White.png"};
    elements = ParseXml(FormatBmfontXml(font));
    ASSERT_GE(elements.size(), 5u);
    // 0xFF read as Latin-1 is U+00FF, written as the two UTF-8 bytes C3 BF, and the 0x01 is
    // dropped; 0xFE likewise becomes C3 BE.
    EXPECT_EQ(elements[1].second["face"], "raw\xC3\xBF");
    EXPECT_EQ(elements[4].second["file"], "raw\xC3\xBE_White.png");
}

// A value beyond its binary field, or page names of different lengths, is named; the same
// descriptor with the value at the field's end is not.
TEST(BmfontBinaryTest, ProblemNamesWhatDoesNotFit) {
    struct Case {
        const char* name;
        // A plain function pointer, so every change below is a lambda without captures, applied to
        // a fresh sample.
        void (*change)(BmfontDescriptor&);
        std::string problem;  // a part of the message; empty when the descriptor fits
    };
    // The cases mark the limits: x and y fit 0 to 65535, the offsets and xadvance fit -32768 to
    // 32767, page fits 0 to 255, and an id or kerning first below 0 fails; the message names a
    // char by its id and a pair by its first.
    const std::vector<Case> cases = {
        {"fits", [](BmfontDescriptor&) {}, ""},
        {"x", [](BmfontDescriptor& f) { f.chars[1].x = 65536; }, "char 65: x=65536"},
        {"x at end", [](BmfontDescriptor& f) { f.chars[1].x = 65535; }, ""},
        {"y", [](BmfontDescriptor& f) { f.chars[1].y = -1; }, "char 65: y=-1"},
        {"height", [](BmfontDescriptor& f) { f.chars[0].height = 70000; }, "char 32: height=70000"},
        {"xoffset", [](BmfontDescriptor& f) { f.chars[1].xoffset = -32769; }, "xoffset=-32769"},
        {"yoffset", [](BmfontDescriptor& f) { f.chars[1].yoffset = 32768; }, "yoffset=32768"},
        {"xadvance", [](BmfontDescriptor& f) { f.chars[1].xadvance = 40000; }, "xadvance=40000"},
        {"page", [](BmfontDescriptor& f) { f.chars[1].page = 256; }, "char 65: page=256"},
        {"id", [](BmfontDescriptor& f) { f.chars[1].id = -1; }, "char -1: id=-1"},
        {"amount", [](BmfontDescriptor& f) { f.kernings[0].amount = -40000; },
         "kerning pair from 65: amount=-40000"},
        {"first", [](BmfontDescriptor& f) { f.kernings[0].first = -3; }, "first=-3"},
        {"size", [](BmfontDescriptor& f) { f.size = 32768; }, "info: size=32768"},
        {"padding", [](BmfontDescriptor& f) { f.paddingDown = 256; }, "padding down=256"},
        {"spacing", [](BmfontDescriptor& f) { f.spacingH = -1; }, "spacing across=-1"},
        {"lineHeight", [](BmfontDescriptor& f) { f.lineHeight = 65536; }, "lineHeight=65536"},
        {"scaleH", [](BmfontDescriptor& f) { f.scaleH = 100000; }, "common: scaleH=100000"},
        {"page names",
         [](BmfontDescriptor& f) {
             // These names are 14 and 16 bytes long, so the binary form refuses them; the next
             // case has two 16-byte names and passes.
             f.pageFiles = {"Sans_White.png", "Sans_White_1.png"};
         },
         "differ in length"},
        {"same length names",
         [](BmfontDescriptor& f) {
             f.pageFiles = {"Sans_White_0.png", "Sans_White_1.png"};
         },
         ""},
    };
    for (const Case& c : cases) {
        // A fresh sample per case keeps one change from leaking into the next.
        BmfontDescriptor font = SampleFont();
        c.change(font);
        const std::string problem = BmfontBinaryProblem(font);
        // A fitting descriptor must give exactly the empty string, while a failing one need only
        // contain the expected part.
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "") << c.name;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        }
    }
}

// Written anyway, a value beyond its field is held at the field's nearest end, and the file
// stays well-formed.

// binary). Any one page of several is enough.
TEST(BmfontPageNamesTest, EachFormRefusesOnlyTheNamesItCannotCarryExactly) {
    struct Case {
        std::string name;
        // The marks of the forms that must refuse the name; empty when every form writes it.
        std::string refusedBy;
    };
    // Tab, DEL and the XML specials pass everywhere; a double quote or line break is refused by
    // text only, VT and FF by text and XML, other controls and U+FFFE or U+FFFF by XML only, and
    // bytes that are not well-formed UTF-8 by XML and JSON; no case is refused by the binary form.
    const std::vector<Case> cases = {
        {"Plain_White.png", ""},
        {"Tab\tDel\x7F&<>'_White.png", ""},
        {"S\xC3\xA4ns \xF0\x9F\x98\x80 \xC2\x85_White.png", ""},  // C1 NEL is an XML character
        {"My \"Bold\"_White.png", "T"},
        {"new\nline_White.png", "T"},
        {"carriage\rreturn_White.png", "T"},
        {"vertical\vtab_White.png", "TX"},
        {"form\ffeed_White.png", "TX"},
        {"ctl\x01_White.png", "X"},
        {"odd\xEF\xBF\xBE_White.png", "X"},  // U+FFFE
        {"odd\xEF\xBF\xBF_White.png", "X"},  // U+FFFF
        {"Caf\xE9_White.png", "XJ"},
        {"over\xC0\x80_White.png", "XJ"},
        {"surrogate\xED\xA0\x80_White.png", "XJ"},
        {"cut\xE2\x9C_White.png", "XJ"},
    };
    const std::pair<char, BmfontFormat> forms[] = {{'T', BmfontFormat::Text},
                                                   {'X', BmfontFormat::Xml},
                                                   {'J', BmfontFormat::Json},
                                                   {'B', BmfontFormat::Binary}};
    for (const Case& c : cases) {
        BmfontDescriptor font = SampleFont();
        // The tested name is the second page, so a name is checked wherever it stands among the
        // pages.
        font.pageFiles = {"Page_0.png", c.name};
        for (const auto& [mark, format] : forms) {
            const std::string problem = BmfontPageNameProblem(font, format);
            const bool refused = c.refusedBy.find(mark) != std::string::npos;
            // PrintToString shows control bytes escaped, so a failing case can be read.
            EXPECT_EQ(!problem.empty(), refused) << ::testing::PrintToString(c.name) << " " << mark;
            if (refused) {
                // A refusal must quote the offending name itself.
                EXPECT_NE(problem.find(c.name), std::string::npos) << problem;
            }
        }
    }
}

TEST(BmfontFormatTest, EachFormatItsWriterAndFileEnding) {
    const BmfontDescriptor font = SampleFont();
    struct Case {
        BmfontFormat format;
        std::string bytes;
        std::string ending;
    };
    // None still has the .fnt ending but writes no bytes; JSON alone ends in .json.
    const std::vector<Case> cases = {
        {BmfontFormat::None, "", ".fnt"},
        {BmfontFormat::Text, FormatBmfontText(font), ".fnt"},
        {BmfontFormat::Xml, FormatBmfontXml(font), ".fnt"},
        {BmfontFormat::Binary, FormatBmfontBinary(font), ".fnt"},
        {BmfontFormat::Json, FormatBmfontJson(font), ".json"},
    };
    for (const Case& c : cases) {
        // FormatBmfont must give the same bytes as the format's own writer; the enum is printed as
        // its number.
        EXPECT_EQ(FormatBmfont(font, c.format), c.bytes) << static_cast<int>(c.format);
        EXPECT_EQ(BmfontFileEnding(c.format), c.ending) << static_cast<int>(c.format);
    }
}

}  // namespace
}  // namespace glyphgrid
