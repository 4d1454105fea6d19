#include "layout/layout_plan.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <limits>

#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb_rect_pack.h>
#pragma GCC diagnostic pop

namespace glyphgrid {
namespace {

int64_t BoxWidth(const PlanGlyph& glyph, const BoxPadding& padding) {
    return static_cast<int64_t>(glyph.inkW) + padding.left + padding.right;
}

int64_t BoxHeight(const PlanGlyph& glyph, const BoxPadding& padding) {
    return static_cast<int64_t>(glyph.inkH) + padding.up + padding.down;
}

// The union of the kept glyphs' ink boxes relative to their pens.
struct InkUnion {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};

InkUnion UnionOf(const std::vector<PlanGlyph>& glyphs, const std::vector<int32_t>& kept) {
    if (kept.empty()) return {};
    InkUnion u{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(),
               std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()};
    for (const int32_t i : kept) {
        const PlanGlyph& g = glyphs[static_cast<size_t>(i)];
        u.left = std::min<int64_t>(u.left, g.inkX);
        u.top = std::min<int64_t>(u.top, g.inkY);
        u.right = std::max(u.right, static_cast<int64_t>(g.inkX) + g.inkW);
        u.bottom = std::max(u.bottom, static_cast<int64_t>(g.inkY) + g.inkH);
    }
    return u;
}

// The glyphs, out of kept, that lie inside the best ink window of spanX x spanY relative to the
// pen: the one that holds the most of them (the leftmost, then topmost, of equals). A glyph of
// ink from x0 to x1 lies inside a window from a to a + spanX when a is in [x1 - spanX, x0]; the
// window that holds the most is where the most of these ranges (in both directions) meet, and
// one such point has an x at the start of a range. Quadratic, but only for the glyphs of a
// cell that would not fit the page at all.
std::vector<int32_t> InsideBestWindow(const std::vector<PlanGlyph>& glyphs,
                                      const std::vector<int32_t>& kept, int64_t spanX,
                                      int64_t spanY) {
    struct Range {
        int64_t x0, x1, y0, y1;  // the window corners that hold the glyph, inclusive
    };
    std::vector<Range> ranges;
    ranges.reserve(kept.size());
    for (const int32_t i : kept) {
        const PlanGlyph& g = glyphs[static_cast<size_t>(i)];
        ranges.push_back({static_cast<int64_t>(g.inkX) + g.inkW - spanX, g.inkX,
                          static_cast<int64_t>(g.inkY) + g.inkH - spanY, g.inkY});
    }
    std::vector<int64_t> xs;
    for (const Range& r : ranges) xs.push_back(r.x0);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

    int32_t bestCount = -1;
    int64_t bestX = 0, bestY = 0;
    std::vector<std::pair<int64_t, int32_t>> events;  // (y, +1 at a start, -1 past an end)
    for (const int64_t x : xs) {
        events.clear();
        for (const Range& r : ranges) {
            if (r.x0 > x || r.x1 < x) continue;
            events.emplace_back(r.y0, 1);
            events.emplace_back(r.y1 + 1, -1);
        }
        // Ends before starts at the same y: a range past its end no longer holds.
        std::sort(events.begin(), events.end());
        int32_t count = 0;
        for (const auto& [y, step] : events) {
            count += step;
            if (count > bestCount) {
                bestCount = count;
                bestX = x;
                bestY = y;
            }
        }
    }
    std::vector<int32_t> inside;
    for (size_t k = 0; k < kept.size(); ++k) {
        const Range& r = ranges[k];
        if (r.x0 <= bestX && bestX <= r.x1 && r.y0 <= bestY && bestY <= r.y1) {
            inside.push_back(kept[k]);
        }
    }
    return inside;
}

// The plan of the kept glyphs on pages of one size.
struct Attempt {
    std::vector<Placement> placements;  // per glyph; the ones not kept are left alone
    int32_t pages = 0;
    int32_t placed = 0;
};

class Planner {
  public:
    Planner(const std::vector<PlanGlyph>& glyphs, const PlanRequest& request)
        : glyphs_(glyphs), request_(Sane(request)) {}

