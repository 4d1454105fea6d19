#include "gfx/softdevice/pixel_pipeline.h"

#include <algorithm>
#include <cmath>

namespace glyphgrid::softdevice {

namespace {

// Values are kept within +-2^56 before they become integers (with the fixed-point texel
// positions below: 2^32 texels, far outside every texture), so that any float, even infinity
// or NaN, converts with defined behaviour and a span's steps cannot overflow.
constexpr double kCoordinateLimit = 72057594037927936.0;

// Texel positions step along a span in fixed point with this many bits below the 1/256
// texel; each pixel's position is then rounded to 1/256 texel.
constexpr int kWalkBits = 16;
// Steps are bounded so that a span of 16384 pixels moves at most 2^58; a step this large
// (2^20 texels per pixel) is meaningless anyway.
constexpr int64_t kStepLimit = int64_t{1} << 44;

// Rounds to the nearest integer, halves upwards. Texture coordinates and mip levels go
// through this at 8 fractional bits, like on hardware: a coordinate that interpolation left
// a hair away from a texel centre lands exactly on it, so filter weights become exactly 0.
int64_t Quantise(double value) {
    if (!(value > -kCoordinateLimit)) value = -kCoordinateLimit;  // also catches NaN
    if (value > kCoordinateLimit) value = kCoordinateLimit;
    // floor(value + 0.5) without a library call: the conversion truncates towards zero, so
    // negative values with a fraction come out one too high.
    const double shifted = value + 0.5;
    const auto truncated = static_cast<int64_t>(shifted);
    return static_cast<double>(truncated) > shifted ? truncated - 1 : truncated;
}

int32_t Address(int64_t index, int32_t size, uint32_t mode) {
    if (mode == D3DTADDRESS_WRAP) {
        int64_t wrapped = index % size;
        return static_cast<int32_t>(wrapped < 0 ? wrapped + size : wrapped);
    }
    return static_cast<int32_t>(std::clamp<int64_t>(index, 0, size - 1));
}

uint32_t Channel(uint32_t color, int shift) {
    return (color >> shift) & 0xFFu;
}

// x * y / 255 rounded to nearest; exact for 255 (x * 255 / 255 == x) and 0.
uint32_t Modulate8(uint32_t x, uint32_t y) {
    return (x * y + 127) / 255;
}

uint32_t ColorComponent(double value) {
    const double shifted = value + 0.5;
    if (!(shifted >= 1)) return 0;  // also catches NaN
    // Positive here, so truncation is the floor.
    return shifted >= 255 ? 255u : static_cast<uint32_t>(shifted);
}

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// One blend factor on the 0..255 scale for the colour channel whose source value is s and
// destination value d; the render target has no alpha, so destination alpha reads 255.
uint32_t BlendFactor(uint32_t factor, uint32_t s, uint32_t d, uint32_t sourceAlpha) {
    switch (factor) {
        case D3DBLEND_ONE:
            return 255;
        case D3DBLEND_SRCCOLOR:
            return s;
        case D3DBLEND_INVSRCCOLOR:
            return 255 - s;
        case D3DBLEND_SRCALPHA:
            return sourceAlpha;
        case D3DBLEND_INVSRCALPHA:
            return 255 - sourceAlpha;
        case D3DBLEND_DESTALPHA:
            return 255;
        case D3DBLEND_INVDESTALPHA:
            return 0;
        case D3DBLEND_DESTCOLOR:
            return d;
        case D3DBLEND_INVDESTCOLOR:
            return 255 - d;
        default:
            return 0;  // D3DBLEND_ZERO and factors the device does not offer
    }
}

}  // namespace

PixelPipeline::PixelPipeline(const PixelState& state) : state_(state) {
    const auto reads = [](uint32_t arg) { return arg == D3DTA_TEXTURE; };
    bool colorReads = false;
    bool alphaReads = false;
    switch (state.colorOp) {
        case D3DTOP_SELECTARG1:
            colorReads = reads(state.colorArg1);
            break;
        case D3DTOP_SELECTARG2:
            colorReads = reads(state.colorArg2);
            break;
        case D3DTOP_MODULATE:
            colorReads = reads(state.colorArg1) || reads(state.colorArg2);
            break;
        default:
            break;
    }
    if (state.colorOp != D3DTOP_DISABLE) {
        switch (state.alphaOp) {
            case D3DTOP_SELECTARG1:
                alphaReads = reads(state.alphaArg1);
                break;
            case D3DTOP_SELECTARG2:
                alphaReads = reads(state.alphaArg2);
                break;
            case D3DTOP_MODULATE:
                alphaReads = reads(state.alphaArg1) || reads(state.alphaArg2);
                break;
            default:
                break;
        }
    }
    // Without a texture the texture arguments read opaque white, a constant, so only a bound
    // and used texture costs a lookup per pixel.
    usesTexture_ = state.texture != nullptr && (colorReads || alphaReads);
}

void PixelPipeline::BeginPrimitive(const Interpolants& in, bool fromDerivatives) {
    in_ = in;
    constantColor_ = in.r.Constant() && in.g.Constant() && in.b.Constant() && in.a.Constant();
    samplerCount_ = 0;
    mipWeight_ = 0;
    if (!usesTexture_) return;

    const MemoryTexture& texture = *state_.texture;
    const uint32_t levels = texture.GetLevelCount();
    const TextureLevel top = texture.Level(0);

    // The level of detail is log2 of the larger of the two screen-space steps measured in
    // top-level texels, in 1/256 units; it is constant over a primitive because attributes
    // are interpolated linearly in screen space.
    int64_t lod = -(int64_t{1} << 40);
    if (fromDerivatives) {
        const double dsdx = in.u.dx * top.width, dtdx = in.v.dx * top.height;
        const double dsdy = in.u.dy * top.width, dtdy = in.v.dy * top.height;
        const double rho = std::max(std::hypot(dsdx, dtdx), std::hypot(dsdy, dtdy));
        if (rho > 0 && std::isfinite(rho)) lod = Quantise(std::log2(rho) * 256.0);
    }

    auto sampler = [&](uint32_t level, uint32_t filter) {
        const TextureLevel l = texture.Level(level);
        return LevelSampler{l, l.width * 256.0, l.height * 256.0, filter >= D3DTEXF_LINEAR};
    };
    if (lod <= 0) {
        samplers_[0] = sampler(0, state_.magFilter);
        samplerCount_ = 1;
        return;
    }
    const int64_t last = static_cast<int64_t>(levels) - 1;
    switch (state_.mipFilter) {
        case D3DTEXF_POINT: {
            const int64_t level = std::min(last, (lod + 128) >> 8);
            samplers_[0] = sampler(static_cast<uint32_t>(level), state_.minFilter);
            samplerCount_ = 1;
            break;
        }
        case D3DTEXF_NONE:
            samplers_[0] = sampler(0, state_.minFilter);
            samplerCount_ = 1;
            break;
        default: {
            const int64_t level = lod >> 8;
            const uint32_t weight = static_cast<uint32_t>(lod & 255);
            if (level >= last) {
                samplers_[0] = sampler(static_cast<uint32_t>(last), state_.minFilter);
                samplerCount_ = 1;
            } else {
                samplers_[0] = sampler(static_cast<uint32_t>(level), state_.minFilter);
                samplerCount_ = 1;
                if (weight != 0) {
                    samplers_[1] = sampler(static_cast<uint32_t>(level + 1), state_.minFilter);
                    samplerCount_ = 2;
                    mipWeight_ = weight;
                }
            }
            break;
        }
    }
}

PixelPipeline::TexelWalk PixelPipeline::StartWalk(const LevelSampler& sampler, int32_t x,
                                                  int32_t y) const {
    // Bilinear filtering weighs the four texels around the point; texel centres sit at
    // half-integer coordinates, hence the shift by half a texel (128/256).
    const double offset = sampler.linear ? 128.0 : 0.0;
    constexpr double kOne = double{int64_t{1} << kWalkBits};
    TexelWalk w;
    w.s = Quantise((in_.u.At(x, y) * sampler.uScale - offset) * kOne);
    w.t = Quantise((in_.v.At(x, y) * sampler.vScale - offset) * kOne);
    w.ds = std::clamp(Quantise(in_.u.dx * sampler.uScale * kOne), -kStepLimit, kStepLimit);
    w.dt = std::clamp(Quantise(in_.v.dx * sampler.vScale * kOne), -kStepLimit, kStepLimit);
    return w;
}

[[gnu::always_inline]] inline uint32_t PixelPipeline::Sample(const LevelSampler& sampler,
                                                             const TexelWalk& walk) const {
    const TextureLevel& l = sampler.level;
    constexpr int64_t kHalf = int64_t{1} << (kWalkBits - 1);
    const int64_t qs = (walk.s + kHalf) >> kWalkBits;  // 1/256 texels, rounded to nearest
    const int64_t qt = (walk.t + kHalf) >> kWalkBits;
    if (!sampler.linear) {
        const int32_t x = Address(qs >> 8, l.width, state_.addressU);
        const int32_t y = Address(qt >> 8, l.height, state_.addressV);
        return l.texels[static_cast<ptrdiff_t>(y) * l.pitchWords + x];
    }
    const uint32_t fx = static_cast<uint32_t>(qs & 255);
    const uint32_t fy = static_cast<uint32_t>(qt & 255);
    const int32_t x0 = Address(qs >> 8, l.width, state_.addressU);
    const int32_t y0 = Address(qt >> 8, l.height, state_.addressV);
    const uint32_t* row0 = l.texels + static_cast<ptrdiff_t>(y0) * l.pitchWords;
    if (fx == 0 && fy == 0) return row0[x0];
    const int32_t x1 = Address((qs >> 8) + 1, l.width, state_.addressU);
    const int32_t y1 = Address((qt >> 8) + 1, l.height, state_.addressV);
    const uint32_t* row1 = l.texels + static_cast<ptrdiff_t>(y1) * l.pitchWords;
    const uint32_t c00 = row0[x0], c10 = row0[x1], c01 = row1[x0], c11 = row1[x1];
    const uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy);
    const uint32_t w01 = (256 - fx) * fy, w11 = fx * fy;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sum = Channel(c00, shift) * w00 + Channel(c10, shift) * w10 +
                             Channel(c01, shift) * w01 + Channel(c11, shift) * w11;
        result |= ((sum + 32768) >> 16) << shift;
    }
    return result;
}

