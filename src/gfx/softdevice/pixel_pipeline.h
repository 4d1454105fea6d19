// The software device's per-pixel work: texture sampling with mip selection, texture stage 0,
// the alpha test and blending into an X8R8G8B8 render target.
#pragma once

#include <cstdint>

#include "gfx/softdevice/device.h"
#include "gfx/softdevice/texture.h"

namespace glyphgrid::softdevice {

/// The device states that decide a pixel's value, captured for one draw call.
struct PixelState {
    uint32_t colorOp = D3DTOP_MODULATE;
    uint32_t colorArg1 = D3DTA_TEXTURE;
    uint32_t colorArg2 = D3DTA_DIFFUSE;
    uint32_t alphaOp = D3DTOP_SELECTARG1;
    uint32_t alphaArg1 = D3DTA_TEXTURE;
    uint32_t alphaArg2 = D3DTA_DIFFUSE;
    /// The colour the D3DTA_TFACTOR argument reads (ARGB).
    uint32_t textureFactor = 0xFFFFFFFFu;
    /// The texture on stage 0; without one, texture arguments read opaque white.
    const MemoryTexture* texture = nullptr;
    uint32_t magFilter = D3DTEXF_POINT;
    uint32_t minFilter = D3DTEXF_POINT;
    uint32_t mipFilter = D3DTEXF_NONE;
    uint32_t addressU = D3DTADDRESS_WRAP;
    uint32_t addressV = D3DTADDRESS_WRAP;
    bool alphaTest = false;
    uint32_t alphaFunc = D3DCMP_ALWAYS;
    uint32_t alphaRef = 0;
    bool blend = false;
    uint32_t srcBlend = D3DBLEND_ONE;
    uint32_t destBlend = D3DBLEND_ZERO;
    /// Off: spans of one colour are written as such; on: every pixel takes the general path.
    bool generalPathOnly = false;
};

/// Where pixels go: an X8R8G8B8 buffer and the rectangle drawing may touch (right and
/// bottom exclusive), already inside the buffer.
struct RenderTarget {
    uint32_t* pixels = nullptr;
    int32_t pitchWords = 0;
    int32_t clipLeft = 0;
    int32_t clipTop = 0;
    int32_t clipRight = 0;
    int32_t clipBottom = 0;
};

/// A value that varies linearly over screen space: base + dx * x + dy * y.
struct Plane {
    double base = 0;
    double dx = 0;
    double dy = 0;
    double At(double x, double y) const { return base + dx * x + dy * y; }
    bool Constant() const { return dx == 0 && dy == 0; }
};

/// The attributes of one primitive over screen space: colour components on the 0..255
/// scale and texture coordinates.
struct Interpolants {
    Plane r, g, b, a, u, v;
};

/// Shades spans of pixels for one draw call; BeginPrimitive prepares each primitive.
/// Products of 8-bit values (modulate, blend factors) round to nearest as (a * b + 127) / 255,
/// which keeps 0 and 255 exact (x * 255 / 255 == x); texture coordinates and the level of
/// detail are rounded to 1/256 before use.
class PixelPipeline {
  public:
    /// Captures the state; the texture must outlive the pipeline.
    explicit PixelPipeline(const PixelState& state);

    /// Makes `in` the current primitive's attributes. With `fromDerivatives` the mip level
    /// follows the texture coordinates' screen-space derivatives (triangles); without it the
    /// top level is magnified (points and lines).
    void BeginPrimitive(const Interpolants& in, bool fromDerivatives);

    /// Shades the pixels x0 .. x1 - 1 of row y of the target.
    void ShadeSpan(const RenderTarget& target, int32_t y, int32_t x0, int32_t x1) const;

  private:
    struct LevelSampler {
        TextureLevel level;
        double uScale;  ///< from u to 1/256 texels of this level
        double vScale;
        bool linear;
    };
    /// A level's texel position along a span, in 1/256 texels with extra fraction bits.
    struct TexelWalk {
        int64_t s, t, ds, dt;
    };

    TexelWalk StartWalk(const LevelSampler& sampler, int32_t x, int32_t y) const;
    uint32_t Sample(const LevelSampler& sampler, const TexelWalk& walk) const;
    uint32_t TextureColor(const TexelWalk* walks) const;
    /// The fragment colour of texture stage 0 (ARGB) from the diffuse and texture colours.
    uint32_t Combine(uint32_t diffuse, uint32_t texel) const;
    bool AlphaPasses(uint32_t alpha) const;
    uint32_t Blend(uint32_t source, uint32_t dest) const;
    /// The alpha test, blending and the store of one fragment.
    void Write(uint32_t* pixel, uint32_t fragment) const;
    void ShadeGeneral(const RenderTarget& target, int32_t y, int32_t x0, int32_t x1) const;
    template <bool kTextured, bool kConstantColor>
    void ShadeRun(const RenderTarget& target, int32_t y, int32_t x0, int32_t x1) const;

    PixelState state_;
    bool usesTexture_;
    Interpolants in_;
    bool constantColor_ = false;
    // The current primitive's mip levels: one, or two blended by mipWeight_ (0..256).
    LevelSampler samplers_[2];
    int samplerCount_ = 0;
    uint32_t mipWeight_ = 0;
};

}  // namespace glyphgrid::softdevice
