#include "generator/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/image_font.h"
#include "generator/glyph_ink.h"
#include "generator/run_problems.h"
#include "image/pixmap.h"

namespace glyphgrid {
namespace {

using Action = CommandLine::Action;

struct ParseCase {
    const char* name;
    std::vector<std::string> args;  // after the program name
    Action action;
    std::string folder;
    bool noWindow;
    std::string error;
};

void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, ReadsTheArguments) {
    std::vector<std::string> args = {"glyphgrid"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.action, GetParam().action);
    EXPECT_EQ(line.folder, GetParam().folder);
    EXPECT_EQ(line.noWindow, GetParam().noWindow);
    EXPECT_EQ(line.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"Nothing", {}, Action::Run, "", false, ""},
        ParseCase{"Folder", {"fonts dir"}, Action::Run, "fonts dir", false, ""},
        ParseCase{"NoWindowAfterFolder", {"f", "--no-window"}, Action::Run, "f", true, ""},
        ParseCase{"DashDashEndsOptions", {"--", "--help"}, Action::Run, "--help", false, ""},
        ParseCase{"Help", {"--help"}, Action::Help, "", false, ""},
        ParseCase{"ShortHelpInACluster", {"-Vh"}, Action::Help, "", false, ""},
        ParseCase{"AbbreviatedLongOption", {"--vers"}, Action::Version, "", false, ""},
        ParseCase{"Version", {"-V", "f"}, Action::Version, "f", false, ""},
        ParseCase{"UnknownShort", {"-q"}, Action::UsageError, "", false, "unknown option -q"},
        ParseCase{
            "UnknownLong", {"--quiet"}, Action::UsageError, "", false, "unknown option --quiet"},
        ParseCase{"ValueForAFlag",
                  {"--help=yes"},
                  Action::UsageError,
                  "",
                  false,
                  "unknown option --help=yes"},
        ParseCase{"TwoFolders",
                  {"a", "b"},
                  Action::UsageError,
                  "",
                  false,
                  "more than one FOLDER given (b)"},
        ParseCase{
            "EmptyFolder", {""}, Action::UsageError, "", false, "the FOLDER is an empty name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseCommandLineTest, CanBeCalledAgain) {
    EXPECT_EQ(ParseCommandLine({"glyphgrid", "-q"}).action, Action::UsageError);
    EXPECT_EQ(ParseCommandLine({"glyphgrid", "f"}).folder, "f")
        << "the parser's state from an earlier call does not leak into the next";
}

TEST(EscapeControlsTest, KeepsEveryMessageOnOneLine) {
    EXPECT_EQ(EscapeControls("a\nb\tc\rd\x1b\x7f"), "a\\nb\\tc\\rd\\x1b\\x7f");
    EXPECT_EQ(EscapeControls("\xC2\x85 \xC2\x9F"), "\\x85 \\x9f") << "C1 controls in UTF-8";
    EXPECT_EQ(EscapeControls("S\xC3\xA4ns \xC2\xA0 raw\xFF"), "S\xC3\xA4ns \xC2\xA0 raw\xFF")
        << "other characters and bytes are kept as they are";
}

// A glyph whose image is an alpha pixmap placed at (x, y) from the pen.
std::shared_ptr<TImageGlyph> GlyphWith(int32_t x, int32_t y,
                                       const std::vector<std::vector<int>>& coverage) {
    const int32_t h = static_cast<int32_t>(coverage.size());
    const int32_t w = static_cast<int32_t>(coverage[0].size());
    std::shared_ptr<TPixmap> pixmap = TPixmap::Create(w, h, FORMAT_ALPHA8, 1);
    for (int32_t row = 0; row < h; ++row) {
        for (int32_t col = 0; col < w; ++col) {
            pixmap->WritePixel(col, row,
                               static_cast<int32_t>(
                                   static_cast<uint32_t>(
                                       coverage[static_cast<size_t>(row)][static_cast<size_t>(col)])
                                   << 24));
        }
    }
    auto glyph = std::make_shared<TImageGlyph>();
    glyph->_x = x;
    glyph->_y = y;
    glyph->_w = w;
    glyph->_h = h;
    glyph->_image = TImage::Load(pixmap, 0, 0, 0, 0);
    return glyph;
}

TEST(GlyphInkBoxTest, CoversThePixelsDrawnAtTheGlyphsOffset) {
    // Only coverage 128 and above is drawn; the border of 127s is not ink.
    const auto glyph = GlyphWith(-3, 5,
                                 {{0, 127, 0, 0},  //
                                  {0, 128, 0, 127},
                                  {0, 0, 255, 0},
                                  {127, 0, 0, 0}});
    const std::optional<InkBox> box = GlyphInkBox(*glyph);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(*box, (InkBox{-2, 6, 0, 8}));
}

TEST(GlyphInkBoxTest, NoInkGivesNoBox) {
    EXPECT_FALSE(GlyphInkBox(*GlyphWith(0, 0, {{0, 127}, {12, 0}})).has_value());
    TImageGlyph empty;
    EXPECT_FALSE(GlyphInkBox(empty).has_value()) << "a glyph without an image (a space)";
}

}  // namespace
}  // namespace glyphgrid