[[gnu::always_inline]] inline uint32_t PixelPipeline::TextureColor(const TexelWalk* walks) const {
    const uint32_t first = Sample(samplers_[0], walks[0]);
    if (samplerCount_ == 1) return first;
    const uint32_t second = Sample(samplers_[1], walks[1]);
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t mixed = (Channel(first, shift) * (256 - mipWeight_) +
                                Channel(second, shift) * mipWeight_ + 128) >>
                               8;
        result |= mixed << shift;
    }
    return result;
}

[[gnu::always_inline]] inline uint32_t PixelPipeline::Combine(uint32_t diffuse,
                                                              uint32_t texel) const {
    if (state_.colorOp == D3DTOP_DISABLE) return diffuse;
    const auto arg = [&](uint32_t which) -> uint32_t {
        switch (which) {
            case D3DTA_DIFFUSE:
            case 1:  // D3DTA_CURRENT, which is the diffuse colour on stage 0
                return diffuse;
            case D3DTA_TEXTURE:
                return texel;
            case 3:
                return state_.textureFactor;  // D3DTA_TFACTOR
            default:
                return 0;
        }
    };
    const auto op = [&](uint32_t which, uint32_t a1, uint32_t a2, int shift) -> uint32_t {
        switch (which) {
            case D3DTOP_SELECTARG1:
                return Channel(a1, shift);
            case D3DTOP_SELECTARG2:
                return Channel(a2, shift);
            case D3DTOP_MODULATE:
                return Modulate8(Channel(a1, shift), Channel(a2, shift));
            default:
                return Channel(diffuse, shift);  // operations the device does not offer
        }
    };
    const uint32_t c1 = arg(state_.colorArg1), c2 = arg(state_.colorArg2);
    const uint32_t a1 = arg(state_.alphaArg1), a2 = arg(state_.alphaArg2);
    return Pack(op(state_.alphaOp, a1, a2, 24), op(state_.colorOp, c1, c2, 16),
                op(state_.colorOp, c1, c2, 8), op(state_.colorOp, c1, c2, 0));
}

