// Pair kerning through HarfBuzz: how far its shaping of two glyphs side by side moves the second
// one, from the font's GPOS kerning or, for fonts without it, from the legacy kern table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace glyphgrid {

/// A nonzero kerning between two glyph indices (FreeType's glyph number minus one), in whole
/// pixels.
struct KerningPair {
    int32_t left = 0;
    int32_t right = 0;
    int32_t amount = 0;

    bool operator==(const KerningPair&) const = default;
};

/// Told how many of the distinct kernable glyphs have been kerned as the left of a pair, of
/// how many.
using KerningProgress = std::function<void(size_t done, size_t total)>;

/// The HarfBuzz face, font, buffer and shape plans of one font file at one pixel size, made
/// once and reused for every pair. HarfBuzz itself is loaded by the first of them a process
/// makes (see harfbuzz_library.h); when it cannot be, the kerning has no pairs and Problem
/// says why.
class HarfBuzzKerning {
  public:
    /// Reads the font at face index 0 from bytes that stay valid while owner is held: the
    /// HarfBuzz blob keeps owner until HarfBuzz is done with the bytes. The font is scaled to
    /// pixelSize pixels per em in 26.6 units, with pixelSize as its ppem.
    HarfBuzzKerning(std::shared_ptr<const void> owner, std::span<const uint8_t> bytes,
                    int32_t pixelSize);
    ~HarfBuzzKerning();
    HarfBuzzKerning(const HarfBuzzKerning&) = delete;
    HarfBuzzKerning& operator=(const HarfBuzzKerning&) = delete;

    /// Every ordered pair (i, j) of the list, in that order, whose kerning is not zero. The
    /// kerning of a pair is how far HarfBuzz's left-to-right shaping of the two glyphs, with
    /// kerning on and every other feature off, moves the second glyph against the first
    /// glyph's own advance, rounded to whole pixels (halves away from zero). Pairs HarfBuzz
    /// cannot shape as exactly these two glyphs have none; so have negative indices.
    /// Only pairs a pair adjustment subtable of the font can move are shaped (every pair of a
    /// font whose kerning cannot be read so); progress, when given, hears of each left glyph.
    std::vector<KerningPair> Pairs(const std::vector<int32_t>& glyphIndices,
                                   const KerningProgress& progress = {});

    /// The kerning of one pair of glyph indices in 26.6 units, before rounding; 0 when the
    /// pair cannot be shaped as exactly these two glyphs.
    int32_t PairAmount26Dot6(int32_t left, int32_t right);

    /// How many pairs HarfBuzz has shaped so far: Pairs shapes a glyph on the left only when
    /// the font's kerning can begin a pair with it.
    size_t ShapedPairs() const;

    /// Empty when HarfBuzz was loaded; otherwise why it could not be (the library cannot be
    /// opened or lacks a function), and Pairs gives no pairs.
    const std::string& Problem() const { return _problem; }

  private:
    struct Handles;
    std::unique_ptr<Handles> _hb;  // null when HarfBuzz could not be loaded
    std::string _problem;
};

}  // namespace glyphgrid
