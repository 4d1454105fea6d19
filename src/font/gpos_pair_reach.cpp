#include "font/gpos_pair_reach.h"

#include <bit>
#include <utility>

namespace glyphgrid {

namespace {

constexpr uint32_t kPairAdjustment = 2;
constexpr uint32_t kExtension = 9;

// Big-endian reads inside the table, each checked against its end.
struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;

    bool Holds(size_t at, size_t length) const { return at <= size && length <= size - at; }
    uint32_t U16(size_t at) const {
        return at + 2 <= size ? (uint32_t{data[at]} << 8) | data[at + 1] : 0;
    }
    uint32_t U32(size_t at) const { return (U16(at) << 16) | U16(at + 2); }
    // True when any of the words from at on is not zero.
    bool AnyWord(size_t at, size_t words) const {
        for (size_t k = 0; k < words; ++k) {
            if (U16(at + 2 * k) != 0) return true;
        }
        return false;
    }
};

// The glyphs of a Coverage table with their coverage indices; false when it is cut short or of
// an unknown format.
bool CoveredGlyphs(const Bytes& table, size_t at,
                   std::vector<std::pair<uint32_t, uint32_t>>& glyphs) {
    if (!table.Holds(at, 4)) return false;
    const uint32_t format = table.U16(at), count = table.U16(at + 2);
    if (format == 1) {
        if (!table.Holds(at + 4, 2 * size_t{count})) return false;
        for (uint32_t k = 0; k < count; ++k) glyphs.emplace_back(table.U16(at + 4 + 2 * k), k);
        return true;
    }
    if (format != 2 || !table.Holds(at + 4, 6 * size_t{count})) return false;
    for (uint32_t k = 0; k < count; ++k) {
        const size_t range = at + 4 + 6 * size_t{k};
        const uint32_t first = table.U16(range), last = table.U16(range + 2);
        const uint32_t index = table.U16(range + 4);
        // The last glyph of a range is covered too.
        for (uint32_t glyph = first; glyph <= last; ++glyph) {
            glyphs.emplace_back(glyph, index + glyph - first);
        }
    }
    return true;
}

// The class of every glyph below glyphCount in a ClassDef table (0 for the glyphs it leaves
// out); false when it is cut short or of an unknown format.
bool GlyphClasses(const Bytes& table, size_t at, size_t glyphCount,
                  std::vector<uint16_t>& classes) {
    classes.assign(glyphCount, 0);
    if (!table.Holds(at, 4)) return false;
    const uint32_t format = table.U16(at);
    if (format == 1) {
        const uint32_t start = table.U16(at + 2), count = table.U16(at + 4);
        if (!table.Holds(at + 6, 2 * size_t{count})) return false;
        for (uint32_t k = 0; k < count && start + k < glyphCount; ++k) {
            classes[start + k] = static_cast<uint16_t>(table.U16(at + 6 + 2 * size_t{k}));
        }
        return true;
    }
    const uint32_t count = table.U16(at + 2);
    if (format != 2 || !table.Holds(at + 4, 6 * size_t{count})) return false;
    for (uint32_t k = 0; k < count; ++k) {
        const size_t range = at + 4 + 6 * size_t{k};
        const auto value = static_cast<uint16_t>(table.U16(range + 4));
        for (uint32_t glyph = table.U16(range); glyph <= table.U16(range + 2) && glyph < glyphCount;
             ++glyph) {
            classes[glyph] = value;
        }
    }
    return true;
}

// The 16-bit words of a ValueRecord of the format: one per bit of its low byte.
size_t ValueWords(uint32_t valueFormat) {
    return static_cast<size_t>(std::popcount(valueFormat & 0xFFu));
}

}  // namespace

bool GposPairReach::Read(const uint8_t* gpos, size_t size, const std::vector<uint32_t>& lookups,
                         size_t glyphCount) {
    data_ = gpos;
    size_ = size;
    glyphCount_ = glyphCount;
    begins_.assign(glyphCount, false);
    pairSeconds_.assign(glyphCount, {});
    classPairs_.clear();
    const Bytes table{gpos, size};
    if (!table.Holds(0, 10) || table.U16(0) != 1) return false;
    const size_t lookupList = table.U16(8);
    if (!table.Holds(lookupList, 2)) return false;
    const uint32_t lookupCount = table.U16(lookupList);
    for (const uint32_t lookup : lookups) {
        if (lookup >= lookupCount) return false;
        const size_t at = lookupList + table.U16(lookupList + 2 + 2 * size_t{lookup});
        if (!table.Holds(at, 6)) return false;
        const uint32_t type = table.U16(at), subtables = table.U16(at + 4);
        if ((type != kPairAdjustment && type != kExtension) ||
            !table.Holds(at + 6, 2 * size_t{subtables})) {
            return false;
        }
        for (uint32_t s = 0; s < subtables; ++s) {
            size_t subtable = at + table.U16(at + 6 + 2 * size_t{s});
            if (type == kExtension) {
                if (!table.Holds(subtable, 8) || table.U16(subtable) != 1 ||
                    table.U16(subtable + 2) != kPairAdjustment) {
                    return false;
                }
                subtable += table.U32(subtable + 4);
            }
            if (!ReadSubtable(subtable)) return false;
        }
    }
    return true;
}

