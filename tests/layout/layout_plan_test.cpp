// The page planner of the engine layouts: boxes on pages from ink boxes alone.
#include "layout/layout_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace glyphgrid {
namespace {

// Glyphs shaped like a font's at a mid size: small bearings, ink above and below the baseline,
// a blank one now and then, all from a fixed linear congruential sequence.
std::vector<PlanGlyph> FontLikeGlyphs(int32_t count, int32_t scale = 1) {
    std::vector<PlanGlyph> glyphs;
    uint32_t state = 2024;
    auto next = [&state](int32_t range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int32_t>((state >> 16) % static_cast<uint32_t>(range));
    };
    for (int32_t i = 0; i < count; ++i) {
        if (next(11) == 0) {
            glyphs.push_back({next(5), 0, 0, 0});
            continue;
        }
        glyphs.push_back({(next(7) - 3) * scale, next(14) * scale, (1 + next(22)) * scale,
                          (1 + next(26)) * scale});
    }
    return glyphs;
}

PlanRequest Request(LayoutKind layout, int32_t width, int32_t height) {
    PlanRequest request;
    request.layout = layout;
    request.maxWidth = width;
    request.maxHeight = height;
    return request;
}

bool IsBlankPlacement(const Placement& p) {
    return p == Placement{0, 0, 0, 0, 0};
}

// What every plan keeps: one placement per glyph; boxes of ink plus padding, wholly on a page
// in use, apart by the spacing from every other box on it; blanks at the origin of page 0;
// the drop counts matching the dropped placements.
void ExpectSoundPlan(const std::vector<PlanGlyph>& glyphs, const PlanRequest& request,
                     const PagePlan& plan) {
    ASSERT_EQ(plan.placements.size(), glyphs.size());
    EXPECT_GE(plan.pageCount, 1);
    EXPECT_LE(plan.pageWidth, request.maxWidth);
    EXPECT_LE(plan.pageHeight, request.maxHeight);
    if (request.maxPages > 0) {
        EXPECT_LE(plan.pageCount, request.maxPages);
    }
    const BoxPadding& pad = request.padding;
    const BoxSpacing& sp = request.spacing;
    int32_t dropped = 0, lastPage = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const PlanGlyph& g = glyphs[i];
        const Placement& p = plan.placements[i];
        SCOPED_TRACE("glyph " + std::to_string(i));
        if (g.inkW == 0 || g.inkH == 0) {
            EXPECT_TRUE(IsBlankPlacement(p));
            continue;
        }
        if (p.page < 0) {
            EXPECT_EQ(p.page, -1);
            ++dropped;
            continue;
        }
        lastPage = std::max(lastPage, p.page);
        EXPECT_LT(p.page, plan.pageCount);
        EXPECT_EQ(p.w, g.inkW + pad.left + pad.right);
        EXPECT_EQ(p.h, g.inkH + pad.up + pad.down);
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.x + p.w, plan.pageWidth);
        EXPECT_LE(p.y + p.h, plan.pageHeight);
        for (size_t j = 0; j < i; ++j) {
            const Placement& q = plan.placements[j];
            if (q.page != p.page || q.w == 0) continue;
            const bool apart = p.x + p.w + sp.h <= q.x || q.x + q.w + sp.h <= p.x ||
                               p.y + p.h + sp.v <= q.y || q.y + q.h + sp.v <= p.y;
            EXPECT_TRUE(apart) << "too close to glyph " << j;
        }
    }
    EXPECT_EQ(dropped, plan.droppedTooLarge + plan.droppedPageCap);
    EXPECT_EQ(lastPage + 1, plan.pageCount) << "every page in use holds a box";
}

struct SoundCase {
    const char* name;
    LayoutKind layout;
    int32_t width, height;
    bool autoSize;
    int32_t maxPages;
    BoxPadding padding;
    BoxSpacing spacing;
};

