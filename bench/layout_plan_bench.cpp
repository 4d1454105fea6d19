// Cost of planning the pages of the engine layouts: packed and fitted glyph boxes at a fixed
// page size and with the smallest page searched for, for glyph sets of a font's proportions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "layout/layout_plan.h"

namespace glyphgrid {
namespace {

// count glyphs drawn at pixelSize: ink from a third to nine tenths of the size across and from
// two fifths to the whole size down, small bearings, every twelfth one blank; a fixed linear
// congruential sequence, so every run plans the same glyphs.
std::vector<PlanGlyph> FontGlyphs(int32_t count, int32_t pixelSize) {
    std::vector<PlanGlyph> glyphs;
    glyphs.reserve(static_cast<size_t>(count));
    uint32_t state = 7;
    auto next = [&state](int32_t range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int32_t>((state >> 16) % static_cast<uint32_t>(std::max(range, 1)));
    };
    for (int32_t i = 0; i < count; ++i) {
        if (i % 12 == 11) {
            glyphs.push_back({});
            continue;
        }
        const int32_t w = pixelSize / 3 + next(pixelSize * 9 / 10 - pixelSize / 3 + 1);
        const int32_t h = pixelSize * 2 / 5 + next(pixelSize * 3 / 5 + 1);
        glyphs.push_back({next(pixelSize / 5 + 1) - pixelSize / 10,
                          next(pixelSize - h + 1) + pixelSize / 10, w, h});
    }
    return glyphs;
}

void RunPlan(benchmark::State& state, LayoutKind layout, int32_t side, bool autoSize) {
    const std::vector<PlanGlyph> glyphs =
        FontGlyphs(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    PlanRequest request;
    request.layout = layout;
    request.maxWidth = side;
    request.maxHeight = side;
    request.autoSize = autoSize;
    request.padding = {1, 1, 1, 1};
    request.spacing = {1, 1};
    PagePlan plan;
    for (auto _ : state) {
        plan = PlanPages(glyphs, request);
        benchmark::DoNotOptimize(plan.placements.data());
    }
    state.counters["page_w"] = plan.pageWidth;
    state.counters["page_h"] = plan.pageHeight;
    state.counters["pages"] = plan.pageCount;
    state.counters["dropped"] = plan.droppedTooLarge + plan.droppedPageCap;
}

// Arguments: glyph count, pixel size.
void Sets(benchmark::internal::Benchmark* b) {
    b->ArgNames({"glyphs", "px"})
        ->Args({224, 32})
        ->Args({1000, 32})
        ->Args({1000, 64})
        ->Args({4000, 32})
        ->Unit(benchmark::kMicrosecond);
}

void BM_PackFixed(benchmark::State& state) {
    RunPlan(state, LayoutKind::Pack, 1024, false);
}
BENCHMARK(BM_PackFixed)->Apply(Sets);

void BM_PackAuto(benchmark::State& state) {
    RunPlan(state, LayoutKind::Pack, 1024, true);
}
BENCHMARK(BM_PackAuto)->Apply(Sets);

// Small pages: the same glyphs over many pages.
void BM_PackAutoSmallPages(benchmark::State& state) {
    RunPlan(state, LayoutKind::Pack, 256, true);
}
BENCHMARK(BM_PackAutoSmallPages)->Apply(Sets);

void BM_FitAuto(benchmark::State& state) {
    RunPlan(state, LayoutKind::Fit, 1024, true);
}
BENCHMARK(BM_FitAuto)->Apply(Sets);

// Fit whose shared cell would not fit the page: the search for the cell that keeps the most
// glyphs.
void BM_FitOversizedCell(benchmark::State& state) {
    std::vector<PlanGlyph> glyphs =
        FontGlyphs(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    for (size_t i = 0; i < glyphs.size(); i += 2) glyphs[i].inkX -= static_cast<int32_t>(i % 97);
    PlanRequest request;
    request.layout = LayoutKind::Fit;
    request.maxWidth = 64;
    request.maxHeight = 64;
    PagePlan plan;
    for (auto _ : state) {
        plan = PlanPages(glyphs, request);
        benchmark::DoNotOptimize(plan.placements.data());
    }
    state.counters["dropped"] = plan.droppedTooLarge;
}
BENCHMARK(BM_FitOversizedCell)->Apply(Sets);

}  // namespace
}  // namespace glyphgrid

BENCHMARK_MAIN();
