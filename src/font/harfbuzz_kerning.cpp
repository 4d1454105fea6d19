// Pair kerning through HarfBuzz. Each pair is shaped on its own, from the characters the font
// maps to its two glyphs, with a shape plan made once per script; only pairs of glyphs the
// font's kerning can reach are shaped at all.
#include "font/harfbuzz_kerning.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>

#include "font/gpos_pair_reach.h"
#include "font/harfbuzz_library.h"

namespace glyphgrid {

namespace {

// HarfBuzz's objects, released by the destroy function of the loaded library.
template <typename T>
struct HbDeleter {
    void (*destroy)(T*) = nullptr;
    void operator()(T* handle) const { destroy(handle); }
};
template <typename T>
using HbPtr = std::unique_ptr<T, HbDeleter<T>>;

using BlobPtr = HbPtr<hb_blob_t>;
using FacePtr = HbPtr<hb_face_t>;
using FontPtr = HbPtr<hb_font_t>;
using BufferPtr = HbPtr<hb_buffer_t>;
using SetPtr = HbPtr<hb_set_t>;
using PlanPtr = HbPtr<hb_shape_plan_t>;

BlobPtr Owned(const HarfBuzzApi& api, hb_blob_t* blob) {
    return {blob, {api.hb_blob_destroy}};
}
SetPtr Owned(const HarfBuzzApi& api, hb_set_t* set) {
    return {set, {api.hb_set_destroy}};
}

constexpr hb_tag_t kKernTag = HB_TAG('k', 'e', 'r', 'n');

// Kerning on; every feature HarfBuzz turns on by default for left-to-right text off. Without
// the substitutions nothing can replace the two glyphs; without mark attachment, cursive
// attachment and the other positioning features only kerning moves them.
const hb_feature_t kFeatures[] = {
    {kKernTag, 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('r', 'v', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 't', 'r', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 't', 'r', 'm'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('f', 'r', 'a', 'c'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('n', 'u', 'm', 'r'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('d', 'n', 'o', 'm'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('r', 'a', 'n', 'd'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('t', 'r', 'a', 'k'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'c', 'm', 'p'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 'o', 'c', 'l'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('r', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('r', 'c', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('m', 'a', 'r', 'k'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('m', 'k', 'm', 'k'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'u', 'r', 's'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('d', 'i', 's', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('a', 'b', 'v', 'm'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('b', 'l', 'w', 'm'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
};
constexpr unsigned kFeatureCount = sizeof(kFeatures) / sizeof(kFeatures[0]);

// Whole pixels of a 26.6 value, rounded to nearest with halves away from zero.
int32_t RoundedPixels(int64_t value) {
    return static_cast<int32_t>(value >= 0 ? (value + 32) / 64 : -((-value + 32) / 64));
}

bool TableHasFeature(const HarfBuzzApi& api, hb_face_t* face, hb_tag_t table, hb_tag_t feature) {
    hb_tag_t tags[64];
    unsigned start = 0;
    for (;;) {
        unsigned count = 64;
        const unsigned total =
            api.hb_ot_layout_table_get_feature_tags(face, table, start, &count, tags);
        if (std::find(tags, tags + count, feature) != tags + count) return true;
        start += count;
        if (count == 0 || start >= total) return false;
    }
}

// Big-endian reads inside a table; 0 past its end.
struct TableBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;

    uint32_t U16(size_t at) const {
        return at + 2 <= size ? (uint32_t{data[at]} << 8) | data[at + 1] : 0;
    }
    uint32_t U32(size_t at) const { return (U16(at) << 16) | U16(at + 2); }
    bool Holds(size_t at, size_t length) const { return at <= size && length <= size - at; }
};

}  // namespace

struct HarfBuzzKerning::Handles {
    explicit Handles(std::shared_ptr<const HarfBuzzLibrary> opened)
        : library(std::move(opened)), api(library->Api()) {}

    // Declared first so that it is released last, after every HarfBuzz object below.
    std::shared_ptr<const HarfBuzzLibrary> library;
    const HarfBuzzApi& api;
    FacePtr face;
    FontPtr font;
    BufferPtr buffer;
    // The plans of the scripts met so far; a pair's script comes from its characters.
    std::vector<std::pair<hb_script_t, PlanPtr>> plans;
    // Per HarfBuzz glyph id: the smallest character the font maps to it (0 for none), and
    // whether the font's kerning can involve it at all.
    std::vector<hb_codepoint_t> character;
    std::vector<bool> kernable;
    // Per HarfBuzz glyph id: whether a kerning pair can begin with it. A pair whose first
    // glyph cannot is never shaped.
    std::vector<bool> kernableFirst;
    // The second glyphs the GPOS pair adjustments can move after each first glyph, when every
    // lookup of the kern feature adjusts pairs (reachKnown); else every pair is shaped.
    GposPairReach reach;
    bool reachKnown = false;
    size_t shapedPairs = 0;
    hb_unicode_funcs_t* unicode = nullptr;

    hb_shape_plan_t* Plan(hb_script_t script);
    hb_script_t ScriptOf(hb_codepoint_t first, hb_codepoint_t second) const;
    void FindKernableGlyphs();
    bool ReadPairReach(const hb_set_t* lookups);
    bool LegacyKernGlyphs();
};

hb_shape_plan_t* HarfBuzzKerning::Handles::Plan(hb_script_t script) {
    for (const auto& [s, plan] : plans) {
        if (s == script) return plan.get();
    }
    hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
    props.direction = HB_DIRECTION_LTR;
    props.script = script;
    plans.emplace_back(script,
                       PlanPtr(api.hb_shape_plan_create_cached2(face.get(), &props, kFeatures,
                                                                kFeatureCount, nullptr, 0, nullptr),
                               {api.hb_shape_plan_destroy}));
    return plans.back().second.get();
}

// The first script of the two characters that is a script of its own, as HarfBuzz guesses a
// buffer's script; none (the default script of the font) when both are common or inherited.
hb_script_t HarfBuzzKerning::Handles::ScriptOf(hb_codepoint_t first, hb_codepoint_t second) const {
    for (const hb_codepoint_t c : {first, second}) {
        const hb_script_t script = api.hb_unicode_script(unicode, c);
        if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
            script != HB_SCRIPT_UNKNOWN) {
            return script;
        }
    }
    return HB_SCRIPT_INVALID;
}

// Reads the glyphs of the legacy kern table's pairs (its OpenType and its Apple header), false
// when a subtable is of a kind whose glyphs cannot be listed.
bool HarfBuzzKerning::Handles::LegacyKernGlyphs() {
    const BlobPtr blob = Owned(api, api.hb_face_reference_table(face.get(), kKernTag));
    unsigned length = 0;
    const char* data = api.hb_blob_get_data(blob.get(), &length);
    const TableBytes table{reinterpret_cast<const uint8_t*>(data), length};
    if (table.size < 4) return true;
    const bool apple = table.U16(0) == 1;
    const uint32_t subtables = apple ? table.U32(4) : table.U16(2);
    size_t at = apple ? 8 : 4;
    for (uint32_t s = 0; s < subtables && at < table.size; ++s) {
        // OpenType: version, length, coverage (format in its high byte); Apple: 32-bit length,
        // coverage (format in its low byte), tuple index.
        const uint32_t format = apple ? table.U16(at + 4) & 0xFF : table.U16(at + 4) >> 8;
        const size_t header = apple ? 8 : 6;
        if (format != 0) return false;
        const uint32_t pairs = table.U16(at + header);
        const size_t first = at + header + 8;
        for (uint32_t p = 0; p < pairs && first + 6 * size_t{p} + 4 <= table.size; ++p) {
            for (const uint32_t glyph :
                 {table.U16(first + 6 * size_t{p}), table.U16(first + 6 * size_t{p} + 2)}) {
                if (glyph < kernable.size()) kernable[glyph] = true;
            }
        }
        // An OpenType subtable's 16-bit length overflows in large tables: the pairs give it.
        const size_t declared = apple ? table.U32(at) : table.U16(at + 2);
        at += std::max(declared, header + 8 + 6 * size_t{pairs});
    }
    return true;
}

// HarfBuzz kerns with the GPOS lookups of the kern feature when the font has them, else with
// the legacy kern table, else with the AAT kerx table; a pair can kern only when both its
// glyphs are among those these tables name.
void HarfBuzzKerning::Handles::FindKernableGlyphs() {
    hb_face_t* f = face.get();
    if (TableHasFeature(api, f, HB_OT_TAG_GPOS, kKernTag)) {
        const SetPtr lookups = Owned(api, api.hb_set_create());
        const hb_tag_t features[] = {kKernTag, HB_TAG_NONE};
        api.hb_ot_layout_collect_lookups(f, HB_OT_TAG_GPOS, nullptr, nullptr, features,
                                         lookups.get());
        const SetPtr glyphs = Owned(api, api.hb_set_create());
        for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID;
             api.hb_set_next(lookups.get(), &lookup);) {
            const SetPtr before = Owned(api, api.hb_set_create()),
                         input = Owned(api, api.hb_set_create()),
                         after = Owned(api, api.hb_set_create()),
                         output = Owned(api, api.hb_set_create());
            api.hb_ot_layout_lookup_collect_glyphs(f, HB_OT_TAG_GPOS, lookup, before.get(),
                                                   input.get(), after.get(), output.get());
            for (hb_set_t* part : {before.get(), input.get(), after.get(), output.get()}) {
                api.hb_set_union(glyphs.get(), part);
            }
        }
        for (hb_codepoint_t g = HB_SET_VALUE_INVALID; api.hb_set_next(glyphs.get(), &g);) {
            if (g < kernable.size()) kernable[g] = true;
        }
        reachKnown = ReadPairReach(lookups.get());
        kernableFirst = kernable;
        for (size_t g = 0; reachKnown && g < kernableFirst.size(); ++g) {
            kernableFirst[g] = kernable[g] && reach.CanBegin(static_cast<uint32_t>(g));
        }
        return;
    }
    const BlobPtr kerx = Owned(api, api.hb_face_reference_table(f, HB_TAG('k', 'e', 'r', 'x')));
    if (api.hb_blob_get_length(kerx.get()) != 0 || !LegacyKernGlyphs()) {
        kernable.assign(kernable.size(), true);
    }
    kernableFirst = kernable;
}

// When every lookup of the kern feature adjusts pairs, a pair of two glyphs can only move when
// one of their subtables names it: the adjustment is looked up at the first glyph (a two-glyph
// buffer has no pair starting at the second), among the pairs or class pairs of the subtables
// covering it. False (nothing known) when a lookup is of another type or the table is cut short.
bool HarfBuzzKerning::Handles::ReadPairReach(const hb_set_t* lookups) {
    const BlobPtr blob = Owned(api, api.hb_face_reference_table(face.get(), HB_OT_TAG_GPOS));
    unsigned length = 0;
    const char* data = api.hb_blob_get_data(blob.get(), &length);
    std::vector<uint32_t> indices;
    for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; api.hb_set_next(lookups, &lookup);) {
        indices.push_back(lookup);
    }
    return reach.Read(reinterpret_cast<const uint8_t*>(data), length, indices, kernable.size());
}

namespace {

void ReleaseOwner(void* owner) {
    delete static_cast<std::shared_ptr<const void>*>(owner);
}

}  // namespace

HarfBuzzKerning::HarfBuzzKerning(std::shared_ptr<const void> owner, std::span<const uint8_t> bytes,
                                 int32_t pixelSize) {
    std::shared_ptr<const HarfBuzzLibrary> library = HarfBuzzLibrary::Open(_problem);
    if (!library) return;
    const HarfBuzzApi& api = library->Api();
    _hb = std::make_unique<Handles>(std::move(library));
    // The blob reads the caller's bytes in place and holds their owner until it is destroyed.
    const BlobPtr blob =
        Owned(api, api.hb_blob_create_or_fail(
                       reinterpret_cast<const char*>(bytes.data()),
                       static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                       new std::shared_ptr<const void>(std::move(owner)), ReleaseOwner));
    _hb->face = {api.hb_face_create(blob ? blob.get() : api.hb_blob_get_empty(), 0),
                 {api.hb_face_destroy}};
    _hb->font = {api.hb_font_create(_hb->face.get()), {api.hb_font_destroy}};
    const int scale = pixelSize * 64;
    api.hb_font_set_scale(_hb->font.get(), scale, scale);
    api.hb_font_set_ppem(_hb->font.get(), static_cast<unsigned>(pixelSize),
                         static_cast<unsigned>(pixelSize));
    _hb->buffer = {api.hb_buffer_create(), {api.hb_buffer_destroy}};
    _hb->unicode = api.hb_unicode_funcs_get_default();

    const unsigned glyphCount = api.hb_face_get_glyph_count(_hb->face.get());
    _hb->character.assign(glyphCount, 0);
    _hb->kernable.assign(glyphCount, false);
    // The characters in increasing order: the first one met for a glyph is its smallest.
    const SetPtr characters = Owned(api, api.hb_set_create());
    api.hb_face_collect_unicodes(_hb->face.get(), characters.get());
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; api.hb_set_next(characters.get(), &c);) {
        hb_codepoint_t glyph = 0;
        if (api.hb_font_get_nominal_glyph(_hb->font.get(), c, &glyph) && glyph < glyphCount &&
            _hb->character[glyph] == 0) {
            _hb->character[glyph] = c;
        }
    }
    _hb->FindKernableGlyphs();
}

HarfBuzzKerning::~HarfBuzzKerning() = default;

int32_t HarfBuzzKerning::PairAmount26Dot6(int32_t left, int32_t right) {
    if (!_hb || left < 0 || right < 0) return 0;
    Handles& hb = *_hb;
    const HarfBuzzApi& api = hb.api;
    const auto first = static_cast<hb_codepoint_t>(left) + 1;
    const auto second = static_cast<hb_codepoint_t>(right) + 1;
    if (first >= hb.character.size() || second >= hb.character.size()) return 0;
    const hb_codepoint_t a = hb.character[first], b = hb.character[second];
    if (a == 0 || b == 0) return 0;

    ++hb.shapedPairs;
    hb_buffer_t* buffer = hb.buffer.get();
    api.hb_buffer_clear_contents(buffer);
    api.hb_buffer_add(buffer, a, 0);
    api.hb_buffer_add(buffer, b, 1);
    api.hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
    api.hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    const hb_script_t script = hb.ScriptOf(a, b);
    api.hb_buffer_set_script(buffer, script);
    if (!api.hb_shape_plan_execute(hb.Plan(script), hb.font.get(), buffer, kFeatures,
                                   kFeatureCount)) {
        return 0;
    }
    unsigned count = 0;
    const hb_glyph_info_t* info = api.hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = api.hb_buffer_get_glyph_positions(buffer, nullptr);
    // A character the shaping hides, joins or decomposes does not give the pair of glyphs.
    if (count != 2 || info[0].codepoint != first || info[1].codepoint != second) return 0;
    return pos[0].x_advance + pos[1].x_offset -
           api.hb_font_get_glyph_h_advance(hb.font.get(), first);
}

size_t HarfBuzzKerning::ShapedPairs() const {
    return _hb ? _hb->shapedPairs : 0;
}

std::vector<KerningPair> HarfBuzzKerning::Pairs(const std::vector<int32_t>& glyphIndices,
                                                const KerningProgress& progress) {
    if (!_hb) return {};
    Handles& hb = *_hb;
    const auto kernable = [&](int32_t index) {
        const auto glyph = static_cast<size_t>(index) + 1;
        return index >= 0 && glyph < hb.kernable.size() && hb.kernable[glyph] &&
               hb.character[glyph] != 0;
    };
    // The distinct kernable glyphs of the list, and each list entry's place among them (-1
    // for the others): a glyph listed twice is shaped against each other glyph once.
    std::unordered_map<int32_t, size_t> slot;
    std::vector<int32_t> distinct;
    std::vector<ptrdiff_t> slotOf(glyphIndices.size(), -1);
    std::vector<ptrdiff_t> slotOfGlyph(hb.kernable.size(), -1);  // by HarfBuzz glyph id
    for (size_t k = 0; k < glyphIndices.size(); ++k) {
        const int32_t index = glyphIndices[k];
        if (!kernable(index)) continue;
        const auto [at, added] = slot.emplace(index, distinct.size());
        if (added) {
            slotOfGlyph[static_cast<size_t>(index) + 1] = static_cast<ptrdiff_t>(distinct.size());
            distinct.push_back(index);
        }
        slotOf[k] = static_cast<ptrdiff_t>(at->second);
    }

    // Each left glyph's nonzero amounts are kept once shaped, so memory follows the pairs
    // found rather than the square of the list.
    const size_t n = distinct.size();
    std::vector<std::vector<std::pair<size_t, int32_t>>> rows(n);
    std::vector<bool> shaped(n, false);
    std::vector<std::vector<size_t>> entriesOf(n);  // the list entries of each slot
    for (size_t k = 0; k < glyphIndices.size(); ++k) {
        if (slotOf[k] >= 0) entriesOf[static_cast<size_t>(slotOf[k])].push_back(k);
    }
    std::vector<std::pair<size_t, int32_t>> entries;
    std::vector<size_t> seen(n, 0);  // the left slot + 1 that last listed each right slot
    std::vector<size_t> rights;
    size_t done = 0;
    std::vector<KerningPair> pairs;
    const auto shape = [&](size_t l, size_t r) {
        const int32_t amount = RoundedPixels(PairAmount26Dot6(distinct[l], distinct[r]));
        if (amount != 0) rows[l].emplace_back(r, amount);
    };
    for (size_t i = 0; i < glyphIndices.size(); ++i) {
        if (slotOf[i] < 0) continue;
        const auto l = static_cast<size_t>(slotOf[i]);
        if (!shaped[l]) {
            shaped[l] = true;
            const auto first = static_cast<size_t>(distinct[l]) + 1;
            // Only the right glyphs a pair subtable can move after this one are shaped, in
            // list order; every one when that is not known.
            rights.clear();
            bool every = !hb.reachKnown;
            if (hb.kernableFirst[first] && hb.reachKnown) {
                every = !hb.reach.Seconds(static_cast<uint32_t>(first), [&](uint32_t glyph) {
                    const ptrdiff_t r = glyph < slotOfGlyph.size() ? slotOfGlyph[glyph] : -1;
                    if (r < 0 || seen[static_cast<size_t>(r)] == l + 1) return;
                    seen[static_cast<size_t>(r)] = l + 1;
                    rights.push_back(static_cast<size_t>(r));
                });
                std::sort(rights.begin(), rights.end());
            }
            if (hb.kernableFirst[first]) {
                if (every) {
                    for (size_t r = 0; r < n; ++r) shape(l, r);
                } else {
                    for (const size_t r : rights) shape(l, r);
                }
            }
            if (progress) progress(++done, n);
        }
        // The list entries of the row's right glyphs, in list order: the cost follows the
        // pairs found, not the length of the list.
        entries.clear();
        for (const auto& [r, amount] : rows[l]) {
            for (const size_t j : entriesOf[r]) entries.emplace_back(j, amount);
        }
        std::sort(entries.begin(), entries.end());
        for (const auto& [j, amount] : entries) {
            pairs.push_back({glyphIndices[i], glyphIndices[j], amount});
        }
    }
    return pairs;
}

}  // namespace glyphgrid
