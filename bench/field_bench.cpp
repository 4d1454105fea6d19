// Cost of the distance fields of a sheet's glyphs: the 95 characters from 32 to 126 of DejaVu
// Sans at 32 px with a range of 4 (spread 2), rendered once each per iteration on one thread as
// our multi-channel fields (MSDF, MTSDF) and as FreeType's single-channel field for comparison.
// A 95-character MSDF sheet is to cost at most 150 ms of CPU.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "font/freetype_font.h"

namespace glyphgrid {
namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kSize = 32;
constexpr int32_t kSpread = 2;

void RenderFields(benchmark::State& state, int32_t style) {
    const auto font =
        TFreeTypeFont::Load(kFontPath, kSize, FontStyleSmooth | FontStyleSdf | style, kSpread);
    if (!font) {
        std::fprintf(stderr, "cannot load %s\n", kFontPath);
        std::exit(1);
    }
    int64_t pixels = 0;
    for (auto _ : state) {
        for (int32_t code = 32; code <= 126; ++code) {
            const auto glyph = font->LoadGlyph(font->CharToGlyph(code));
            const std::shared_ptr<TPixmap> field = glyph->Pixels();
            if (field) pixels += int64_t{field->width} * field->height;
            benchmark::DoNotOptimize(field);
            // Released, so the next iteration makes every field again.
            glyph->ReleasePixels();
        }
    }
    state.counters["pixels"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kAvgIterations);
}

void BM_MsdfSheetFields(benchmark::State& state) {
    RenderFields(state, FontStyleMsdf);
}
BENCHMARK(BM_MsdfSheetFields)->Unit(benchmark::kMillisecond);

void BM_MtsdfSheetFields(benchmark::State& state) {
    RenderFields(state, FontStyleMtsdf);
}
BENCHMARK(BM_MtsdfSheetFields)->Unit(benchmark::kMillisecond);

void BM_FreeTypeSdfSheetFields(benchmark::State& state) {
    RenderFields(state, 0);
}
BENCHMARK(BM_FreeTypeSdfSheetFields)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glyphgrid

BENCHMARK_MAIN();
