// End-to-end runs of cropped pages (SHEET SIZE=CROP, AUTO,CROP): each run is made twice, with
// and without CROP, and the PNGs of both are decoded. The cropped pages are the uncropped ones
// cut to the largest extent any box reaches on any page, which the descriptor's one scaleW and
// scaleH name; nothing drawn lies beyond it, and every box and glyph stays where it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bmfont_compose.h"
#include "support/bmfont_records.h"
#include "support/freetype_reference.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace glyphgrid::testing;

struct CropRun {
    const char* name;
    std::string font;
    int size;
    std::string settings;   // the settings without SHEET SIZE
    const char* sheetSize;  // the SHEET SIZE value with CROP
    const char* uncropped;  // the same without CROP ("" for no SHEET SIZE line)
    int minPages = 1;
};

void PrintTo(const CropRun& run, std::ostream* out) {
    *out << run.name;
}

std::vector<CropRun> Runs() {
    return {
        {"PackSmoothOnePage", kDejaVuSans, 16, "LAYOUT=PACK\nRENDER=SMOOTH\n", "CROP", ""},
        {"FitThresholdPaddedPages", kLiberationSerif, 20,
         "LAYOUT=FIT\nPADDING=2,1,0,3\nSPACING=1\nSHEET WIDTH=128\nSHEET HEIGHT=128\n", "CROP", "",
         2},
        {"FitAutoCrop", kDejaVuSans, 14, "LAYOUT=FIT\nRENDER=SMOOTH\nCHARS=0x20-0x7E,0x3B1-0x3C9\n",
         "AUTO,CROP", "AUTO"},
        {"FitMonoAutoCropPages", kDejaVuSans, 18,
         "LAYOUT=FIT\nRENDER=MONO\nSHEET WIDTH=64\nSHEET HEIGHT=256\nSPACING=2\n", "CROP,AUTO",
         "AUTO", 2},
    };
}

// The run in a fresh folder: its descriptor and the decoded pages.
struct Made {
    RunResult result;
    FntFont font;
    std::string fnt;
    std::vector<Image> white, aliased;
};

void Make(const TempFolder& folder, const CropRun& run, const std::string& sheetSize, Made& made) {
    LayOutFace(folder.Path(), run.font,
               "SIZE=" + std::to_string(run.size) + "\n" + run.settings +
                   (sheetSize.empty() ? "" : "SHEET SIZE=" + sheetSize + "\n"));
    made.result = RunToolIn(folder.Path());
    ASSERT_EQ(made.result.status, 0) << made.result.err;
    const fs::path out = folder.Path() / ("output_" + std::to_string(run.size));
    made.fnt = ReadFile((out / "Face.fnt").string());
    std::string error;
    ASSERT_TRUE(ParseFntText(made.fnt, made.font, error)) << error;
    for (int page = 0; page < static_cast<int>(made.font.pageFiles.size()); ++page) {
        made.white.emplace_back();
        made.aliased.emplace_back();
        ASSERT_TRUE(ReadPng(out / EnginePageName("Face", "White", page), made.white.back()));
        ASSERT_TRUE(ReadPng(out / EnginePageName("Face", "Aliased", page), made.aliased.back()));
    }
}

// The descriptor's lines other than "common", which holds scaleW and scaleH.
std::vector<BmfontRecord> WithoutCommon(const std::string& fnt) {
    std::vector<BmfontRecord> records = ParseBmfontText(fnt);
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const BmfontRecord& r) { return r.tag == "common"; }),
                  records.end());
    return records;
}

class CropPagesRun : public ::testing::TestWithParam<CropRun> {};

TEST_P(CropPagesRun, PagesAreTheUncroppedPagesCutToTheLargestUsedExtent) {
    const CropRun& run = GetParam();
    TempFolder croppedFolder, fullFolder;
    Made cropped, full;
    ASSERT_NO_FATAL_FAILURE(Make(croppedFolder, run, run.sheetSize, cropped));
    ASSERT_NO_FATAL_FAILURE(Make(fullFolder, run, run.uncropped, full));

    // The same characters, boxes, offsets, pages and kerning; only the page size differs.
    const int pages = static_cast<int>(full.font.pageFiles.size());
    EXPECT_GE(pages, run.minPages);
    ASSERT_EQ(cropped.font.pageFiles.size(), full.font.pageFiles.size());
    const std::vector<BmfontRecord> a = WithoutCommon(cropped.fnt), b = WithoutCommon(full.fnt);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].tag, b[i].tag);
        EXPECT_EQ(a[i].fields, b[i].fields) << a[i].tag;
    }

    // The extent: the rightmost and lowest box edge over every page.
    int right = 1, bottom = 1;
    for (const auto& [id, c] : full.font.chars) {
        right = std::max(right, c.x + c.width);
        bottom = std::max(bottom, c.y + c.height);
    }
    EXPECT_EQ(cropped.font.scaleW, right);
    EXPECT_EQ(cropped.font.scaleH, bottom);
    EXPECT_TRUE(right < full.font.scaleW || bottom < full.font.scaleH) << "nothing was cut";
    EXPECT_NE(
        cropped.result.out.find("of " + std::to_string(right) + " x " + std::to_string(bottom)),
        std::string::npos)
        << cropped.result.out;

    for (int page = 0; page < pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const size_t p = static_cast<size_t>(page);
        for (const auto& [cut, whole] : {std::pair{&cropped.white[p], &full.white[p]},
                                         std::pair{&cropped.aliased[p], &full.aliased[p]}}) {
            ASSERT_EQ(cut->width, right);
            ASSERT_EQ(cut->height, bottom);
            ASSERT_EQ(whole->width, full.font.scaleW);
            ASSERT_EQ(whole->height, full.font.scaleH);
            int differing = 0, lost = 0;
            for (int y = 0; y < whole->height; ++y) {
                for (int x = 0; x < whole->width; ++x) {
                    const unsigned char* w =
                        &whole->rgba[(static_cast<size_t>(y) * whole->width + x) * 4];
                    if (x >= right || y >= bottom) {
                        lost += w[3] != 0 ? 1 : 0;  // drawn beyond the cut
                        continue;
                    }
                    const unsigned char* c =
                        &cut->rgba[(static_cast<size_t>(y) * cut->width + x) * 4];
                    differing += std::equal(c, c + 4, w) ? 0 : 1;
                }
            }
            EXPECT_EQ(differing, 0);
            EXPECT_EQ(lost, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CropPagesRun, ::testing::ValuesIn(Runs()),
                         [](const ::testing::TestParamInfo<CropRun>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