bool GposPairReach::CanBegin(uint32_t first) const {
    return first < begins_.size() && begins_[first];
}

bool GposPairReach::ReadSubtable(size_t at) {
    const Bytes table{data_, size_};
    if (!table.Holds(at, 2)) return false;
    const uint32_t format = table.U16(at);
    if (format == 1) return ReadGlyphPairs(at);
    if (format == 2) return ReadClassPairs(at);
    return false;
}

// Format 1: each covered first glyph has a set of pairs naming their second glyphs; a pair
// whose values are all zero moves nothing.
bool GposPairReach::ReadGlyphPairs(size_t at) {
    const Bytes table{data_, size_};
    if (!table.Holds(at, 10)) return false;
    const size_t words1 = ValueWords(table.U16(at + 4)), words2 = ValueWords(table.U16(at + 6));
    const uint32_t setCount = table.U16(at + 8);
    if (!table.Holds(at + 10, 2 * size_t{setCount})) return false;
    std::vector<std::pair<uint32_t, uint32_t>> covered;
    if (!CoveredGlyphs(table, at + table.U16(at + 2), covered)) return false;
    const size_t record = 2 + 2 * (words1 + words2);
    for (const auto& [first, index] : covered) {
        if (first >= glyphCount_ || index >= setCount) continue;
        const size_t set = at + table.U16(at + 10 + 2 * size_t{index});
        if (!table.Holds(set, 2)) return false;
        const uint32_t pairs = table.U16(set);
        if (!table.Holds(set + 2, record * pairs)) return false;
        for (uint32_t p = 0; p < pairs; ++p) {
            const size_t pair = set + 2 + record * p;
            const uint32_t second = table.U16(pair);
            if (second >= glyphCount_ || !table.AnyWord(pair + 2, words1 + words2)) continue;
            pairSeconds_[first].push_back(static_cast<uint16_t>(second));
            begins_[first] = true;
        }
    }
    return true;
}

// Format 2: a value for every pair of a first and a second class; only class pairs whose value
// moves anything are kept.
bool GposPairReach::ReadClassPairs(size_t at) {
    const Bytes table{data_, size_};
    if (!table.Holds(at, 16)) return false;
    const size_t words = ValueWords(table.U16(at + 4)) + ValueWords(table.U16(at + 6));
    ClassPairs pairs;
    const uint32_t class1Count = table.U16(at + 12);
    pairs.class2Count = table.U16(at + 14);
    if (!table.Holds(at + 16, 2 * words * class1Count * pairs.class2Count)) return false;
    std::vector<std::pair<uint32_t, uint32_t>> covered;
    std::vector<uint16_t> class2;
    if (!CoveredGlyphs(table, at + table.U16(at + 2), covered) ||
        !GlyphClasses(table, at + table.U16(at + 8), glyphCount_, pairs.class1) ||
        !GlyphClasses(table, at + table.U16(at + 10), glyphCount_, class2)) {
        return false;
    }
    pairs.moving.assign(size_t{class1Count} * pairs.class2Count, false);
    std::vector<bool> rowMoves(class1Count, false);
    for (size_t k = 0; k < pairs.moving.size(); ++k) {
        pairs.moving[k] = table.AnyWord(at + 16 + 2 * words * k, words);
        if (pairs.moving[k]) rowMoves[k / pairs.class2Count] = true;
    }
    pairs.members2.resize(pairs.class2Count);
    for (size_t glyph = 0; glyph < glyphCount_; ++glyph) {
        if (class2[glyph] != 0 && class2[glyph] < pairs.class2Count) {
            pairs.members2[class2[glyph]].push_back(static_cast<uint16_t>(glyph));
        }
    }
    pairs.covered.assign(glyphCount_, false);
    for (const auto& [first, index] : covered) {
        if (first >= glyphCount_) continue;
        // A first class beyond the table's rows reads no value.
        uint16_t& c1 = pairs.class1[first];
        if (c1 >= class1Count) continue;
        pairs.covered[first] = true;
        if (rowMoves[c1]) begins_[first] = true;
    }
    classPairs_.push_back(std::move(pairs));
    return true;
}

}  // namespace glyphgrid
