// The built-in 8 x 16 font bitmap for the character codes 32 to 127.
#pragma once

#include <array>
#include <cstdint>

namespace glyphgrid {

/// Bytes per scan line of the built-in font bitmap: one byte per character.
constexpr int32_t DefaultFontCharCount = 96;
/// Scan lines of the built-in font bitmap: the characters' height.
constexpr int32_t DefaultFontScanLines = 16;

/// The built-in font bitmap: 16 scan lines of 96 bytes; byte j of scan line r holds scan line r
/// of the character 32 + j, bit k being the pixel in column k (least significant bit leftmost).
const std::array<uint8_t, DefaultFontCharCount * DefaultFontScanLines>& DefaultFontBitmap();

}  // namespace glyphgrid
