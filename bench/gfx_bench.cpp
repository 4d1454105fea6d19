// The drawing surface's share of a sheet: glyph-sized textured quads with their textures and
// mip chains made on first draw, on a 1024 x 512 back buffer, and the back-buffer grab.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "gfx/draw.h"
#include "gfx/graphics.h"
#include "gfx/image.h"
#include "image/pixmap.h"

namespace glyphgrid {
namespace {

constexpr int32_t kGlyphs = 224;
constexpr int32_t kGlyphWidth = 16;  // a 14-pixel glyph with its one-pixel border
constexpr int32_t kGlyphHeight = 22;

void OpenSheetContext() {
    static bool opened = false;
    if (opened) return;
    opened = true;
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    StartGraphicsModules();
    OpenGraphics(1024, 512, 0, 0, 0);
}

std::vector<std::shared_ptr<TPixmap>> GlyphPixmaps() {
    std::mt19937 rng(1);
    std::vector<std::shared_ptr<TPixmap>> pixmaps;
    for (int32_t i = 0; i < kGlyphs; ++i) {
        auto p = TPixmap::Create(kGlyphWidth, kGlyphHeight, FORMAT_ALPHA8, 4);
        for (int32_t y = 0; y < kGlyphHeight; ++y) {
            for (int32_t x = 0; x < kGlyphWidth; ++x) *p->PixelPtr(x, y) = rng() & 255;
        }
        pixmaps.push_back(p);
    }
    return pixmaps;
}

void DrawGlyphs(const std::vector<std::shared_ptr<TImage>>& images) {
    for (int32_t i = 0; i < kGlyphs; ++i) {
        float x = static_cast<float>((i % 16) * 64);
        float y = static_cast<float>((i / 16) * 36);
        images[static_cast<size_t>(i)]->Frame(0)->Draw(0, 0, kGlyphWidth, kGlyphHeight, x, y, 0, 0,
                                                       kGlyphWidth, kGlyphHeight);
    }
}

// Each iteration makes new images, so every quad's texture and mip chain is made again.
void BM_GlyphQuadsWithNewTextures(benchmark::State& state) {
    OpenSheetContext();
    auto pixmaps = GlyphPixmaps();
    for (auto _ : state) {
        std::vector<std::shared_ptr<TImage>> images;
        for (auto& p : pixmaps) {
            images.push_back(TImage::Load(p->Copy(), ImageFiltered | ImageMipmapped, 0, 0, 0));
        }
        DrawGlyphs(images);
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_GlyphQuadsWithNewTextures)->Unit(benchmark::kMillisecond);

// The same quads with their textures made already: the drawing alone.
void BM_GlyphQuadsCachedTextures(benchmark::State& state) {
    OpenSheetContext();
    std::vector<std::shared_ptr<TImage>> images;
    for (auto& p : GlyphPixmaps()) {
        images.push_back(TImage::Load(p, ImageFiltered | ImageMipmapped, 0, 0, 0));
    }
    DrawGlyphs(images);
    for (auto _ : state) DrawGlyphs(images);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_GlyphQuadsCachedTextures)->Unit(benchmark::kMillisecond);

void BM_Grab1024x512(benchmark::State& state) {
    OpenSheetContext();
    for (auto _ : state) benchmark::DoNotOptimize(GrabPixmap(0, 0, 1024, 512));
    state.SetBytesProcessed(state.iterations() * 1024 * 512 * 4);
}
BENCHMARK(BM_Grab1024x512)->Unit(benchmark::kMillisecond);

// A whole sheet's drawing-surface work: the black rectangle, the glyphs with new textures,
// two grabs and the flip (unpaced here).
void BM_SheetSurfaceWork(benchmark::State& state) {
    OpenSheetContext();
    auto pixmaps = GlyphPixmaps();
    for (auto _ : state) {
        SetColor(0, 0, 0);
        DrawRect(0, 0, 1024, 512);
        SetColor(255, 255, 255);
        std::vector<std::shared_ptr<TImage>> images;
        for (auto& p : pixmaps) {
            images.push_back(TImage::Load(p->Copy(), ImageFiltered | ImageMipmapped, 0, 0, 0));
        }
        DrawGlyphs(images);
        benchmark::DoNotOptimize(GrabPixmap(0, 0, 1024, 512));
        benchmark::DoNotOptimize(GrabPixmap(0, 0, 1024, 512));
        Flip(-1);
    }
}
BENCHMARK(BM_SheetSurfaceWork)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glyphgrid

BENCHMARK_MAIN();
