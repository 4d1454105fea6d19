// Colour pages (glyph effects, colour glyphs): every descriptor form says that all four channels
// hold glyph data, white pages keep the fields they always had, and the preview lays the
// pages' own colours over its paper.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "export/bmfont.h"
#include "export/preview.h"
#include "sample_descriptor.h"

namespace glyphgrid {
namespace {

using testing::SampleFont;

// The four channel fields of the binary form's common block: after "BMF", the version, the
// info block (type, length, content) and the common block's type, length and its 11 bytes of
// metrics and flags.
std::string BinaryChannels(const std::string& bytes) {
    const auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    const size_t common = 4 + 5 + u32(5);
    EXPECT_EQ(bytes[common], 2) << "the common block follows the info block";
    std::string channels;
    for (size_t i = common + 5 + 11; i < common + 5 + 15; ++i) {
        channels += std::to_string(static_cast<int>(bytes[i])) + ",";
    }
    return channels;
}

TEST(ColourPagesDescriptor, EveryFormGivesGlyphDataInAllFourChannels) {
    BmfontDescriptor font = SampleFont();
    font.colourPages = true;
    const std::string text = FormatBmfontText(font);
    EXPECT_NE(text.find("common lineHeight=19 base=15 scaleW=1024 scaleH=512 pages=1 packed=0 "
                        "alphaChnl=0 redChnl=0 greenChnl=0 blueChnl=0\n"),
              std::string::npos)
        << text;
    const std::string xml = FormatBmfont(font, BmfontFormat::Xml);
    EXPECT_NE(xml.find("alphaChnl=\"0\" redChnl=\"0\" greenChnl=\"0\" blueChnl=\"0\""),
              std::string::npos)
        << xml;
    const std::string json = FormatBmfont(font, BmfontFormat::Json);
    EXPECT_NE(json.find("\"alphaChnl\": 0, \"redChnl\": 0, \"greenChnl\": 0, \"blueChnl\": 0"),
              std::string::npos)
        << json;
    EXPECT_EQ(BinaryChannels(FormatBmfont(font, BmfontFormat::Binary)), "0,0,0,0,");
}

TEST(ColourPagesDescriptor, WhitePagesKeepTheirFields) {
    const BmfontDescriptor font = SampleFont();
    EXPECT_EQ(FormatBmfontText(font).find("Chnl"), std::string::npos);
    EXPECT_EQ(FormatBmfont(font, BmfontFormat::Xml).find("Chnl"), std::string::npos);
    EXPECT_NE(FormatBmfont(font, BmfontFormat::Json)
                  .find("\"alphaChnl\": 0, \"redChnl\": 4, \"greenChnl\": 4, \"blueChnl\": 4"),
              std::string::npos);
    EXPECT_EQ(BinaryChannels(FormatBmfont(font, BmfontFormat::Binary)), "0,4,4,4,");
}

TEST(ColourPagesPreview, LaysThePagesColoursOverThePaper) {
    BmfontDescriptor font;
    font.lineHeight = 12;
    font.base = 9;
    font.scaleW = 8;
    font.scaleH = 8;
    font.pageFiles = {"page0.png"};
    font.colourPages = true;
    // 'A': a 2 x 1 box at (3, 4): opaque red, then blue at alpha 128.
    font.chars = {{65, 3, 4, 2, 1, 1, 2, 5}};
    auto page = TPixmap::Create(8, 8, FORMAT_RGBA32, 4);
    page->ClearPixels(0);
    page->WritePixel(3, 4, static_cast<int32_t>(0xFFFF0000u));
    page->WritePixel(4, 4, static_cast<int32_t>(0x800000FFu));
    const auto image = ComposePreview(font, {page}, U"A", 0);
    ASSERT_EQ(image->format, FORMAT_RGB24);
    const int32_t x = kPreviewMargin + 1, y = kPreviewMargin + 2;
    EXPECT_EQ(static_cast<uint32_t>(image->ReadPixel(x, y)), 0xFFFF0000u);
    // 255 * 128 / 255 + 248 * 127 / 255, rounded; the red and green of the paper darkened alike.
    const uint32_t paper = (kPreviewPaper * 127u + 127u) / 255u;
    EXPECT_EQ(static_cast<uint32_t>(image->ReadPixel(x + 1, y)),
              0xFF000000u | paper << 16 | paper << 8 |
                  ((255u * 128u + kPreviewPaper * 127u + 127u) / 255u));
    // Beside the box: the paper.
    EXPECT_EQ(static_cast<uint32_t>(image->ReadPixel(x + 2, y)) & 0xFFu,
              static_cast<uint32_t>(kPreviewPaper));
}

}  // namespace
}  // namespace glyphgrid