TEST(PlanPagesTest, PlansAreSoundForEveryLayoutPaddingAndSpacing) {
    const std::vector<PlanGlyph> glyphs = FontLikeGlyphs(300);
    const SoundCase cases[] = {
        {"fit plain", LayoutKind::Fit, 1024, 512, false, 0, {}, {}},
        {"pack plain", LayoutKind::Pack, 1024, 512, false, 0, {}, {}},
        {"fit padded spaced", LayoutKind::Fit, 256, 256, false, 0, {1, 2, 3, 4}, {3, 5}},
        {"pack padded spaced", LayoutKind::Pack, 256, 256, false, 0, {1, 2, 3, 4}, {3, 5}},
        {"fit many pages", LayoutKind::Fit, 96, 64, false, 0, {2, 2, 2, 2}, {1, 1}},
        {"pack many pages", LayoutKind::Pack, 96, 64, false, 0, {2, 2, 2, 2}, {1, 1}},
        {"fit capped", LayoutKind::Fit, 128, 128, false, 2, {}, {2, 0}},
        {"pack capped", LayoutKind::Pack, 128, 128, false, 2, {}, {0, 2}},
        {"fit auto", LayoutKind::Fit, 1024, 512, true, 0, {1, 1, 1, 1}, {2, 2}},
        {"pack auto", LayoutKind::Pack, 1024, 512, true, 0, {1, 1, 1, 1}, {2, 2}},
        {"pack auto odd maximum", LayoutKind::Pack, 300, 200, true, 0, {}, {1, 0}},
        {"pack auto capped", LayoutKind::Pack, 128, 128, true, 1, {}, {}},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlanRequest request = Request(c.layout, c.width, c.height);
        request.autoSize = c.autoSize;
        request.maxPages = c.maxPages;
        request.padding = c.padding;
        request.spacing = c.spacing;
        const PagePlan plan = PlanPages(glyphs, request);
        ExpectSoundPlan(glyphs, request, plan);
        // Every glyph fits each of these pages: only a cap drops any.
        EXPECT_EQ(plan.droppedTooLarge, 0);
        if (c.maxPages == 0) {
            EXPECT_EQ(plan.droppedPageCap, 0);
        } else {
            EXPECT_GT(plan.droppedPageCap, 0);
            EXPECT_EQ(plan.pageCount, c.maxPages);
        }
    }
}

TEST(PlanPagesTest, FitCellHoldsEveryGlyphAtTheSamePen) {
    // The union of the ink: x from -2 to 6, y from 0 to 13; padding up 1, right 2, down 3,
    // left 4 makes a 14 x 17 cell. Across 40 with spacing 3 two cells fit (14 + 3 + 14), down
    // 40 with spacing 2 two rows (17 + 2 + 17).
    const std::vector<PlanGlyph> glyphs = {{1, 2, 5, 7}, {-2, 0, 4, 3}, {0, 0, 0, 0},
                                           {0, 4, 6, 9}, {3, 1, 2, 2},  {-1, 5, 3, 3}};
    PlanRequest request = Request(LayoutKind::Fit, 40, 40);
    request.padding = {1, 2, 3, 4};
    request.spacing = {3, 2};
    const PagePlan plan = PlanPages(glyphs, request);
    ExpectSoundPlan(glyphs, request, plan);
    // The cell's pen is at (4 - -2, 1 - 0) inside it; cells start at multiples of 17 across
    // and 19 down; four cells to a page; the blank takes none.
    const std::vector<Placement> expected = {{0, 3, 2, 11, 11}, {0, 17, 0, 10, 7},
                                             {0, 0, 0, 0, 0},   {0, 2, 23, 12, 13},
                                             {0, 22, 20, 8, 6}, {1, 1, 5, 9, 7}};
    EXPECT_EQ(plan.placements, expected);
    EXPECT_EQ(plan.pageCount, 2);
    const PenPoint pens[] = {{6, 1}, {23, 1}, {6, 20}, {23, 20}, {6, 1}};
    const int32_t nonBlank[] = {0, 1, 3, 4, 5};
    for (size_t k = 0; k < 5; ++k) {
        const size_t i = static_cast<size_t>(nonBlank[k]);
        EXPECT_EQ(PlacementPen(glyphs[i], plan.placements[i], request.padding), pens[k])
            << "glyph " << i;
    }
}

