// The ink of a glyph: the box of the pixels it draws, relative to the pen.
#pragma once

#include <cstdint>
#include <optional>

namespace glyphgrid {

class TImageGlyph;

/// A box of pixels, [left, right) x [top, bottom), relative to the pen position.
struct InkBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const InkBox&, const InkBox&) = default;
};

/// The coverage at and above which a glyph pixel is drawn (the masked blend's threshold).
constexpr int32_t kInkCoverage = 128;

/// The box of the pixels the glyph draws (coverage of kInkCoverage or more) with the pen at
/// (0, 0): its image placed at its offset from the pen. None when it draws nothing.
std::optional<InkBox> GlyphInkBox(TImageGlyph& glyph);

}  // namespace glyphgrid
