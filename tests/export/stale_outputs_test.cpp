// The page names read back from an earlier run's descriptor, in each of its forms, and the
// files of an earlier run that a sheet's new outputs leave over.
#include "export/stale_outputs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "export/bmfont.h"
#include "io/filesystem.h"
#include "sample_descriptor.h"
#include "support/temp_folder.h"

namespace glyphgrid {

// The descriptor form a case is of, in the words of the BMFONT key; found by GoogleTest's
// printer beside the type.
static void PrintTo(BmfontFormat format, std::ostream* out) {
    *out << (format == BmfontFormat::Text     ? "TEXT"
             : format == BmfontFormat::Xml    ? "XML"
             : format == BmfontFormat::Binary ? "BIN"
             : format == BmfontFormat::Json   ? "JSON"
                                              : "none");
}

namespace {

class PageNamesOfForm : public ::testing::TestWithParam<BmfontFormat> {};

// Every form the tool writes gives its page names back; a name with a folder in it is never
// taken for a page beside the descriptor.
TEST_P(PageNamesOfForm, AreReadBack) {
    BmfontDescriptor font = testing::SampleFont();
    font.pageFiles = {"ui_font_0.png", "ui font_1.png", "../elsewhere.png", "sub/x.png"};
    const std::string bytes = FormatBmfont(font, GetParam());
    EXPECT_EQ(DescriptorPageFiles(bytes),
              (std::vector<std::string>{"ui_font_0.png", "ui font_1.png"}));
}

INSTANTIATE_TEST_SUITE_P(Forms, PageNamesOfForm,
                         ::testing::Values(BmfontFormat::Text, BmfontFormat::Xml,
                                           BmfontFormat::Binary, BmfontFormat::Json),
                         [](const auto& info) {
                             switch (info.param) {
                                 case BmfontFormat::Text:
                                     return std::string("Text");
                                 case BmfontFormat::Xml:
                                     return std::string("Xml");
                                 case BmfontFormat::Binary:
                                     return std::string("Binary");
                                 default:
                                     return std::string("Json");
                             }
                         });

TEST(StaleOutputsTest, AreThePagesAndFormNoLongerMade) {
    testing::TempFolder folder;
    BmfontDescriptor font = testing::SampleFont();
    font.pageFiles = {"f_0.png", "f_1.png", "f_2.png", "missing.png"};
    testing::WriteFile(folder / "f.json", FormatBmfont(font, BmfontFormat::Json));
    for (const char* name : {"f_0.png", "f_1.png", "f_2.png", "f_notes.txt"}) {
        testing::WriteFile(folder / name, "x");
    }
    const Text base = SystemPathToText(folder / "f");
    const std::vector<Text> stale =
        StaleOutputs(base, {base + ".fnt", SystemPathToText(folder / "f_0.png")});
    std::vector<std::string> names;
    for (const Text& path : stale) names.push_back(TextToSystemPath(path));
    EXPECT_EQ(names,
              (std::vector<std::string>{folder / "f_1.png", folder / "f_2.png", folder / "f.json"}))
        << "a page still made, a page not there and an unnamed file are not stale";
    EXPECT_TRUE(StaleOutputs(base, {base + ".json"}).size() == 3u)
        << "the descriptor of the same form is replaced, not removed";
}

}  // namespace
}  // namespace glyphgrid
