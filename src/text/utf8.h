// UTF-8 sequences: one character encoded, and one decoded with its well-formedness checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace glyphgrid {

/// Appends the UTF-8 form of a Unicode value (at most U+10FFFF) to out.
void AppendUtf8(std::string& out, uint32_t cp);

/// Length of the well-formed UTF-8 sequence at the start of bytes and, through cp, its value;
/// 0 when bytes is empty or its first byte does not start one (overlong forms, encoded
/// surrogates and values past U+10FFFF are not well-formed).
size_t DecodeUtf8(std::string_view bytes, uint32_t& cp);

}  // namespace glyphgrid