    PagePlan Plan() {
        const int32_t maxW = std::max(request_.maxWidth, 0);
        const int32_t maxH = std::max(request_.maxHeight, 0);
        SelectKept(maxW, maxH);

        Attempt attempt = Place(maxW, maxH, request_.maxPages);
        int32_t width = maxW, height = maxH;
        if (request_.autoSize) {
            const Attempt largest = std::move(attempt);
            attempt = {};
            int32_t w = std::min(kMinSheetSide, maxW), h = std::min(kMinSheetSide, maxH);
            for (;;) {
                if (w == maxW && h == maxH) {
                    attempt = largest;
                    break;
                }
                if (Holds(w, h, largest)) {
                    Attempt candidate = Place(w, h, std::max(largest.pages, 1));
                    if (SamePlaced(candidate, largest)) {
                        attempt = std::move(candidate);
                        break;
                    }
                }
                NextCandidate(w, h, maxW, maxH);
            }
            width = w;
            height = h;
        }

        PagePlan plan;
        plan.pageWidth = width;
        plan.pageHeight = height;
        plan.pageCount = std::max(attempt.pages, 1);
        plan.placements = std::move(attempt.placements);
        plan.droppedTooLarge = droppedTooLarge_;
        plan.droppedPageCap = static_cast<int32_t>(kept_.size()) - attempt.placed;
        return plan;
    }

  private:
    // The request without negative padding or spacing, which would let boxes overlap.
    static PlanRequest Sane(PlanRequest request) {
        BoxPadding& pad = request.padding;
        for (int32_t* side : {&pad.up, &pad.right, &pad.down, &pad.left}) {
            *side = std::max(*side, 0);
        }
        request.spacing.h = std::max(request.spacing.h, 0);
        request.spacing.v = std::max(request.spacing.v, 0);
        return request;
    }

    bool Fit() const { return request_.layout != LayoutKind::Pack; }

    // Sorts the glyphs into blank ones, ones too large for the largest page, and kept ones.
    void SelectKept(int32_t maxW, int32_t maxH) {
        const BoxPadding& pad = request_.padding;
        blankOrDropped_.assign(glyphs_.size(), Placement{});
        kept_.clear();
        for (size_t i = 0; i < glyphs_.size(); ++i) {
            const PlanGlyph& g = glyphs_[i];
            if (g.Blank()) {
                blankOrDropped_[i] = Placement{0, 0, 0, 0, 0};
            } else if (BoxWidth(g, pad) <= maxW && BoxHeight(g, pad) <= maxH) {
                kept_.push_back(static_cast<int32_t>(i));
            }
        }
        if (Fit()) {
            const InkUnion u = UnionOf(glyphs_, kept_);
            const int64_t spanX = static_cast<int64_t>(maxW) - pad.left - pad.right;
            const int64_t spanY = static_cast<int64_t>(maxH) - pad.up - pad.down;
            if (u.right - u.left > spanX || u.bottom - u.top > spanY) {
                kept_ = InsideBestWindow(glyphs_, kept_, spanX, spanY);
            }
            cell_ = UnionOf(glyphs_, kept_);
            cellW_ = cell_.right - cell_.left + pad.left + pad.right;
            cellH_ = cell_.bottom - cell_.top + pad.up + pad.down;
        }
        int32_t nonBlank = 0;
        for (const PlanGlyph& g : glyphs_) nonBlank += g.Blank() ? 0 : 1;
        droppedTooLarge_ = nonBlank - static_cast<int32_t>(kept_.size());
        maxBoxW_ = maxBoxH_ = 0;
        for (const int32_t i : kept_) {
            maxBoxW_ = std::max(maxBoxW_, BoxWidth(glyphs_[static_cast<size_t>(i)], pad));
            maxBoxH_ = std::max(maxBoxH_, BoxHeight(glyphs_[static_cast<size_t>(i)], pad));
        }
        if (!Fit()) {
            packW_.assign(glyphs_.size(), 0);
            packH_.assign(glyphs_.size(), 0);
            for (const int32_t i : kept_) {
                const size_t glyph = static_cast<size_t>(i);
                packW_[glyph] = BoxWidth(glyphs_[glyph], pad) + request_.spacing.h;
                packH_[glyph] = BoxHeight(glyphs_[glyph], pad) + request_.spacing.v;
            }
            packOrder_ = kept_;
            std::stable_sort(packOrder_.begin(), packOrder_.end(), [this](int32_t a, int32_t b) {
                const size_t ga = static_cast<size_t>(a), gb = static_cast<size_t>(b);
                if (packH_[ga] != packH_[gb]) return packH_[ga] > packH_[gb];
                return packW_[ga] > packW_[gb];
            });
        }
    }