TEST(PlanPagesTest, FitPensLineUpInRowsAndColumnsInTheGlyphsOrder) {
    // Ink from 7 above the pen: the cell starts there, not at the pen.
    std::vector<PlanGlyph> glyphs = FontLikeGlyphs(200);
    for (PlanGlyph& g : glyphs) g.inkY -= 7;
    PlanRequest request = Request(LayoutKind::Fit, 200, 150);
    request.padding = {2, 1, 0, 3};
    request.spacing = {1, 4};
    const PagePlan plan = PlanPages(glyphs, request);
    ExpectSoundPlan(glyphs, request, plan);

    // The cell from the glyphs themselves.
    int32_t left = 1000, top = 1000, right = -1000, bottom = -1000;
    for (const PlanGlyph& g : glyphs) {
        if (g.inkW == 0 || g.inkH == 0) continue;
        left = std::min(left, g.inkX);
        top = std::min(top, g.inkY);
        right = std::max(right, g.inkX + g.inkW);
        bottom = std::max(bottom, g.inkY + g.inkH);
    }
    const int32_t cellW = right - left + 4, cellH = bottom - top + 2;
    const int32_t columns = (200 + 1) / (cellW + 1), rows = (150 + 4) / (cellH + 4);
    ASSERT_GT(columns * rows, 0);
    int32_t k = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (glyphs[i].inkW == 0 || glyphs[i].inkH == 0) continue;
        const int32_t slot = k % (columns * rows);
        const Placement& p = plan.placements[i];
        EXPECT_EQ(p.page, k / (columns * rows)) << "glyph " << i;
        const PenPoint pen{slot % columns * (cellW + 1) + 3 - left,
                           slot / columns * (cellH + 4) + 2 - top};
        EXPECT_EQ(PlacementPen(glyphs[i], p, request.padding), pen) << "glyph " << i;
        ++k;
    }
    EXPECT_EQ(plan.pageCount, (k + columns * rows - 1) / (columns * rows));
}

struct OverflowCase {
    const char* name;
    LayoutKind layout;
    int32_t glyphCount, maxPages;
    std::vector<int32_t> perPage;
    int32_t droppedPageCap;
};

TEST(PlanPagesTest, GlyphsOverflowToFurtherPagesUpToTheCap) {
    // 10 x 10 boxes on a 32 x 32 page: nine fit, three across and three down, by both layouts.
    const OverflowCase cases[] = {
        {"fit one over", LayoutKind::Fit, 10, 0, {9, 1}, 0},
        {"pack one over", LayoutKind::Pack, 10, 0, {9, 1}, 0},
        {"fit three pages", LayoutKind::Fit, 25, 0, {9, 9, 7}, 0},
        {"pack three pages", LayoutKind::Pack, 25, 0, {9, 9, 7}, 0},
        {"fit capped", LayoutKind::Fit, 25, 2, {9, 9}, 7},
        {"pack capped", LayoutKind::Pack, 25, 1, {9}, 16},
        {"pack exactly full", LayoutKind::Pack, 18, 2, {9, 9}, 0},
    };
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PlanGlyph> glyphs(static_cast<size_t>(c.glyphCount), {0, 0, 10, 10});
        PlanRequest request = Request(c.layout, 32, 32);
        request.maxPages = c.maxPages;
        const PagePlan plan = PlanPages(glyphs, request);
        ExpectSoundPlan(glyphs, request, plan);
        std::vector<int32_t> perPage(static_cast<size_t>(plan.pageCount), 0);
        for (const Placement& p : plan.placements) {
            if (p.page >= 0) ++perPage[static_cast<size_t>(p.page)];
        }
        EXPECT_EQ(perPage, c.perPage);
        EXPECT_EQ(plan.droppedPageCap, c.droppedPageCap);
        EXPECT_EQ(plan.droppedTooLarge, 0);
        if (c.layout == LayoutKind::Fit) {
            // Fit fills the pages in the glyphs' order: the dropped ones are the last.
            for (size_t i = 0; i < glyphs.size(); ++i) {
                EXPECT_EQ(plan.placements[i].page < 0,
                          static_cast<int32_t>(i) >= c.glyphCount - c.droppedPageCap);
            }
        }
    }
}