[[gnu::always_inline]] inline bool PixelPipeline::AlphaPasses(uint32_t alpha) const {
    const uint32_t ref = state_.alphaRef & 0xFFu;
    switch (state_.alphaFunc) {
        case D3DCMP_NEVER:
            return false;
        case D3DCMP_LESS:
            return alpha < ref;
        case D3DCMP_EQUAL:
            return alpha == ref;
        case D3DCMP_LESSEQUAL:
            return alpha <= ref;
        case D3DCMP_GREATER:
            return alpha > ref;
        case D3DCMP_NOTEQUAL:
            return alpha != ref;
        case D3DCMP_GREATEREQUAL:
            return alpha >= ref;
        default:
            return true;
    }
}

uint32_t PixelPipeline::Blend(uint32_t source, uint32_t dest) const {
    const uint32_t sourceAlpha = source >> 24;
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = Channel(source, shift), d = Channel(dest, shift);
        const uint32_t sf = BlendFactor(state_.srcBlend, s, d, sourceAlpha);
        const uint32_t df = BlendFactor(state_.destBlend, s, d, sourceAlpha);
        // One rounding of the exact sum, then saturation: a factor of 255 passes a value
        // through unchanged and 0 removes it.
        result |= std::min<uint32_t>(255, (s * sf + d * df + 127) / 255) << shift;
    }
    return result;
}

