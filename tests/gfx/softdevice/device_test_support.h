// Helpers for the software device tests: a device on a tiny back buffer set up the way the
// Direct3D 9 back end sets it up, quads in the back end's vertex format and pixel reads.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/softdevice/device.h"

namespace glyphgrid::softdevice::testing {

/// The back end's vertex: position, ARGB colour, texture coordinates (format 0x142).
struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(Vertex) == 24);

constexpr uint32_t kVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

/// The back end's projection for a virtual resolution of w x h: drawing coordinates in
/// pixels, pixel (i, j) covering [i, i+1) x [j, j+1).
inline std::array<float, 16> BackEndProjection(float w, float h) {
    std::array<float, 16> m{};
    m[0] = 2.0f / w;
    m[5] = -2.0f / h;
    m[10] = 1.0f;
    m[12] = -1.0f - 1.0f / w;
    m[13] = 1.0f + 1.0f / h;
    m[14] = 1.0f;
    m[15] = 1.0f;
    return m;
}

/// Present parameters of a windowed back end: copy swap effect, lockable back buffer.
inline D3DPRESENT_PARAMETERS WindowedParameters(uint32_t width, uint32_t height) {
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_UNKNOWN;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = 1;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    return p;
}

/// A device with a width x height back buffer, in the state the back end's ResetDevice
/// leaves it: viewport over everything, alpha reference 0x80 with greater-or-equal, alpha
/// test and blending off, lighting off, no culling, no texture, the 0x142 format, stage 0
/// passing the vertex colour through, clamped addressing, a scene open.
class Canvas {
  public:
    Canvas(uint32_t width, uint32_t height) : width_(width), height_(height) {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        params_ = WindowedParameters(width, height);
        EXPECT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0x52, &params_,
                                     &device_),
                  D3D_OK);
        ApplyBackEndState();
    }

    IDirect3DDevice9& Device() { return *device_; }
    std::shared_ptr<IDirect3DDevice9> DevicePtr() { return device_; }
    D3DPRESENT_PARAMETERS& Parameters() { return params_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }

    /// Re-applies the back end's device state (after a reset, for instance).
    void ApplyBackEndState() {
        IDirect3DDevice9& d = *device_;
        const D3DVIEWPORT9 vp{0, 0, width_, height_, 0.0f, 1.0f};
        d.SetViewport(&vp);
        const auto projection =
            BackEndProjection(static_cast<float>(width_), static_cast<float>(height_));
        d.SetTransform(D3DTS_PROJECTION, projection.data());
        d.SetRenderState(D3DRS_ALPHAREF, 0x80);
        d.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        d.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        d.SetRenderState(D3DRS_LIGHTING, 0);
        d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d.SetTexture(0, nullptr);
        d.SetFVF(kVertexFormat);
        SetStage(D3DTOP_SELECTARG2);
        d.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        EXPECT_EQ(d.BeginScene(), D3D_OK);
    }

    /// Stage 0's colour and alpha operation, with arguments texture and diffuse.
    void SetStage(uint32_t op) {
        IDirect3DDevice9& d = *device_;
        d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d.SetTextureStageState(0, D3DTSS_COLOROP, op);
        d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        d.SetTextureStageState(0, D3DTSS_ALPHAOP, op);
    }

    /// Binds a texture with the given filter for magnification, minification and mips.
    void BindTexture(const std::shared_ptr<IDirect3DTexture9>& texture, uint32_t filter,
                     uint32_t mipFilter) {
        device_->SetTexture(0, texture);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        device_->SetSamplerState(0, D3DSAMP_MIPFILTER, mipFilter);
    }

    /// Clears the whole back buffer to an RGB colour.
    void Clear(uint32_t rgb) {
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, rgb, 1, 0), D3D_OK);
    }

    /// The back end's rectangle: corners (x0, y0), (x1, y0), (x0, y1), (x1, y1) as a strip.
    void Rect(float x0, float y0, float x1, float y1, uint32_t color) {
        const Vertex v[4] = {{x0, y0, 0, color, 0, 0},
                             {x1, y0, 0, color, 0, 0},
                             {x0, y1, 0, color, 0, 0},
                             {x1, y1, 0, color, 0, 0}};
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
    }

    /// The back end's image quad: (x0, y0), (x1, y0), (x1, y1), (x0, y1) as a fan, with the
    /// texture rectangle (u0, v0) - (u1, v1).
    void Image(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
               uint32_t color = 0xFFFFFFFFu) {
        const Vertex v[4] = {{x0, y0, 0, color, u0, v0},
                             {x1, y0, 0, color, u1, v0},
                             {x1, y1, 0, color, u1, v1},
                             {x0, y1, 0, color, u0, v1}};
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(Vertex)), D3D_OK);
    }

    /// A convex polygon as a fan of its corners.
    void Polygon(const std::vector<std::array<float, 2>>& corners, uint32_t color) {
        std::vector<Vertex> v;
        for (const auto& c : corners) v.push_back({c[0], c[1], 0, color, 0, 0});
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, static_cast<uint32_t>(v.size() - 2),
                                           v.data(), sizeof(Vertex)),
                  D3D_OK);
    }

    /// The back buffer's pixels, row by row, with the unused top byte removed.
    std::vector<uint32_t> Pixels() {
        std::shared_ptr<IDirect3DSurface9> rt;
        EXPECT_EQ(device_->GetRenderTarget(0, &rt), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(rt->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> out;
        out.reserve(static_cast<size_t>(rt->Width()) * rt->Height());
        for (uint32_t y = 0; y < rt->Height(); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch);
            for (uint32_t x = 0; x < rt->Width(); ++x) out.push_back(row[x] & 0xFFFFFFu);
        }
        EXPECT_EQ(rt->UnlockRect(), D3D_OK);
        return out;
    }

    /// One pixel of the back buffer (RGB).
    uint32_t Pixel(uint32_t x, uint32_t y) { return Pixels()[static_cast<size_t>(y) * width_ + x]; }

  private:
    uint32_t width_;
    uint32_t height_;
    std::shared_ptr<IDirect3D9> d3d_;
    D3DPRESENT_PARAMETERS params_;
    std::shared_ptr<IDirect3DDevice9> device_;
};

/// Makes a texture and fills level `level` with texels(x, y).
template <typename F>
void FillLevel(IDirect3DTexture9& texture, uint32_t level, F texels) {
    std::shared_ptr<IDirect3DSurface9> surface;
    ASSERT_EQ(texture.GetSurfaceLevel(level, &surface), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture.LockRect(level, &locked, nullptr, 0), D3D_OK);
    for (uint32_t y = 0; y < surface->Height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(locked.pBits) +
                                                y * locked.Pitch);
        for (uint32_t x = 0; x < surface->Width(); ++x) row[x] = texels(x, y);
    }
    ASSERT_EQ(texture.UnlockRect(level), D3D_OK);
}

}  // namespace glyphgrid::softdevice::testing
