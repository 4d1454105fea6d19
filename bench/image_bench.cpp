// Cost of the two per-sheet image steps: the pixel rewrite through ReadPixel / WritePixel and
// the PNG encoding of a 1024 x 512 sheet at level 5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "image/pixmap.h"
#include "image/png_writer.h"
#include "io/stream.h"

namespace glyphgrid {
namespace {

constexpr int32_t kSheetWidth = 1024;
constexpr int32_t kSheetHeight = 512;

// A grab-like sheet: opaque black with white blocky glyphs, one per 32 x 40 cell, each a
// 5 x 7 dot pattern of 4 x 4 pixel dots chosen by a fixed linear congruential sequence.
std::shared_ptr<TPixmap> MakeSheet() {
    auto sheet = TPixmap::Create(kSheetWidth, kSheetHeight, FORMAT_BGRA32, 4);
    sheet->ClearPixels(static_cast<int32_t>(0xFF000000u));
    uint32_t state = 12345;
    for (int32_t cy = 0; cy + 40 <= kSheetHeight; cy += 40) {
        for (int32_t cx = 0; cx + 32 <= kSheetWidth; cx += 32) {
            for (int32_t row = 0; row < 7; ++row) {
                state = state * 1103515245u + 12345u;
                const uint32_t bits = state >> 16;
                for (int32_t col = 0; col < 5; ++col) {
                    if ((bits >> col & 1u) == 0) continue;
                    for (int32_t y = 0; y < 4; ++y) {
                        for (int32_t x = 0; x < 4; ++x) {
                            sheet->WritePixel(cx + 6 + col * 4 + x, cy + 6 + row * 4 + y, -1);
                        }
                    }
                }
            }
        }
    }
    return sheet;
}

// The white-sheet rewrite: the blue byte becomes the alpha of a white pixel.
void RewriteWhite(TPixmap& sheet) {
    for (int32_t y = 0; y < kSheetHeight; ++y) {
        for (int32_t x = 0; x < kSheetWidth; ++x) {
            const int32_t a = sheet.ReadPixel(x, y) & 255;
            sheet.WritePixel(x, y,
                             static_cast<int32_t>(static_cast<uint32_t>(a) << 24 | 0xFFFFFFu));
        }
    }
}

// Counts bytes and drops them, so the encoder is timed without the file system.
class NullStream : public TStream {
  public:
    int64_t written = 0;
    int32_t Write(const void* /*buffer*/, int32_t count) override {
        written += count;
        return count;
    }
};

void BM_RewriteSheetPixels(benchmark::State& state) {
    auto sheet = MakeSheet();
    for (auto _ : state) {
        RewriteWhite(*sheet);
        benchmark::DoNotOptimize(sheet->pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSheetWidth * kSheetHeight);
}
BENCHMARK(BM_RewriteSheetPixels)->Unit(benchmark::kMillisecond);

// One mip step of a glyph texture: 256 x 256 BGRA32 halved, through the shortcut and through
// the general bilinear rule it must match.
void BM_HalveTexture(benchmark::State& state) {
    auto texture = TPixmap::Create(256, 256, FORMAT_BGRA32, 4);
    uint32_t seed = 1;
    for (int32_t i = 0; i < texture->capacity; ++i) {
        seed = seed * 1103515245u + 12345u;
        texture->pixels[i] = static_cast<uint8_t>(seed >> 16);
    }
    const auto scale = state.range(0) != 0 ? ScalePixmapBilinear : ScalePixmap;
    for (auto _ : state) {
        auto half = scale(texture, 128, 128);
        benchmark::DoNotOptimize(half->pixels);
    }
    state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_HalveTexture)->ArgName("general")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SaveSheetToMemory(benchmark::State& state) {
    auto sheet = MakeSheet();
    if (state.range(0) != 0) RewriteWhite(*sheet);
    auto stream = std::make_shared<NullStream>();
    for (auto _ : state) {
        stream->written = 0;
        if (SavePixmapAsPNG(sheet, std::shared_ptr<TStream>(stream), 5) != 1) {
            state.SkipWithError("save failed");
        }
    }
    state.counters["png_bytes"] = static_cast<double>(stream->written);
}
BENCHMARK(BM_SaveSheetToMemory)->ArgName("white")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveSheetToFile(benchmark::State& state) {
    auto sheet = MakeSheet();
    RewriteWhite(*sheet);
    char dir[] = "/tmp/glyphgrid-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/sheet_White.png";
    for (auto _ : state) {
        if (SavePixmapAsPNG(sheet, Text::FromLatin1(path), 5) != 1) {
            state.SkipWithError("save failed");
        }
    }
    std::remove(path.c_str());
    std::remove(dir);
}
BENCHMARK(BM_SaveSheetToFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glyphgrid

BENCHMARK_MAIN();
