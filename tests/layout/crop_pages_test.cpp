// Cropped plans: the pages cut to the largest extent of the boxes on any page.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "layout/layout_plan.h"

namespace glyphgrid {
namespace {

// The same glyphs planned with and without crop keep every placement and page; the cropped
// size is the rightmost and lowest box edge over all pages, never larger than the page.
TEST(CropPagesTest, CutsEveryPageToTheLargestBoxExtent) {
    std::vector<PlanGlyph> glyphs;
    for (int32_t i = 0; i < 40; ++i) glyphs.push_back({0, 0, 5 + i % 7, 9 + i % 5});
    for (const LayoutKind layout : {LayoutKind::Fit, LayoutKind::Pack}) {
        SCOPED_TRACE(layout == LayoutKind::Fit ? "fit" : "pack");
        PlanRequest request;
        request.layout = layout;
        request.maxWidth = 64;
        request.maxHeight = 64;
        request.padding = {1, 2, 3, 4};
        request.spacing = {1, 1};
        const PagePlan whole = PlanPages(glyphs, request);
        request.crop = true;
        const PagePlan cut = PlanPages(glyphs, request);
        ASSERT_GT(whole.pageCount, 1);
        EXPECT_EQ(cut.placements, whole.placements);
        EXPECT_EQ(cut.pageCount, whole.pageCount);
        int32_t right = 0, bottom = 0;
        for (const Placement& box : whole.placements) {
            right = std::max(right, box.x + box.w);
            bottom = std::max(bottom, box.y + box.h);
        }
        EXPECT_EQ(cut.pageWidth, right);
        EXPECT_EQ(cut.pageHeight, bottom);
        EXPECT_LE(cut.pageWidth, whole.pageWidth);
        EXPECT_LE(cut.pageHeight, whole.pageHeight);
    }
}

// Dropped glyphs hold no room, and a plan of blank glyphs alone keeps a page of one pixel.
TEST(CropPagesTest, DroppedAndBlankGlyphsTakeNoRoom) {
    PagePlan plan;
    plan.pageWidth = 256;
    plan.pageHeight = 128;
    plan.pageCount = 1;
    plan.placements = {{0, 0, 0, 0, 0}, {-1, 300, 300, 20, 20}};
    CropPages(plan);
    EXPECT_EQ(plan.pageWidth, 1);
    EXPECT_EQ(plan.pageHeight, 1);
    plan.placements.push_back({0, 10, 20, 30, 7});
    plan.pageWidth = 256;
    plan.pageHeight = 128;
    CropPages(plan);
    EXPECT_EQ(plan.pageWidth, 40);
    EXPECT_EQ(plan.pageHeight, 27);
}

}  // namespace
}  // namespace glyphgrid
