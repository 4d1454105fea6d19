// Where each glyph goes in the engine layouts: pages of boxes planned from the glyphs' ink
// boxes alone, before anything is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "settings/sheet_options.h"

namespace glyphgrid {

/// A glyph's ink box relative to its pen (the top-left of the line); inkW or inkH 0 for a
/// blank glyph.
struct PlanGlyph {
    int32_t inkX = 0, inkY = 0, inkW = 0, inkH = 0;

    bool Blank() const { return inkW <= 0 || inkH <= 0; }
};

/// A glyph's box (ink plus padding) on its page; page -1 for a dropped glyph. A blank glyph
/// is on page 0 at (0, 0), 0 x 0.
struct Placement {
    int32_t page = -1;
    int32_t x = 0, y = 0, w = 0, h = 0;

    bool Dropped() const { return page < 0; }
    friend bool operator==(const Placement&, const Placement&) = default;
};

struct PlanRequest {
    /// Fit or Pack (Grid is planned as Fit).
    LayoutKind layout = LayoutKind::Pack;
    /// The page size, or with autoSize the largest page.
    int32_t maxWidth = kDefaultSheetWidth, maxHeight = kDefaultSheetHeight;
    /// The smallest power-of-two page that holds the same glyphs on as few pages as the largest.
    bool autoSize = false;
    /// The most pages; 0 for no limit.
    int32_t maxPages = 0;
    BoxPadding padding;
    BoxSpacing spacing;
    /// Every page is cut, once planned, to the rightmost and lowest pixel of any box on any
    /// page (see CropPages).
    bool crop = false;
};

struct PagePlan {
    int32_t pageWidth = 0, pageHeight = 0;
    /// Pages in use; at least 1, as blank glyphs are on page 0 even when nothing else is placed.
    int32_t pageCount = 0;
    /// One per glyph, in the glyphs' order.
    std::vector<Placement> placements;
    /// Glyphs whose box does not fit an empty page of the largest size (for Fit also those
    /// whose ink would make the shared cell too large for it).
    int32_t droppedTooLarge = 0;
    /// Glyphs left over once maxPages pages are full.
    int32_t droppedPageCap = 0;
};

/// Plans the pages of the glyphs. Boxes lie wholly inside their page, never overlap, and are at
/// least spacing.h apart across and spacing.v apart down; glyphs go on page 0 first, then on
/// page 1, and so on. Fit puts every glyph in a uniform grid of cells, each at the same pen
/// position in its cell, in the glyphs' order; Pack packs the boxes densely. The same glyphs
/// and request always give the same plan.
PagePlan PlanPages(const std::vector<PlanGlyph>& glyphs, const PlanRequest& request);

/// Cuts a plan's pages to the largest extent its boxes reach on any page: the width becomes the
/// rightmost box edge (x + w) and the height the lowest (y + h) over every placed box, at least
/// 1 x 1. One size for every page, since a descriptor gives one scaleW and scaleH for all of
/// them; boxes and pages are otherwise left as planned.
void CropPages(PagePlan& plan);

/// Where the glyph's pen is on its page for a placement: its box's top-left plus the padding,
/// less the ink's offset from the pen.
struct PenPoint {
    int32_t x = 0, y = 0;
    friend bool operator==(const PenPoint&, const PenPoint&) = default;
};
PenPoint PlacementPen(const PlanGlyph& glyph, const Placement& placement,
                      const BoxPadding& padding);

}  // namespace glyphgrid
