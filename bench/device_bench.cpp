// Timing of the software Direct3D 9 device on the tool's work: one tile sheet is a black
// 1024 x 512 rectangle, 224 glyph-sized textured quads drawn with the mask blend, and one
// present; each glyph's texture (with its mip chain) is made once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "gfx/softdevice/device.h"

namespace {

using namespace glyphgrid::softdevice;

// The layout must match the FVF set in MakeDevice, which is position, 32-bit diffuse, then one
// texture coordinate pair; the 24-byte stride is passed to each draw.
struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

constexpr uint32_t kGlyphs = 224;
constexpr float kGlyphW = 20, kGlyphH = 24;
// Each glyph uses only the top-left 20 x 24 texels of its 32 x 32 texture.
constexpr uint32_t kTexW = 32, kTexH = 32;

// Makes a device with a lockable 1024 x 512 back buffer, a pixel-space projection and the alpha
// test, and returns with a scene already begun, which DrawSheet relies on.
std::shared_ptr<IDirect3DDevice9> MakeDevice() {
    auto d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = 1024;
    p.BackBufferHeight = 512;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = 1;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    std::shared_ptr<IDirect3DDevice9> device;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x52, &p, &device);
    const D3DVIEWPORT9 vp{0, 0, 1024, 512, 0, 1};
    device->SetViewport(&vp);
    // Maps pixel x 0..1024 to clip -1..1 and y 0..512 to 1..-1; the extra 1/1024 and 1/512 shift
    // geometry by half a pixel left and up, since one pixel spans 2/1024 in clip space.
    std::array<float, 16> m{};
    m[0] = 2.0f / 1024;
    m[5] = -2.0f / 512;
    m[10] = 1;
    m[12] = -1 - 1.0f / 1024;
    m[13] = 1 + 1.0f / 512;
    m[14] = 1;
    m[15] = 1;
    device->SetTransform(D3DTS_PROJECTION, m.data());
    // The alpha test keeps only fragments with alpha >= 0x80, the same 128 cut the baseline
    // applies to coverage.
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    // Culling is off, so the winding order of the strip and the fan does not matter.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // Clamping stops filtered samples at the texture edge from wrapping to the opposite side.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->BeginScene();
    return device;
}

// A glyph texture with a full mip chain, each level filled with white texels whose alpha is
// the coverage of an anti-aliased ring, a stand-in for a glyph's strokes.
std::shared_ptr<IDirect3DTexture9> MakeGlyphTexture(IDirect3DDevice9& device,
                                                    std::mt19937& random) {
    std::shared_ptr<IDirect3DTexture9> texture;
    // Passing 0 levels asks for the full chain: 32, 16, 8, 4, 2, 1, which is six levels.
    device.CreateTexture(kTexW, kTexH, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
    // The shared generator gives a radius of 5 to 9 and a stroke of 1.5 to 3.5 per glyph, so the
    // textures depend on the order of the calls.
    const double radius = 5.0 + random() % 5, stroke = 1.5 + random() % 3;
    for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
        D3DLOCKED_RECT locked{};
        texture->LockRect(level, &locked, nullptr, 0);
        const uint32_t w = std::max(1u, kTexW >> level), h = std::max(1u, kTexH >> level);
        // Scale maps a texel of this level back to level-0 coordinates: at level 2 it is 4, so
        // texel 1 has its centre at 6.0.
        const double scale = static_cast<double>(1u << level);
        for (uint32_t y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(locked.pBits) +
                                                    y * locked.Pitch);
            for (uint32_t x = 0; x < w; ++x) {
                const double dx = (x + 0.5) * scale - kGlyphW / 2;
                const double dy = (y + 0.5) * scale - kGlyphH / 2;
                // d is the distance outside the stroke and is negative inside it; coverage is 0.5
                // - d, so d = -0.5 gives 1 and d = 0.5 gives 0, a ramp one pixel wide.
                const double d = std::abs(std::sqrt(dx * dx + dy * dy) - radius) - stroke / 2;
                const double coverage = std::clamp(0.5 - d, 0.0, 1.0);
                // Stores ARGB with rounded coverage in the top byte and white below it; for
                // example, coverage 0.5 gives alpha 128.
                row[x] = static_cast<uint32_t>(coverage * 255 + 0.5) << 24 | 0xFFFFFFu;
            }
        }
        texture->UnlockRect(level);
    }
    return texture;
}

