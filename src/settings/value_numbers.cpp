/*
 * Splits a settings value into trimmed comma-separated parts and reads whole numbers from them;
 * ParseIntegerList passes each part of ValueParts to ParseInteger and fails as a whole when any
 * part fails.
 */
#include "settings/value_numbers.h"

#include <algorithm>

namespace glyphgrid {

std::string_view TrimmedValue(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> ValueParts(std::string_view s) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t comma = s.find(',');
        // With no comma, substr takes the rest, so the last part is always pushed, even when
        // empty: "1,2," gives three parts, the last empty.
        parts.push_back(TrimmedValue(s.substr(0, comma)));
        if (comma == std::string_view::npos) return parts;
        s.remove_prefix(comma + 1);
    }
}

std::optional<int64_t> ParseInteger(std::string_view s) {
    s = TrimmedValue(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // A lone sign or an empty value is no number.
    if (s.empty()) return std::nullopt;
    int64_t n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        // The clamp at 2^40 keeps n * 10 far inside int64_t, so a twenty-digit value stays 2^40
        // instead of overflowing.
        n = std::min<int64_t>(n * 10 + (c - '0'), int64_t{1} << 40);
    }
    return negative ? -n : n;
}

std::optional<std::vector<int64_t>> ParseIntegerList(std::string_view s) {
    std::vector<int64_t> numbers;
    for (const std::string_view part : ValueParts(s)) {
        const std::optional<int64_t> n = ParseInteger(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    return numbers;
}

}  // namespace glyphgrid
