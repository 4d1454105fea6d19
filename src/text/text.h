// Text values: immutable sequences of UTF-16 code units and the string operations the tool
// relies on. Positions are 1-based; out-of-range positions and counts are clamped, so no
// operation here fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glyphgrid {

/// An immutable sequence of UTF-16 code units with a 32-bit length; code units are not
/// validated, so lone surrogates and 0 are ordinary units.
class Text {
  public:
    Text() = default;
    /// A literal: every byte of the NUL-terminated string becomes one code unit (Latin-1).
    Text(const char* latin1);  // NOLINT(google-explicit-constructor): literals read naturally
    /// Takes the code units as they are.
    explicit Text(std::u16string units) : units_(std::move(units)) {}

    /// Every byte becomes the code unit of the same value (0 to 255).
    static Text FromLatin1(std::string_view bytes);

    int32_t Length() const { return static_cast<int32_t>(units_.size()); }
    bool Empty() const { return units_.empty(); }
    /// The code unit at 0-based index i; i must lie inside the text.
    char16_t operator[](int32_t i) const { return units_[static_cast<size_t>(i)]; }
    const std::u16string& Units() const { return units_; }
    /// The low 8 bits of every code unit, one byte each.
    std::string ToLatin1() const;

    friend Text operator+(const Text& a, const Text& b);
    friend bool operator==(const Text& a, const Text& b) { return a.units_ == b.units_; }

  private:
    std::u16string units_;
};

/// Orders two texts by unsigned code unit, then by length; 0 exactly when they are equal.
int32_t CompareText(const Text& a, const Text& b);
/// True when t is exactly the Latin-1 bytes, one code unit each: CompareText(t, latin1) == 0
/// without making a Text of the bytes.
bool TextIs(const Text& t, std::string_view latin1);
/// Decimal form without leading zeros, blanks or "+".
Text IntToText(int32_t n);
/// A text of one code unit: the low 16 bits of code.
Text CharToText(int32_t code);
/// The leading integer: blanks, sign, then decimal, "$" hexadecimal or "%" binary digits,
/// accumulated with 32-bit wrap-around; 0 when there are no digits.
int32_t TextToInt(const Text& t);
/// Absolute value in 32-bit arithmetic; INT32_MIN stays INT32_MIN.
int32_t Abs(int32_t n);
/// Removes every code unit up to 32 from both ends.
Text TrimText(const Text& t);
/// Folds to upper case unit by unit (ASCII, then the simple titlecase table above U+00B4).
Text UpperText(const Text& t);
/// Folds to lower case unit by unit (ASCII, then the simple lowercase table from U+00C0).
Text LowerText(const Text& t);
/// The first n code units (all of t when n exceeds the length, empty when n <= 0).
Text LeftText(const Text& t, int32_t n);
/// The last n code units (all of t when n exceeds the length, empty when n <= 0).
Text RightText(const Text& t, int32_t n);
/// n code units from 1-based position p; a negative n runs to the end, and a start before
/// the text is padded with blanks in that case.
Text MidText(const Text& t, int32_t p, int32_t n);
/// 1-based position of the first occurrence of s in t at or after p, 0 when there is none.
int32_t FindText(const Text& t, const Text& s, int32_t p);

}  // namespace glyphgrid