[[gnu::always_inline]] inline void PixelPipeline::Write(uint32_t* pixel, uint32_t fragment) const {
    // Written as a select rather than a branch: whether a glyph's texels pass the alpha test
    // changes from pixel to pixel, which a branch predictor cannot follow.
    const bool passes = !state_.alphaTest || AlphaPasses(fragment >> 24);
    const uint32_t old = *pixel;
    const uint32_t out = 0xFF000000u | (state_.blend ? Blend(fragment, old) : fragment);
    *pixel = passes ? out : old;
}

void PixelPipeline::ShadeSpan(const RenderTarget& target, int32_t y, int32_t x0, int32_t x1) const {
    if (x0 >= x1) return;
    uint32_t* row = target.pixels + static_cast<ptrdiff_t>(y) * target.pitchWords;
    if (!state_.generalPathOnly && constantColor_ && !usesTexture_ && !state_.blend) {
        // One colour, no texture and no blending: every pixel of the span gets the same value,
        // computed by the same steps as the general path.
        const uint32_t diffuse = Pack(ColorComponent(in_.a.base), ColorComponent(in_.r.base),
                                      ColorComponent(in_.g.base), ColorComponent(in_.b.base));
        const uint32_t fragment = Combine(diffuse, 0xFFFFFFFFu);
        if (state_.alphaTest && !AlphaPasses(fragment >> 24)) return;
        std::fill(row + x0, row + x1, 0xFF000000u | (fragment & 0xFFFFFFu));
        return;
    }
    ShadeGeneral(target, y, x0, x1);
}