std::vector<std::shared_ptr<IDirect3DTexture9>> MakeGlyphTextures(IDirect3DDevice9& device) {
    // The fixed seed makes every call produce the same 224 textures.
    std::mt19937 random(1);
    std::vector<std::shared_ptr<IDirect3DTexture9>> textures;
    for (uint32_t i = 0; i < kGlyphs; ++i) textures.push_back(MakeGlyphTexture(device, random));
    return textures;
}

void DrawSheet(IDirect3DDevice9& device,
               const std::vector<std::shared_ptr<IDirect3DTexture9>>& textures, uint32_t filter) {
    // The black rectangle, untextured: stage 0 passes the vertex colour through.
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    const Vertex rect[4] = {{0, 0, 0, 0xFF000000u, 0, 0},
                            {1024, 0, 0, 0xFF000000u, 0, 0},
                            {0, 512, 0, 0xFF000000u, 0, 0},
                            {1024, 512, 0, 0xFF000000u, 0, 0}};
    device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, rect, sizeof(Vertex));
    // The glyphs: textured, modulated by white, on a 16-column grid at whole pixels.
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // u1 = 0.625 and v1 = 0.75, so each quad samples only the glyph's 20 x 24 region.
    const float u1 = kGlyphW / kTexW, v1 = kGlyphH / kTexH;
    for (uint32_t i = 0; i < kGlyphs; ++i) {
        device.SetTexture(0, textures[i]);
        device.SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        device.SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        device.SetSamplerState(0, D3DSAMP_MIPFILTER, filter);
        // Uses 16 columns 64 px apart and rows 36 px apart: 224 glyphs make 14 rows, and the last
        // one ends at 468 + 24 = 492.
        const float x = static_cast<float>(i % 16) * 64, y = static_cast<float>(i / 16) * 36;
        // The fan order is top-left, top-right, bottom-right, bottom-left.
        const Vertex quad[4] = {{x, y, 0, 0xFFFFFFFFu, 0, 0},
                                {x + kGlyphW, y, 0, 0xFFFFFFFFu, u1, 0},
                                {x + kGlyphW, y + kGlyphH, 0, 0xFFFFFFFFu, u1, v1},
                                {x, y + kGlyphH, 0, 0xFFFFFFFFu, 0, v1}};
        device.DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
    }
    // Presenting needs the scene ended; beginning a new one leaves the device as MakeDevice left
    // it for the next call.
    device.EndScene();
    device.Present(nullptr, nullptr, nullptr, nullptr);
    device.BeginScene();
}

void BM_DrawSheet(benchmark::State& state) {
    auto device = MakeDevice();
    const auto textures = MakeGlyphTextures(*device);
    // The argument is the D3DTEXF value used for the magnification, minification and mip filters
    // alike.
    const auto filter = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) DrawSheet(*device, textures, filter);
}
BENCHMARK(BM_DrawSheet)->Arg(D3DTEXF_POINT)->Arg(D3DTEXF_LINEAR)->Unit(benchmark::kMillisecond);

void BM_CreateGlyphTextures(benchmark::State& state) {
    auto device = MakeDevice();
    // Each iteration builds and then drops all 224 textures with their chains.
    for (auto _ : state) benchmark::DoNotOptimize(MakeGlyphTextures(*device));
}
BENCHMARK(BM_CreateGlyphTextures)->Unit(benchmark::kMillisecond);

void BM_SheetWithNewTextures(benchmark::State& state) {
    auto device = MakeDevice();
    // The textures are made again in every iteration, so creation and drawing are timed together.
    for (auto _ : state) DrawSheet(*device, MakeGlyphTextures(*device), D3DTEXF_LINEAR);
}
BENCHMARK(BM_SheetWithNewTextures)->Unit(benchmark::kMillisecond);

// The grab's block copy of the whole sheet into an off-screen surface.
void BM_BlockCopySheet(benchmark::State& state) {
    auto device = MakeDevice();
    std::shared_ptr<IDirect3DSurface9> rt;
    device->GetRenderTarget(0, &rt);
    for (auto _ : state) {
        std::shared_ptr<IDirect3DSurface9> off;
        // A new system-memory surface is made in every iteration, so its allocation is timed along
        // with the copy.
        device->CreateOffscreenPlainSurface(1024, 512, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &off);
        HDC from = nullptr, to = nullptr;
        rt->GetDC(&from);
        off->GetDC(&to);
        BitBlt(to, 0, 0, 1024, 512, from, 0, 0);
        off->ReleaseDC(to);
        // The DCs are released in the reverse order of acquisition.
        rt->ReleaseDC(from);
        benchmark::DoNotOptimize(off);
    }
}
BENCHMARK(BM_BlockCopySheet)->Unit(benchmark::kMillisecond);

}  // namespace
