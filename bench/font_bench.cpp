// Cost of a sheet's font work at several pixel sizes: loading a font, measuring the 224 codes
// from 32 to 255, and drawing them (first draws rasterise the glyphs and make their textures;
// later draws reuse both); and the rasterisation alone, smooth coverage against signed distance
// fields. The drawing is also timed with a sheet's live progress line counting every character,
// and the line's own cost per sheet (its refresh thread started and stopped).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "font/freetype_font.h"
#include "font/image_font.h"
#include "gfx/draw.h"
#include "gfx/graphics.h"
#include "report/sheet_progress.h"
#include "text/text.h"

namespace glyphgrid {
namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kSheetWidth = 1024;
constexpr int32_t kSheetHeight = 512;
constexpr int32_t kFirstCode = 32;
constexpr int32_t kLastCode = 255;

// The drawing context every drawing benchmark shares, opened once.
void EnsureGraphics() {
    static const bool opened = [] {
        StartFreeTypeFonts();
        StartGraphicsModules();
        if (!OpenGraphics(kSheetWidth, kSheetHeight, 0, 60, 0)) {
            std::fprintf(stderr, "cannot open a drawing context\n");
            std::exit(1);
        }
        return true;
    }();
    (void)opened;
}

std::shared_ptr<TImageFont> LoadSheetFont(int32_t size) {
    StartFreeTypeFonts();
    auto font = TImageFont::Load(kFontPath, size, 4);
    if (!font) {
        std::fprintf(stderr, "cannot load %s\n", kFontPath);
        std::exit(1);
    }
    return font;
}

// Measures every code and returns the widest advance and the line height, as a sheet does.
void MeasureAll(int32_t& cellWidth, int32_t& cellHeight) {
    cellWidth = 0;
    cellHeight = 0;
    for (int32_t code = kFirstCode; code <= kLastCode; ++code) {
        const Text text = CharToText(code);
        const int32_t w = MeasureTextWidth(text);
        if (w > cellWidth) cellWidth = w;
        cellHeight = MeasureTextHeight(text);
    }
}

// Draws every code on a grid of cells over the sheet area, wrapping around when it is full;
// counting each on the progress line when one is given, as a sheet does.
void DrawAll(int32_t cellWidth, int32_t cellHeight, SheetProgress* progress = nullptr) {
    SetColor(0, 0, 0);
    DrawRect(0, 0, kSheetWidth, kSheetHeight);
    SetColor(255, 255, 255);
    const int32_t columns = cellWidth > 0 ? std::max(1, kSheetWidth / cellWidth) : 1;
    const int32_t rows = cellHeight > 0 ? std::max(1, kSheetHeight / cellHeight) : 1;
    for (int32_t code = kFirstCode; code <= kLastCode; ++code) {
        if (progress) progress->Counted(code - kFirstCode, kLastCode - kFirstCode + 1);
        const int32_t cell = (code - kFirstCode) % (columns * rows);
        DrawTextAt(CharToText(code), static_cast<float>(cell % columns * cellWidth),
                   static_cast<float>(cell / columns * cellHeight));
    }
}

void BM_LoadFont(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(LoadSheetFont(size));
}

void BM_LoadAndMeasure(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    int32_t w = 0, h = 0;
    for (auto _ : state) {
        SetCurrentFont(LoadSheetFont(size));
        MeasureAll(w, h);
    }
    SetCurrentFont(nullptr);
    state.counters["cell_w"] = w;
    state.counters["cell_h"] = h;
}

// What one sheet costs the font layer: a fresh font, measured, then every glyph rasterised,
// turned into an image and a texture, and drawn.
void BM_LoadMeasureAndDraw(benchmark::State& state) {
    EnsureGraphics();
    const auto size = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        SetCurrentFont(LoadSheetFont(size));
        int32_t w = 0, h = 0;
        MeasureAll(w, h);
        DrawAll(w, h);
    }
    SetCurrentFont(nullptr);
}

