// Cost of a descriptor's kerning through HarfBuzz: every ordered pair of a sheet's glyphs, from
// a freshly opened font (HarfBuzz's face, the kernable glyphs and the shape plans are made
// inside the timing, as on a sheet). Sets: the 224 codes 32..255, and the Latin, Greek and
// Cyrillic blocks (U+0020..U+024F, U+0370..U+03FF, U+0400..U+04FF) that the font has.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "font/freetype_font.h"
#include "support/font_files.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
constexpr int32_t kSize = 32;

std::vector<uint8_t> FileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(1);
    }
    return bytes;
}

std::shared_ptr<TFreeTypeFont> Open(const std::vector<uint8_t>& bytes) {
    auto font = TFreeTypeFont::LoadFromMemory(bytes, kSize, FontStyleSmooth);
    if (!font) std::exit(1);
    return font;
}

// The font's glyphs of the codes of the ranges, in code order; codes it lacks are left out.
std::vector<int32_t> GlyphsOf(TFreeTypeFont& font,
                              const std::vector<std::pair<int32_t, int32_t>>& ranges) {
    std::vector<int32_t> glyphs;
    for (const auto& [first, last] : ranges) {
        for (int32_t code = first; code <= last; ++code) {
            const int32_t glyph = font.CharToGlyph(code);
            if (glyph >= 0) glyphs.push_back(glyph);
        }
    }
    return glyphs;
}

void KernAll(benchmark::State& state, const char* path,
             const std::vector<std::pair<int32_t, int32_t>>& ranges) {
    const std::vector<uint8_t> bytes = FileBytes(path);
    size_t pairs = 0, glyphCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto font = Open(bytes);
        const std::vector<int32_t> glyphs = GlyphsOf(*font, ranges);
        state.ResumeTiming();
        const std::vector<KerningPair> kerned = font->KerningPairs(glyphs);
        benchmark::DoNotOptimize(kerned.data());
        pairs = kerned.size();
        glyphCount = glyphs.size();
    }
    state.counters["glyphs"] = static_cast<double>(glyphCount);
    state.counters["kerned_pairs"] = static_cast<double>(pairs);
}

const std::vector<std::pair<int32_t, int32_t>> kSheetCodes = {{32, 255}};
const std::vector<std::pair<int32_t, int32_t>> kThreeScripts = {
    {0x20, 0x24F}, {0x370, 0x3FF}, {0x400, 0x4FF}};

void BM_Sheet224DejaVuSans(benchmark::State& state) {
    KernAll(state, kDejaVuSans, kSheetCodes);
}
void BM_Sheet224NotoSans(benchmark::State& state) {
    KernAll(state, kNotoSans, kSheetCodes);
}
void BM_LatinGreekCyrillicDejaVuSans(benchmark::State& state) {
    KernAll(state, kDejaVuSans, kThreeScripts);
}

BENCHMARK(BM_Sheet224DejaVuSans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sheet224NotoSans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatinGreekCyrillicDejaVuSans)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glyphgrid

BENCHMARK_MAIN();

namespace glyphgrid {
namespace {

// A made font whose kern feature covers every one of its glyphs (a class pair moving nothing
// and one glyph pair moving): the cost of kerning all of them, which follows the pairs a
// subtable can move rather than the square of the glyphs covered.
void KernWideCoverage(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    testing::TempFolder folder;
    const std::string path = folder / "wide.ttf";
    if (!testing::MakeWideKerningFont(path, count)) {
        state.SkipWithError("fontTools could not make the font");
        return;
    }
    const std::vector<uint8_t> bytes = FileBytes(path.c_str());
    std::vector<int32_t> glyphs;
    for (int32_t g = 0; g < count; ++g) glyphs.push_back(g);
    size_t pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto font = Open(bytes);
        state.ResumeTiming();
        const std::vector<KerningPair> kerned = font->KerningPairs(glyphs);
        benchmark::DoNotOptimize(kerned.data());
        pairs = kerned.size();
    }
    state.counters["glyphs"] = static_cast<double>(count);
    state.counters["kerned_pairs"] = static_cast<double>(pairs);
}
BENCHMARK(KernWideCoverage)->Arg(3000)->Arg(65534)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glyphgrid
