// The packed ARGB drawing and clear colours every 2D driver keeps: components clamped to
// 0..255 and the alpha converted by truncation.
#pragma once

#include <algorithm>
#include <cstdint>

namespace glyphgrid {

/// The colour with its red, green and blue replaced, each clamped to 0..255 (first the minimum
/// with 255, then the maximum with 0); its alpha byte stays.
inline uint32_t WithColour(uint32_t colour, int32_t red, int32_t green, int32_t blue) {
    auto clamp = [](int32_t v) { return static_cast<uint32_t>(std::max(std::min(v, 255), 0)); };
    return (colour & 0xFF000000u) | (clamp(red) << 16) | (clamp(green) << 8) | clamp(blue);
}

/// The colour with its alpha byte replaced by alpha (clamped to 0.0..1.0) times 255, truncated.
inline uint32_t WithAlpha(uint32_t colour, float alpha) {
    // Written so that a NaN counts as 0 instead of reaching the integer conversion.
    float a = alpha >= 0.0f ? std::min(alpha, 1.0f) : 0.0f;
    auto byte = static_cast<uint32_t>(static_cast<int32_t>(a * 255.0f));
    return (byte << 24) | (colour & 0x00FFFFFFu);
}

/// The clear colour: the clamped components, always opaque.
inline uint32_t ClearColour(int32_t red, int32_t green, int32_t blue) {
    return WithColour(0xFF000000u, red, green, blue);
}

}  // namespace glyphgrid