    // The kept glyphs on pages of width x height, at most pageCap of them (0 for no cap).
    Attempt Place(int32_t width, int32_t height, int32_t pageCap) const {
        Attempt attempt;
        attempt.placements = blankOrDropped_;
        if (Fit()) {
            PlaceFit(width, height, pageCap, attempt);
        } else {
            PlacePack(width, height, pageCap, attempt);
        }
        return attempt;
    }

    // Cells of the same size, in rows, in the glyphs' order.
    void PlaceFit(int32_t width, int32_t height, int32_t pageCap, Attempt& attempt) const {
        const BoxSpacing& sp = request_.spacing;
        const int64_t columns = CellsAcross(width, cellW_, sp.h);
        const int64_t rows = CellsAcross(height, cellH_, sp.v);
        const int64_t perPage = columns * rows;
        if (perPage == 0) return;
        const BoxPadding& pad = request_.padding;
        for (size_t k = 0; k < kept_.size(); ++k) {
            const int64_t page = static_cast<int64_t>(k) / perPage;
            if (pageCap > 0 && page >= pageCap) break;
            const int64_t slot = static_cast<int64_t>(k) % perPage;
            const int64_t cellX = slot % columns * (cellW_ + sp.h);
            const int64_t cellY = slot / columns * (cellH_ + sp.v);
            const PlanGlyph& g = glyphs_[static_cast<size_t>(kept_[k])];
            attempt.placements[static_cast<size_t>(kept_[k])] = Placement{
                static_cast<int32_t>(page), static_cast<int32_t>(cellX + g.inkX - cell_.left),
                static_cast<int32_t>(cellY + g.inkY - cell_.top),
                static_cast<int32_t>(BoxWidth(g, pad)), static_cast<int32_t>(BoxHeight(g, pad))};
            attempt.pages = static_cast<int32_t>(page) + 1;
            ++attempt.placed;
        }
    }

    // How many cells of size cell fit in side with spacing between them.
    static int64_t CellsAcross(int64_t side, int64_t cell, int64_t spacing) {
        if (cell <= 0 || cell > side) return 0;
        return (side + spacing) / (cell + spacing);
    }

    // Each page packs what the pages before it did not take. Every box carries the spacing on
    // its right and below, and the page is larger by as much, so that the spacing lies between
    // boxes but not at the page's right or bottom edge. The boxes go to stb_rect_pack one at a
    // time in its own order (tallest first, then widest; equal ones in the glyphs' order, which
    // its qsort would leave to the C library): that places them as one call with all of them
    // would, and lets a box larger than the room left on the page skip the skyline search.
    void PlacePack(int32_t width, int32_t height, int32_t pageCap, Attempt& attempt) const {
        const BoxSpacing& sp = request_.spacing;
        const int32_t packWidth = width + sp.h, packHeight = height + sp.v;
        const int64_t pageArea = static_cast<int64_t>(packWidth) * packHeight;
        std::vector<stbrp_node> nodes(static_cast<size_t>(std::max(packWidth, 1)));
        std::vector<int32_t> remaining = packOrder_, next;
        std::vector<int64_t> leastAreaFrom;  // the smallest area of remaining[k] and after
        for (int32_t page = 0; !remaining.empty() && (pageCap <= 0 || page < pageCap); ++page) {
            leastAreaFrom.assign(remaining.size() + 1, std::numeric_limits<int64_t>::max());
            for (size_t k = remaining.size(); k-- > 0;) {
                leastAreaFrom[k] = std::min(leastAreaFrom[k + 1], PackArea(remaining[k]));
            }
            stbrp_context context;
            stbrp_init_target(&context, packWidth, packHeight, nodes.data(),
                              static_cast<int>(nodes.size()));
            int64_t room = pageArea;
            next.clear();
            for (size_t k = 0; k < remaining.size(); ++k) {
                if (room < leastAreaFrom[k]) {
                    next.insert(next.end(), remaining.begin() + static_cast<ptrdiff_t>(k),
                                remaining.end());
                    break;
                }
                const int32_t i = remaining[k];
                const size_t glyph = static_cast<size_t>(i);
                if (PackArea(i) > room) {
                    next.push_back(i);
                    continue;
                }
                stbrp_rect rect{};
                rect.id = i;
                rect.w = static_cast<stbrp_coord>(packW_[glyph]);
                rect.h = static_cast<stbrp_coord>(packH_[glyph]);
                stbrp_pack_rects(&context, &rect, 1);
                if (!rect.was_packed) {
                    next.push_back(i);
                    continue;
                }
                room -= PackArea(i);
                attempt.placements[glyph] =
                    Placement{page, rect.x, rect.y, rect.w - sp.h, rect.h - sp.v};
                ++attempt.placed;
            }
            if (next.size() == remaining.size()) break;  // not for boxes that fit an empty page
            remaining.swap(next);
            attempt.pages = page + 1;
        }
    }