void PixelPipeline::ShadeGeneral(const RenderTarget& target, int32_t y, int32_t x0,
                                 int32_t x1) const {
    if (usesTexture_) {
        if (constantColor_) {
            ShadeRun<true, true>(target, y, x0, x1);
        } else {
            ShadeRun<true, false>(target, y, x0, x1);
        }
    } else if (constantColor_) {
        ShadeRun<false, true>(target, y, x0, x1);
    } else {
        ShadeRun<false, false>(target, y, x0, x1);
    }
}

// The general path, compiled four times so that the per-pixel loop carries no texture
// lookups or colour interpolation it does not need; every version computes the same values.
template <bool kTextured, bool kConstantColor>
void PixelPipeline::ShadeRun(const RenderTarget& target, int32_t y, int32_t x0, int32_t x1) const {
    uint32_t* row = target.pixels + static_cast<ptrdiff_t>(y) * target.pitchWords;
    double r = in_.r.At(x0, y), g = in_.g.At(x0, y), b = in_.b.At(x0, y), a = in_.a.At(x0, y);
    const uint32_t constantDiffuse =
        Pack(ColorComponent(a), ColorComponent(r), ColorComponent(g), ColorComponent(b));
    TexelWalk walks[2];
    if constexpr (kTextured) {
        for (int i = 0; i < samplerCount_; ++i) walks[i] = StartWalk(samplers_[i], x0, y);
        if (!state_.generalPathOnly && samplerCount_ == 1) {
            // One texel per pixel along the row and none across it, landing on texel
            // centres (or any point, for point sampling): the texels are consecutive and
            // need no filtering. That is how glyphs are drawn.
            const TexelWalk& w = walks[0];
            constexpr int64_t kHalf = int64_t{1} << (kWalkBits - 1);
            const int64_t qs = (w.s + kHalf) >> kWalkBits, qt = (w.t + kHalf) >> kWalkBits;
            const bool aligned = !samplers_[0].linear || ((qs & 255) == 0 && (qt & 255) == 0);
            if (w.ds == (int64_t{256} << kWalkBits) && w.dt == 0 && aligned) {
                const TextureLevel& l = samplers_[0].level;
                const uint32_t* texels =
                    l.texels + static_cast<ptrdiff_t>(Address(qt >> 8, l.height, state_.addressV)) *
                                   l.pitchWords;
                int64_t index = qs >> 8;
                for (int32_t x = x0; x < x1; ++x, ++index) {
                    uint32_t diffuse = constantDiffuse;
                    if constexpr (!kConstantColor) {
                        diffuse = Pack(ColorComponent(a), ColorComponent(r), ColorComponent(g),
                                       ColorComponent(b));
                        r += in_.r.dx;
                        g += in_.g.dx;
                        b += in_.b.dx;
                        a += in_.a.dx;
                    }
                    const uint32_t texel = texels[Address(index, l.width, state_.addressU)];
                    Write(row + x, Combine(diffuse, texel));
                }
                return;
            }
        }
    }
    for (int32_t x = x0; x < x1; ++x) {
        uint32_t diffuse = constantDiffuse;
        if constexpr (!kConstantColor) {
            diffuse =
                Pack(ColorComponent(a), ColorComponent(r), ColorComponent(g), ColorComponent(b));
            r += in_.r.dx;
            g += in_.g.dx;
            b += in_.b.dx;
            a += in_.a.dx;
        }
        uint32_t texel = 0xFFFFFFFFu;
        if constexpr (kTextured) {
            texel = TextureColor(walks);
            for (int i = 0; i < samplerCount_; ++i) {
                walks[i].s += walks[i].ds;
                walks[i].t += walks[i].dt;
            }
        }
        Write(row + x, Combine(diffuse, texel));
    }
}

}  // namespace glyphgrid::softdevice
