// Numbers in the values of settings keys: a value's parts between commas, and whole numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace glyphgrid {

/// The value without the blanks and tabs around it.
std::string_view TrimmedValue(std::string_view s);

/// The comma-separated parts of a value, each trimmed.
std::vector<std::string_view> ValueParts(std::string_view s);

/// A whole decimal number with an optional sign and blanks around it; nullopt for anything
/// else. Long numbers saturate, which keeps them outside every range asked for.
std::optional<int64_t> ParseInteger(std::string_view s);

/// The comma-separated whole numbers of a value; nullopt when any part is not one.
std::optional<std::vector<int64_t>> ParseIntegerList(std::string_view s);

}  // namespace glyphgrid
