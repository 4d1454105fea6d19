/*
 * Reads the glyph effect keys of settings lines into GlyphEffects. ReadEffectOption matches the
 * key against kEffectKeys and records its line. It then sends the value down one of three paths by
 * key index: colours through ParseGlyphColour, the outline width through Sixtyfourths, and the
 * shadow through integer parts. An unusable or out-of-range value gives one run notice and is
 * replaced by a default or clamped value, so every effect key returns true.
 */
#include "settings/glyph_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "report/run_problems.h"
#include "settings/value_numbers.h"

namespace glyphgrid {

namespace {

// Gives -1 for any non-hex character, which the colour parser treats as a reject.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An outline width in pixels, with up to six decimals, as 1/64 pixel rounded to nearest.
std::optional<int64_t> Sixtyfourths(std::string_view s) {
    // Sixteen characters at most keep whole * 64 well inside int64_t.
    if (s.empty() || s.size() > 16) return std::nullopt;
    int64_t whole = 0, fraction = 0, scale = 1;
    bool dot = false, digits = false;
    for (const char c : s) {
        if (c == '.' && !dot) {
            dot = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        digits = true;
        if (dot) {
            // Digits past the sixth decimal are still checked as digits but are dropped,
            // truncating the fraction.
            if (scale >= 1000000) continue;
            fraction = fraction * 10 + (c - '0');
            scale *= 10;
        } else {
            whole = whole * 10 + (c - '0');
        }
    }
    if (!digits) return std::nullopt;
    // Rounds half up to 1/64: "0.5" gives (5*128+10)/20 = 32; "1.01" gives 64 + (128+100)/200 =
    // 65.
    return whole * 64 + (fraction * 64 * 2 + scale) / (2 * scale);
}

// Turns 1/64 pixel back into decimal pixels for notices, since 1/64 = 0.015625 = 15625 millionths;
// 96 gives "1" and 500000, trimmed to "1.5".
std::string PixelsText(int32_t v) {
    std::string text = std::to_string(v / 64);
    if (v % 64 != 0) {
        // 1/64 has six decimals exactly.
        std::string f = std::to_string((v % 64) * 15625);
        f.insert(0, 6 - f.size(), '0');
        while (f.back() == '0') f.pop_back();
        text += "." + f;
    }
    return text;
}

}  // namespace

std::optional<GlyphColour> ParseGlyphColour(const std::string& value, bool withAlpha) {
    const std::string_view v = TrimmedValue(value);
    if (!v.empty() && v.front() == '#') {
        const std::string_view hex = v.substr(1);
        // With withAlpha only eight digits are accepted, otherwise six or eight. The even length
        // keeps hex[i + 1] in range, and a six-digit value leaves alpha at 255.
        if (hex.size() != 8 && (withAlpha || hex.size() != 6)) return std::nullopt;
        uint8_t bytes[4] = {0, 0, 0, 255};
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            bytes[i / 2] = static_cast<uint8_t>(hi * 16 + lo);
        }
        return GlyphColour{bytes[0], bytes[1], bytes[2], bytes[3]};
    }
    const std::vector<std::string_view> parts = ValueParts(v);
    // Same count rule as the hex form: four parts with withAlpha, otherwise three or four.
    if (parts.size() != 4 && (withAlpha || parts.size() != 3)) return std::nullopt;
    uint8_t bytes[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::optional<int64_t> n = ParseInteger(parts[i]);
        if (!n || *n < 0 || *n > 255) return std::nullopt;
        bytes[i] = static_cast<uint8_t>(*n);
    }
    return GlyphColour{bytes[0], bytes[1], bytes[2], bytes[3]};
}

bool ReadEffectOption(const Text& key, const std::string& v, const Text& file, int32_t line,
                      GlyphEffects& effects, GlyphEffectLines& lines) {
    int32_t which = -1;
    for (int32_t i = 0; i < 6; ++i) {
        if (TextIs(key, kEffectKeys[i])) which = i;
    }
    if (which < 0) return false;
    // The line and given are set before the value is checked, so even a rejected value makes the
    // pages composed in colour.
    lines.lines[which] = line;
    effects.given = true;
    const std::string name = kEffectKeys[which];
    // The three colour keys.
    if (which == 0 || which == 1 || which == 3 || which == 5) {
        // Indices 0, 1, 3 and 5 of kEffectKeys are the colour keys; each fallback below equals
        // that field's default in GlyphEffects.
        GlyphColour& colour = which == 0   ? effects.fill
                              : which == 1 ? effects.background
                              : which == 3 ? effects.outlineColour
                                           : effects.shadowColour;
        const GlyphColour fallback = which == 0   ? GlyphColour{255, 255, 255, 255}
                                     : which == 1 ? GlyphColour{0, 0, 0, 0}
                                     : which == 3 ? GlyphColour{0, 0, 0, 255}
                                                  : GlyphColour{0, 0, 0, 160};
        // Only BACKGROUND (index 1) requires its alpha.
        const bool withAlpha = which == 1;
        const std::optional<GlyphColour> parsed = ParseGlyphColour(v, withAlpha);
        colour = parsed.value_or(fallback);
        if (!parsed) {
            ReportRunNotice(file, line,
                            name + "=" + v + " is not " + (withAlpha ? "r,g,b,a" : "r,g,b[,a]") +
                                " (each 0 to 255) or " + (withAlpha ? "#rrggbbaa" : "#rrggbb[aa]") +
                                "; using " + std::to_string(fallback.r) + "," +
                                std::to_string(fallback.g) + "," + std::to_string(fallback.b) +
                                "," + std::to_string(fallback.a));
        }
        return true;
    }
    if (which == 2) {
        const std::optional<int64_t> width = Sixtyfourths(TrimmedValue(v));
        if (!width) {
            effects.outline64 = 0;
            ReportRunNotice(file, line,
                            "OUTLINE=" + v + " is not a width in pixels; no outline is drawn");
        } else if (*width == 0) {
            effects.outline64 = 0;
        } else {
            // Example: "0.25" reads as 16 and is raised to 32 ("using 0.5"); "40" reads as 2560
            // and is lowered to 2048 ("using 32").
            effects.outline64 =
                static_cast<int32_t>(std::clamp<int64_t>(*width, kMinOutline64, kMaxOutline64));
            if (effects.outline64 != *width) {
                ReportRunNotice(file, line,
                                "OUTLINE=" + v + " is outside 0.5 to 32; using " +
                                    PixelsText(effects.outline64));
            }
        }
        return true;
    }
    // SHADOW=dx,dy[,blur]
    const std::vector<std::string_view> parts = ValueParts(v);
    std::vector<int64_t> numbers;
    for (const std::string_view part : parts) {
        const std::optional<int64_t> n = ParseInteger(part);
        // Stops at the first part that is not an integer; the count check below then rejects the
        // value.
        if (!n) break;
        numbers.push_back(*n);
    }
    if (numbers.size() != parts.size() || (numbers.size() != 2 && numbers.size() != 3)) {
        // Only the flag is cleared; the offsets from an earlier SHADOW line stay as they were.
        effects.shadow = false;
        ReportRunNotice(file, line,
                        "SHADOW=" + v + " is not dx,dy or dx,dy,blur; no shadow is drawn");
        return true;
    }
    // A value without a blur gets blur 0.
    numbers.resize(3, 0);
    // Example: "100,-3" gives dx 64, dy -3, blur 0, with a notice naming those values.
    const int32_t dx =
        static_cast<int32_t>(std::clamp<int64_t>(numbers[0], -kMaxShadowOffset, kMaxShadowOffset));
    const int32_t dy =
        static_cast<int32_t>(std::clamp<int64_t>(numbers[1], -kMaxShadowOffset, kMaxShadowOffset));
    const int32_t blur = static_cast<int32_t>(std::clamp<int64_t>(numbers[2], 0, kMaxShadowBlur));
    if (dx != numbers[0] || dy != numbers[1] || blur != numbers[2]) {
        ReportRunNotice(
            file, line,
            "SHADOW=" + v + " is outside -64 to 64 (offsets) or 0 to 16 (blur); using " +
                std::to_string(dx) + "," + std::to_string(dy) + "," + std::to_string(blur));
    }
    effects.shadow = true;
    effects.shadowX = dx;
    effects.shadowY = dy;
    effects.shadowBlur = blur;
    return true;
}

}  // namespace glyphgrid