    int64_t PackArea(int32_t i) const {
        return packW_[static_cast<size_t>(i)] * packH_[static_cast<size_t>(i)];
    }

    // False when pages of width x height surely cannot hold what the largest pages held: a
    // box or cell larger than the page, or more area than the pages have.
    bool Holds(int32_t width, int32_t height, const Attempt& largest) const {
        const int64_t pages = std::max(largest.pages, 1);
        const BoxSpacing& sp = request_.spacing;
        if (largest.placed == 0) return true;
        if (Fit()) {
            return CellsAcross(width, cellW_, sp.h) * CellsAcross(height, cellH_, sp.v) * pages >=
                   largest.placed;
        }
        if (maxBoxW_ > width || maxBoxH_ > height) return false;
        int64_t area = 0;
        for (const int32_t i : kept_) {
            if (!largest.placements[static_cast<size_t>(i)].Dropped()) area += PackArea(i);
        }
        return area <= pages * (static_cast<int64_t>(width) + sp.h) * (height + sp.v);
    }

    // True when the candidate placed the very glyphs the largest pages did, on no more pages.
    bool SamePlaced(const Attempt& candidate, const Attempt& largest) const {
        if (candidate.placed != largest.placed || candidate.pages > std::max(largest.pages, 1)) {
            return false;
        }
        for (const int32_t i : kept_) {
            if (candidate.placements[static_cast<size_t>(i)].Dropped() !=
                largest.placements[static_cast<size_t>(i)].Dropped()) {
                return false;
            }
        }
        return true;
    }

    // The next power-of-two page after width x height: the width doubles on a square, else the
    // height; a side at its maximum stays, and a side never passes its maximum.
    static void NextCandidate(int32_t& width, int32_t& height, int32_t maxW, int32_t maxH) {
        bool across = width == height;
        if (width >= maxW) across = false;
        if (height >= maxH) across = true;
        if (across) {
            width = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(width) * 2, maxW));
        } else {
            height =
                static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(height) * 2, maxH));
        }
    }

    const std::vector<PlanGlyph>& glyphs_;
    const PlanRequest request_;
    std::vector<Placement> blankOrDropped_;
    std::vector<int32_t> kept_;  // the glyphs to place, in order
    int32_t droppedTooLarge_ = 0;
    int64_t maxBoxW_ = 0, maxBoxH_ = 0;
    // Pack: each glyph's box with the spacing after it, and the kept glyphs in packing order.
    std::vector<int64_t> packW_, packH_;
    std::vector<int32_t> packOrder_;
    InkUnion cell_;  // Fit: the union of the kept glyphs' ink
    int64_t cellW_ = 0, cellH_ = 0;
};

}  // namespace

PagePlan PlanPages(const std::vector<PlanGlyph>& glyphs, const PlanRequest& request) {
    PagePlan plan = Planner(glyphs, request).Plan();
    if (request.crop) CropPages(plan);
    return plan;
}

void CropPages(PagePlan& plan) {
    int32_t right = 1, bottom = 1;
    for (const Placement& box : plan.placements) {
        if (box.Dropped()) continue;
        right = std::max(right, box.x + box.w);
        bottom = std::max(bottom, box.y + box.h);
    }
    plan.pageWidth = std::min(plan.pageWidth, right);
    plan.pageHeight = std::min(plan.pageHeight, bottom);
}

PenPoint PlacementPen(const PlanGlyph& glyph, const Placement& placement,
                      const BoxPadding& padding) {
    return {placement.x + padding.left - glyph.inkX, placement.y + padding.up - glyph.inkY};
}

}  // namespace glyphgrid