// Drawing again with every glyph image and texture already made.
void BM_DrawCached(benchmark::State& state) {
    EnsureGraphics();
    const auto size = static_cast<int32_t>(state.range(0));
    SetCurrentFont(LoadSheetFont(size));
    int32_t w = 0, h = 0;
    MeasureAll(w, h);
    DrawAll(w, h);
    for (auto _ : state) DrawAll(w, h);
    SetCurrentFont(nullptr);
}

// A terminal for the live line that swallows what it is sent; interactive or not.
ProgressTerminal QuietTerminal(bool interactive) {
    ProgressTerminal terminal = ProgressTerminal::StandardError();
    terminal.interactive = interactive;
    terminal.write = [](std::string_view bytes) { benchmark::DoNotOptimize(bytes.data()); };
    return terminal;
}

// BM_DrawCached with the live line counting every character. Arguments: size, 1 for a
// terminal (0: standard error is a file, the line does nothing).
void BM_DrawCachedCounted(benchmark::State& state) {
    EnsureGraphics();
    const auto size = static_cast<int32_t>(state.range(0));
    SheetProgress progress("Sans, size " + std::to_string(size), QuietTerminal(state.range(1)));
    SetCurrentFont(LoadSheetFont(size));
    int32_t w = 0, h = 0;
    MeasureAll(w, h);
    DrawAll(w, h, &progress);
    for (auto _ : state) DrawAll(w, h, &progress);
    SetCurrentFont(nullptr);
}

// What the live line costs a sheet besides its counting: made and ended once per sheet, on a
// terminal with its refresh thread.
void BM_ProgressLinePerSheet(benchmark::State& state) {
    for (auto _ : state) {
        SheetProgress progress("Sans, size 16", QuietTerminal(state.range(0)));
        benchmark::DoNotOptimize(&progress);
    }
}

// Rasterising the 224 glyphs of the codes 32 to 255 and nothing else: each glyph rendered,
// then released so that the next iteration renders it again. Arguments: size, 1 for distance
// fields (0 for smooth coverage), spread.
void BM_RenderGlyphs(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    const bool sdf = state.range(1) != 0;
    const auto spread = static_cast<int32_t>(state.range(2));
    const int32_t style = FontStyleSmooth | (sdf ? FontStyleSdf : 0);
    const auto font = TFreeTypeFont::Load(kFontPath, size, style, spread);
    if (!font) {
        state.SkipWithError("cannot load the font");
        return;
    }
    std::vector<std::shared_ptr<TGlyph>> glyphs;
    for (int32_t code = kFirstCode; code <= kLastCode; ++code) {
        const int32_t index = font->CharToGlyph(code);
        if (index >= 0) glyphs.push_back(font->LoadGlyph(index));
    }
    int64_t pixels = 0;
    for (auto _ : state) {
        pixels = 0;
        for (const auto& glyph : glyphs) {
            if (const auto pixmap = glyph->Pixels()) {
                pixels += int64_t{pixmap->width} * pixmap->height;
            }
            glyph->ReleasePixels();
        }
    }
    state.counters["glyphs"] = static_cast<double>(glyphs.size());
    state.counters["pixels"] = static_cast<double>(pixels);
}

#define FONT_SIZES Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_LoadFont)->FONT_SIZES;
BENCHMARK(BM_LoadAndMeasure)->FONT_SIZES;
BENCHMARK(BM_LoadMeasureAndDraw)->FONT_SIZES;
BENCHMARK(BM_DrawCached)->FONT_SIZES;
BENCHMARK(BM_DrawCachedCounted)
    ->ArgNames({"size", "terminal"})
    ->Args({16, 0})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressLinePerSheet)->ArgName("terminal")->Arg(0)->Arg(1);
BENCHMARK(BM_RenderGlyphs)
    ->ArgNames({"size", "sdf", "spread"})
    ->Args({32, 0, 0})
    ->Args({32, 1, 2})
    ->Args({32, 1, 8})
    ->Args({32, 1, 32})
    ->Args({64, 0, 0})
    ->Args({64, 1, 2})
    ->Args({64, 1, 8})
    ->Args({64, 1, 32})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glyphgrid

BENCHMARK_MAIN();
