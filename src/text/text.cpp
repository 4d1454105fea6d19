/*
 * Implements the Text operations on a std::u16string of code units. Construction and conversion
 * treat each byte as one unit, and comparison and search work unit by unit. The 1-based position
 * functions turn positions into 0-based indexes and clamp them before calling substr or find. The
 * anonymous-namespace helpers serve TextToInt and the two case folds, which handle ASCII with
 * arithmetic and look other units up in sorted tables.
 */
#include "text/text.h"

#include <algorithm>

#include "text/case_tables.h"

namespace glyphgrid {

Text::Text(const char* latin1) {
    for (const char* p = latin1; *p; ++p) units_.push_back(static_cast<unsigned char>(*p));
}

Text Text::FromLatin1(std::string_view bytes) {
    std::u16string units(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) units[i] = static_cast<unsigned char>(bytes[i]);
    return Text(std::move(units));
}

std::string Text::ToLatin1() const {
    std::string bytes(units_.size(), '\0');
    // Units above 255 lose their high byte, so U+0141 becomes byte 0x41; only texts of units 0 to
    // 255 survive a round trip through FromLatin1.
    for (size_t i = 0; i < units_.size(); ++i) bytes[i] = static_cast<char>(units_[i] & 0xFF);
    return bytes;
}

Text operator+(const Text& a, const Text& b) {
    return Text(a.units_ + b.units_);
}

int32_t CompareText(const Text& a, const Text& b) {
    const int32_t m = std::min(a.Length(), b.Length());
    for (int32_t i = 0; i < m; ++i) {
        // Both units are widened to int32_t before subtracting, so the result can be negative
        // without wrapping: 'a' against 'b' gives -1.
        if (a[i] != b[i]) return static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
    }
    // When one text is a prefix of the other, the shorter sorts first; both lengths are
    // non-negative, so the difference cannot overflow.
    return a.Length() - b.Length();
}

bool TextIs(const Text& t, std::string_view latin1) {
    if (static_cast<size_t>(t.Length()) != latin1.size()) return false;
    for (size_t i = 0; i < latin1.size(); ++i) {
        if (t[static_cast<int32_t>(i)] != static_cast<unsigned char>(latin1[i])) return false;
    }
    return true;
}

Text IntToText(int32_t n) {
    // Work on the magnitude as unsigned so that INT32_MIN needs no special case.
    uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    std::u16string digits;
    do {
        digits.push_back(static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    // Digits are collected least significant first, so the sign goes on last and the reverse puts
    // it in front: -305 collects "503-" and becomes "-305".
    if (n < 0) digits.push_back(u'-');
    std::reverse(digits.begin(), digits.end());
    return Text(std::move(digits));
}

Text CharToText(int32_t code) {
    // A code outside 16 bits keeps only its low half, so 0x1F600 gives U+F600.
    return Text(std::u16string(1, static_cast<char16_t>(code & 0xFFFF)));
}

namespace {

// The white-space class of the C run-time in its default locale.
bool IsCBlank(char16_t c) {
    return c == 32 || (c >= 9 && c <= 13);
}

int DigitValue(char16_t c, int base) {
    int v = -1;
    if (c >= u'0' && c <= u'9')
        v = c - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c - u'A' + 10;
    // A letter that is a hexadecimal digit but too large for the base counts as no digit: '2' in
    // base 2 gives -1, which ends TextToInt's scan.
    return v < base ? v : -1;
}

// Looks c up in a sorted case table; c itself when it has no row.
char16_t LookUpCase(const CasePair* table, size_t size, char16_t c) {
    const CasePair* end = table + size;
    // The table must be sorted ascending by from, or lower_bound can miss a row.
    const CasePair* row = std::lower_bound(
        table, end, c, [](const CasePair& pair, char16_t key) { return pair.from < key; });
    return (row != end && row->from == c) ? row->to : c;
}

}  // namespace

int32_t TextToInt(const Text& t) {
    const int32_t length = t.Length();
    int32_t i = 0;
    while (i < length && IsCBlank(t[i])) ++i;
    if (i == length) return 0;
    bool negative = false;
    if (t[i] == u'+' || t[i] == u'-') {
        negative = t[i] == u'-';
        ++i;
    }
    if (i == length) return 0;
    int base = 10;
    // The base prefix is read after the sign, so "-$1F" gives -31, while "$-1F" has no digits and
    // gives 0.
    if (t[i] == u'%') {
        base = 2;
        ++i;
    } else if (t[i] == u'$') {
        base = 16;
        ++i;
    }
    // Accumulate in unsigned arithmetic: overflow wraps as two's complement would.
    uint32_t value = 0;
    for (; i < length; ++i) {
        const int digit = DigitValue(t[i], base);
        if (digit < 0) break;
        // "$FFFFFFFF" accumulates 4294967295u, which the final cast turns into -1.
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    // For "-2147483648" the magnitude 2147483648u negates to itself and casts to INT32_MIN.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

int32_t Abs(int32_t n) {
    return n >= 0 ? n : static_cast<int32_t>(0u - static_cast<uint32_t>(n));
}

Text TrimText(const Text& t) {
    int32_t begin = 0;
    int32_t end = t.Length();
    while (begin < end && t[begin] <= 32) ++begin;
    while (end > begin && t[end - 1] <= 32) --end;
    // When every unit is blank, begin meets end and the result is empty.
    return Text(t.Units().substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

Text UpperText(const Text& t) {
    std::u16string units = t.Units();
    for (char16_t& c : units) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
        else if (c > 180)
            c = LookUpCase(kUpperCaseTable, kUpperCaseTableSize, c);
    }
    return Text(std::move(units));
}

Text LowerText(const Text& t) {
    std::u16string units = t.Units();
    for (char16_t& c : units) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
        else if (c >= 192)
            c = LookUpCase(kLowerCaseTable, kLowerCaseTableSize, c);
    }
    return Text(std::move(units));
}

Text LeftText(const Text& t, int32_t n) {
    if (n <= 0) return Text();
    return Text(t.Units().substr(0, static_cast<size_t>(std::min(n, t.Length()))));
}

Text RightText(const Text& t, int32_t n) {
    if (n <= 0) return Text();
    const int32_t count = std::min(n, t.Length());
    // The count is clamped first, so the start index is never negative.
    return Text(t.Units().substr(static_cast<size_t>(t.Length() - count)));
}

Text MidText(const Text& t, int32_t p, int32_t n) {
    const int32_t length = t.Length();
    // A start past the end gives an empty text whatever n is.
    if (p > length) return Text();
    // 64-bit arithmetic keeps p - 1 and n + s exact at the ends of the int range.
    int64_t s = static_cast<int64_t>(p) - 1;
    if (n < 0) {
        // Example: "ab" with p = -1 and n = -1 gives s = -2, so two blanks are prefixed, giving "
        // ab".
        if (s < 0) return Text(std::u16string(static_cast<size_t>(-s), u' ') + t.Units());
        return Text(t.Units().substr(static_cast<size_t>(s)));
    }
    int64_t count = n;
    if (s < 0) {
        // Units before the text are taken out of the count: "abcd" with p = 0 and n = 3 gives s =
        // -1, count 2, "ab".
        count += s;
        s = 0;
    }
    // Example: "abcd" with p = 3 and n = 10 clamps count to 2, giving "cd".
    if (s + count > length) count = length - s;
    if (count <= 0) return Text();
    return Text(t.Units().substr(static_cast<size_t>(s), static_cast<size_t>(count)));
}

int32_t FindText(const Text& t, const Text& s, int32_t p) {
    const int64_t q = std::max<int64_t>(static_cast<int64_t>(p) - 1, 0);
    // An empty s is found at p - 1 <= length: "abc" with p = 4 gives 4, and with p = 5 gives 0.
    if (q + s.Length() > t.Length()) return 0;
    if (s.Empty()) return static_cast<int32_t>(q + 1);
    const size_t found = t.Units().find(s.Units(), static_cast<size_t>(q));
    return found == std::u16string::npos ? 0 : static_cast<int32_t>(found + 1);
}

}  // namespace glyphgrid