struct TooLargeCase {
    const char* name;
    PlanGlyph glyph;
    BoxPadding padding;
    bool dropped;
};

TEST(PlanPagesTest, BoxesLargerThanTheLargestPageAreDropped) {
    const TooLargeCase cases[] = {
        {"exactly the page", {0, 0, 32, 24}, {}, false},
        {"one wider", {0, 0, 33, 5}, {}, true},
        {"one taller", {0, 0, 5, 25}, {}, true},
        {"padding reaches the edge", {0, 0, 29, 20}, {1, 1, 3, 2}, false},
        {"padding passes the edge", {0, 0, 30, 20}, {1, 1, 3, 2}, true},
        {"padding passes the bottom", {0, 0, 29, 21}, {1, 1, 3, 2}, true},
    };
    for (const LayoutKind layout : {LayoutKind::Fit, LayoutKind::Pack}) {
        for (const TooLargeCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (layout == LayoutKind::Fit ? " fit" : " pack"));
            // A small glyph before and after: they stay whatever happens to the large one.
            const std::vector<PlanGlyph> glyphs = {{0, 0, 3, 3}, c.glyph, {0, 0, 4, 2}};
            PlanRequest request = Request(layout, 32, 24);
            request.padding = c.padding;
            const PagePlan plan = PlanPages(glyphs, request);
            ExpectSoundPlan(glyphs, request, plan);
            if (c.dropped) {
                EXPECT_EQ(plan.placements[1].page, -1);
            } else {
                EXPECT_GE(plan.placements[1].page, 0);
            }
            EXPECT_EQ(plan.droppedTooLarge, c.dropped ? 1 : 0);
            EXPECT_EQ(plan.droppedPageCap, 0);
            EXPECT_GE(plan.placements[0].page, 0);
            EXPECT_GE(plan.placements[2].page, 0);
        }
    }
}

TEST(PlanPagesTest, FitDropsTheFewestGlyphsWhenTheSharedCellWouldOutgrowThePage) {
    // Each glyph fits the 32 x 32 page, but their ink spans 45 across relative to the pen: at
    // most two of them fit one cell (either the left and middle or the middle and right).
    const std::vector<PlanGlyph> glyphs = {{-20, 0, 10, 10}, {0, 2, 10, 10}, {15, 0, 10, 10}};
    const PlanRequest request = Request(LayoutKind::Fit, 32, 32);
    const PagePlan plan = PlanPages(glyphs, request);
    ExpectSoundPlan(glyphs, request, plan);
    EXPECT_EQ(plan.droppedTooLarge, 1);
    EXPECT_EQ(plan.placements[1].page, 0) << "the middle glyph is in every best cell";
}

TEST(PlanPagesTest, BlankGlyphsTakeNoRoom) {
    for (const LayoutKind layout : {LayoutKind::Fit, LayoutKind::Pack}) {
        SCOPED_TRACE(layout == LayoutKind::Fit ? "fit" : "pack");
        const std::vector<PlanGlyph> blanks = {{0, 0, 0, 0}, {3, 4, 0, 7}, {5, 1, 6, 0}};
        PlanRequest request = Request(layout, 64, 64);
        request.padding = {2, 2, 2, 2};
        const PagePlan onlyBlanks = PlanPages(blanks, request);
        ExpectSoundPlan(blanks, request, onlyBlanks);
        EXPECT_EQ(onlyBlanks.pageCount, 1);
        EXPECT_EQ(onlyBlanks.droppedTooLarge + onlyBlanks.droppedPageCap, 0);

        // Four 28 x 28 boxes fill a 64 x 64 page whatever the blanks among them.
        const std::vector<PlanGlyph> mixed = {{0, 0, 28, 28}, {0, 0, 0, 0},   {0, 0, 28, 28},
                                              {1, 1, 0, 3},   {0, 0, 28, 28}, {0, 0, 28, 28}};
        request.padding = {};
        const PagePlan plan = PlanPages(mixed, request);
        ExpectSoundPlan(mixed, request, plan);
        EXPECT_EQ(plan.pageCount, 1);
    }
}

