// The characters a sheet is made of when settings.ini names them: CHARS lists code points and
// ranges, CHARS FILE takes every character of a UTF-8 text file. Both add to one ascending set
// of Unicode values, so several lines add up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace glyphgrid {

/// The highest Unicode value.
constexpr char32_t kMaxCodePoint = 0x10FFFF;
/// The largest characters file that is read.
constexpr uint64_t kCharsFileLimit = 16 * 1024 * 1024;

/// Adds the comma-separated entries of a CHARS value to chars (ascending, each once). An entry
/// is a code point or a range "a-b" (both ends included); each number is decimal, "0x" hex or
/// "U+" hex, blanks around it allowed. An entry that cannot be used (empty, junk, a reversed
/// range, beyond U+10FFFF, a surrogate) gives one warning naming file and line and is left out;
/// a range reaching into the surrogates keeps its other characters. True when every entry was
/// used as written.
bool AddCharsValue(std::string_view value, std::vector<char32_t>& chars, const Text& file,
                   int32_t line);

/// Adds every character of the UTF-8 text file at path to chars, except line breaks (LF, CR)
/// and a byte-order mark at the start. A file that cannot be read, is not a regular file, is
/// larger than kCharsFileLimit or is not valid UTF-8 adds nothing and gives one warning naming
/// file and line (and the reason, or the offset of the first bad byte). True when the file was
/// read and added.
bool AddCharsFile(const Text& path, std::vector<char32_t>& chars, const Text& file, int32_t line);

/// Decodes strict UTF-8 (no overlong forms, surrogates or values beyond U+10FFFF) into out.
/// Returns the offset of the first byte of the first bad sequence, or npos when all is good;
/// out then holds the characters before it.
size_t DecodeUtf8(std::string_view bytes, std::u32string& out);

/// Merges added into chars, keeping it ascending with each value once.
void MergeChars(std::vector<char32_t>& chars, std::vector<char32_t> added);

}  // namespace glyphgrid
