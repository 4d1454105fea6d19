// The two Unicode case tables behind UpperText and LowerText, generated from Unicode data by
// scripts/gen_case_tables.py into case_tables.cpp.
#pragma once

#include <cstddef>

namespace glyphgrid {

/// One row of a case table: a code point and its single-code-point partner.
struct CasePair {
    char16_t from;
    char16_t to;
};

/// Simple titlecase mappings of the code points above U+00B4, sorted by `from`.
extern const CasePair kUpperCaseTable[];
extern const size_t kUpperCaseTableSize;
/// Simple lowercase mappings of the code points from U+00C0 on, sorted by `from`.
extern const CasePair kLowerCaseTable[];
extern const size_t kLowerCaseTableSize;

}  // namespace glyphgrid
