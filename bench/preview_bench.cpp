// Cost of a preview image: 1,000 characters of a 32-pixel font on four pages, drawn as the
// sample of every character and as a given text, from coverage pages and from distance fields.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/bmfont.h"
#include "export/preview.h"
#include "image/pixmap.h"

namespace glyphgrid {
namespace {

constexpr int32_t kCharCount = 1000;
constexpr int32_t kPageSide = 512;
constexpr int32_t kBoxW = 20;
constexpr int32_t kBoxH = 26;

// Pages of pseudo-random coverage (a fixed linear congruential sequence) and a descriptor of
// kCharCount boxes filling them row by row, with advances, offsets and kerning of a 32-pixel
// font.
struct SyntheticSheet {
    BmfontDescriptor font;
    std::vector<std::shared_ptr<TPixmap>> pages;
};

SyntheticSheet MakeSheet(int32_t distanceRange) {
    SyntheticSheet sheet;
    sheet.font.size = 32;
    sheet.font.lineHeight = 37;
    sheet.font.base = 29;
    sheet.font.scaleW = kPageSide;
    sheet.font.scaleH = kPageSide;
    sheet.font.distanceRange = distanceRange;
    const int32_t perRow = kPageSide / kBoxW;
    const int32_t perPage = perRow * (kPageSide / kBoxH);
    for (int32_t i = 0; i < kCharCount; ++i) {
        const int32_t page = i / perPage;
        const int32_t slot = i % perPage;
        if (page == static_cast<int32_t>(sheet.pages.size())) {
            sheet.pages.push_back(TPixmap::Create(kPageSide, kPageSide, FORMAT_ALPHA8, 4));
            sheet.font.pageFiles.push_back("page" + std::to_string(page) + ".png");
        }
        const int32_t id = i < 95 ? 32 + i : 0x400 + i;
        sheet.font.chars.push_back({id, slot % perRow * kBoxW, slot / perRow * kBoxH, kBoxW - 2,
                                    kBoxH - 2, 1, 5 + i % 4, kBoxW - 1, page});
    }
    uint32_t state = 12345;
    for (const auto& page : sheet.pages) {
        for (int32_t y = 0; y < kPageSide; ++y) {
            uint8_t* row = page->PixelPtr(0, y);
            for (int32_t x = 0; x < kPageSide; ++x) {
                state = state * 1103515245u + 12345u;
                row[x] = static_cast<uint8_t>(state >> 24);
            }
        }
    }
    for (int32_t a = 65; a < 91; ++a) sheet.font.kernings.push_back({a, a + 32, -1});
    return sheet;
}

// The sample of every character (text empty) or the same characters given as a text with a
// space after every seventh.
void BM_ComposePreview(benchmark::State& state) {
    const SyntheticSheet sheet = MakeSheet(static_cast<int32_t>(state.range(1)));
    std::u32string text;
    if (state.range(0) != 0) {
        for (size_t i = 0; i < sheet.font.chars.size(); ++i) {
            text.push_back(static_cast<char32_t>(sheet.font.chars[i].id));
            if (i % 7 == 6) text.push_back(U' ');
        }
    }
    int64_t pixels = 0;
    for (auto _ : state) {
        const auto image = ComposePreview(sheet.font, sheet.pages, text, kPreviewWidth);
        pixels = static_cast<int64_t>(image->width) * image->height;
        benchmark::DoNotOptimize(image->pixels);
    }
    state.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_ComposePreview)
    ->ArgNames({"text", "range"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 16})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glyphgrid

BENCHMARK_MAIN();