struct AutoCase {
    const char* name;
    LayoutKind layout;
    int32_t maxWidth, maxHeight;
    std::vector<PlanGlyph> glyphs;
    int32_t width, height;
};

TEST(PlanPagesTest, AutoSizePicksTheSmallestPowerOfTwoPage) {
    const std::vector<PlanGlyph> five(5, {0, 0, 12, 20});
    const AutoCase cases[] = {
        // 5 x 240 pixels is more than 32 x 32 holds; one row of 60 across fits 64 x 32.
        {"pack a few small", LayoutKind::Pack, 1024, 512, five, 64, 32},
        {"fit a few small", LayoutKind::Fit, 1024, 512, five, 64, 32},
        {"one tiny", LayoutKind::Pack, 1024, 512, {{2, 3, 4, 4}}, 32, 32},
        {"square before wider", LayoutKind::Pack, 1024, 512, {{0, 0, 100, 100}}, 128, 128},
        {"wider before taller", LayoutKind::Pack, 1024, 512, {{0, 0, 100, 40}}, 128, 64},
        {"width grows on squares", LayoutKind::Fit, 1024, 512, {{0, 0, 200, 40}}, 256, 128},
        // 867 pixels fit 32 x 32 by area, but only one 17 x 17 box does; or two 33 x 33 boxes
        // fit 64 x 64 by area, yet one to a page, where the largest page holds both.
        {"area is not enough", LayoutKind::Pack, 1024, 512, {3, {0, 0, 17, 17}}, 64, 32},
        {"nor more pages", LayoutKind::Pack, 128, 64, {2, {0, 0, 33, 33}}, 128, 64},
        {"the largest", LayoutKind::Pack, 1024, 512, {{0, 0, 600, 300}}, 1024, 512},
        // Maxima that are no powers of two: each is the side's last step.
        {"odd height", LayoutKind::Pack, 1000, 300, {{0, 0, 10, 290}}, 512, 300},
        {"odd width", LayoutKind::Pack, 1000, 300, {{0, 0, 600, 10}}, 1000, 300},
        // A narrow maximum: only the height grows once the width is at it.
        {"narrow", LayoutKind::Pack, 256, 1024, {{0, 0, 10, 300}}, 256, 512},
        {"nothing to place", LayoutKind::Pack, 1024, 512, {{0, 0, 0, 0}}, 32, 32},
    };
    for (const AutoCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlanRequest request = Request(c.layout, c.maxWidth, c.maxHeight);
        request.autoSize = true;
        const PagePlan plan = PlanPages(c.glyphs, request);
        ExpectSoundPlan(c.glyphs, request, plan);
        EXPECT_EQ(plan.pageWidth, c.width);
        EXPECT_EQ(plan.pageHeight, c.height);
        EXPECT_EQ(plan.pageCount, 1);
    }
}

TEST(PlanPagesTest, AutoSizeKeepsAsFewPagesAsTheLargestPageNeeds) {
    // At 128 x 64 two 60 x 60 boxes share a page: five take three pages. At 64 x 64 each would
    // take its own page, so the smaller page is no choice.
    const std::vector<PlanGlyph> glyphs(5, {0, 0, 60, 60});
    for (const LayoutKind layout : {LayoutKind::Fit, LayoutKind::Pack}) {
        for (const int32_t maxPages : {0, 1, 2}) {
            SCOPED_TRACE((layout == LayoutKind::Fit ? "fit cap " : "pack cap ") +
                         std::to_string(maxPages));
            PlanRequest request = Request(layout, 128, 64);
            request.autoSize = true;
            request.maxPages = maxPages;
            const PagePlan plan = PlanPages(glyphs, request);
            ExpectSoundPlan(glyphs, request, plan);
            EXPECT_EQ(plan.pageWidth, 128);
            EXPECT_EQ(plan.pageHeight, 64);
            EXPECT_EQ(plan.pageCount, maxPages == 0 ? 3 : maxPages);
            EXPECT_EQ(plan.droppedPageCap, maxPages == 0 ? 0 : 5 - 2 * maxPages);
        }
    }
}

