// Which second glyphs the pair adjustment lookups of a GPOS table can move after a first glyph,
// read from the lookups' own pairs and classes, so that kerning shapes only pairs a subtable
// names instead of every ordered pair of the glyphs the lookups cover.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glyphgrid {

class GposPairReach {
  public:
    /// Reads the pair adjustment subtables of the lookups (their indices in the GPOS lookup
    /// list), direct or behind extension subtables, for glyph ids below glyphCount. False when
    /// a lookup is of another type or any part is cut short or of an unknown format: then
    /// nothing is known, and every pair must be shaped.
    bool Read(const uint8_t* gpos, size_t size, const std::vector<uint32_t>& lookups,
              size_t glyphCount);

    /// True when some subtable can move a pair that begins with the glyph.
    bool CanBegin(uint32_t first) const;

    /// Calls visit(second) for every glyph a subtable can move after first, a glyph possibly
    /// more than once. Returns false, without visiting all, when every glyph can follow (a
    /// class-based subtable adjusts its class 0, the glyphs its classes leave out).
    template <typename Visit>
    bool Seconds(uint32_t first, Visit&& visit) const {
        if (first >= begins_.size() || !begins_[first]) return true;
        for (const uint16_t second : pairSeconds_[first]) visit(second);
        for (const ClassPairs& table : classPairs_) {
            if (!table.covered[first]) continue;
            const size_t row = size_t{table.class1[first]} * table.class2Count;
            if (table.moving[row]) return false;
            for (uint32_t c2 = 1; c2 < table.class2Count; ++c2) {
                if (!table.moving[row + c2]) continue;
                for (const uint16_t second : table.members2[c2]) visit(second);
            }
        }
        return true;
    }

  private:
    // A class-based subtable: the first glyphs it covers, both glyphs' classes, which class
    // pairs have a value that moves anything, and the glyphs of each second class.
    struct ClassPairs {
        std::vector<bool> covered;
        std::vector<uint16_t> class1;
        uint32_t class2Count = 0;
        std::vector<bool> moving;  // class1 * class2Count + class2
        std::vector<std::vector<uint16_t>> members2;
    };

    bool ReadSubtable(size_t at);
    bool ReadGlyphPairs(size_t at);
    bool ReadClassPairs(size_t at);

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t glyphCount_ = 0;
    std::vector<bool> begins_;
    std::vector<std::vector<uint16_t>> pairSeconds_;
    std::vector<ClassPairs> classPairs_;
};

}  // namespace glyphgrid
