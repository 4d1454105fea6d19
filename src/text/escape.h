// Byte strings made safe for a message line: control characters escaped, values quoted the
// way a shell would take them back.
#pragma once

#include <string>
#include <string_view>

namespace glyphgrid {

/// Escapes the control characters of a message (bytes below 32, 127, and the C1 controls
/// U+0080 to U+009F in UTF-8) as \n, \t, \r or \xHH, so a name with a line break still gives
/// one line; the bidirectional formatting characters (U+061C, U+200E, U+200F, U+202A to
/// U+202E, U+2066 to U+2069) as \uHHHH, so that they cannot reorder the message. Every other
/// byte is kept as it is.
std::string EscapeControls(std::string_view text);

/// A value for a message in single quotes, as a shell would take it back ("'" as "'\\''").
std::string ShellQuoted(std::string_view text);

/// The text cut to at most limit bytes at a UTF-8 character boundary, with "…" after it when
/// it was cut: messages quote a long value by its start, so their length stays bounded.
std::string CutForMessage(std::string_view text, size_t limit);

}  // namespace glyphgrid