TEST(PlanPagesTest, AutoSizePlanIsThePlanAtItsSizeAndNoSmallerStepHoldsIt) {
    const std::vector<PlanGlyph> glyphs = FontLikeGlyphs(400);
    for (const LayoutKind layout : {LayoutKind::Fit, LayoutKind::Pack}) {
        for (const int32_t maxPages : {0, 1}) {
            SCOPED_TRACE((layout == LayoutKind::Fit ? "fit cap " : "pack cap ") +
                         std::to_string(maxPages));
            PlanRequest request = Request(layout, 1024, 1024);
            request.maxPages = maxPages;
            request.spacing = {1, 1};
            const PagePlan largest = PlanPages(glyphs, request);
            request.autoSize = true;
            const PagePlan chosen = PlanPages(glyphs, request);
            ExpectSoundPlan(glyphs, request, chosen);
            EXPECT_LT(chosen.pageWidth * chosen.pageHeight, 1024 * 1024)
                << "the glyphs fill a fraction of the largest page";

            PlanRequest fixed = request;
            fixed.autoSize = false;
            fixed.maxWidth = chosen.pageWidth;
            fixed.maxHeight = chosen.pageHeight;
            const PagePlan atSize = PlanPages(glyphs, fixed);
            EXPECT_EQ(atSize.placements, chosen.placements);
            EXPECT_LE(chosen.pageCount, largest.pageCount);
            EXPECT_EQ(chosen.droppedPageCap, largest.droppedPageCap);

            // The step before: the one side that grew last, halved.
            if (chosen.pageWidth > chosen.pageHeight) {
                fixed.maxWidth = chosen.pageWidth / 2;
            } else {
                fixed.maxHeight = chosen.pageHeight / 2;
            }
            fixed.maxPages = largest.pageCount;
            const PagePlan smaller = PlanPages(glyphs, fixed);
            EXPECT_GT(smaller.droppedTooLarge + smaller.droppedPageCap,
                      largest.droppedTooLarge + largest.droppedPageCap)
                << "a step smaller drops glyphs the largest page holds";
        }
    }
}

TEST(PlanPagesTest, SameGlyphsGiveTheSamePlan) {
    const std::vector<PlanGlyph> glyphs = FontLikeGlyphs(500);
    for (const LayoutKind layout : {LayoutKind::Fit, LayoutKind::Pack}) {
        PlanRequest request = Request(layout, 256, 256);
        request.autoSize = true;
        request.padding = {1, 1, 1, 1};
        const PagePlan first = PlanPages(glyphs, request);
        const std::vector<PlanGlyph> copy = glyphs;
        const PagePlan second = PlanPages(copy, request);
        EXPECT_EQ(first.placements, second.placements);
        EXPECT_EQ(first.pageWidth, second.pageWidth);
        EXPECT_EQ(first.pageHeight, second.pageHeight);
        EXPECT_EQ(first.pageCount, second.pageCount);
    }
}

TEST(PlanPagesTest, PackKeepsEqualBoxesInTheGlyphsOrder) {
    // Equal boxes are packed first to last, row by row from the top-left, whatever the C
    // library's sort does with equal elements.
    const std::vector<PlanGlyph> glyphs(12, {0, 0, 10, 10});
    const PagePlan plan = PlanPages(glyphs, Request(LayoutKind::Pack, 64, 64));
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const int32_t k = static_cast<int32_t>(i);
        EXPECT_EQ(plan.placements[i], (Placement{0, k % 6 * 10, k / 6 * 10, 10, 10}))
            << "glyph " << i;
    }
}

}  // namespace
}  // namespace glyphgrid
