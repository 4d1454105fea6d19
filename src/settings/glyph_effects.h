// The glyph effects of the engine layouts: the fill's colour, the page's background, an outline
// around each glyph and a shadow under it. Without their keys a sheet has none of them and its
// pages stay white glyphs on transparent black.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/glyph_layers.h"
#include "text/text.h"

namespace glyphgrid {

/// A colour in straight (not premultiplied) alpha, as a PNG stores it.
using GlyphColour = RgbaColour;

/// The outline's width (its radius, in 1/64 pixel): from half a pixel to 32 pixels.
constexpr int32_t kMinOutline64 = 32;
constexpr int32_t kMaxOutline64 = 32 * 64;
/// The shadow's offsets and blur radius, in pixels.
constexpr int32_t kMaxShadowOffset = 64;
constexpr int32_t kMaxShadowBlur = 16;

struct GlyphEffects {
    GlyphColour fill{255, 255, 255, 255};
    GlyphColour background{0, 0, 0, 0};
    /// The outline's radius in 1/64 pixel; 0 for no outline.
    int32_t outline64 = 0;
    GlyphColour outlineColour{0, 0, 0, 255};
    bool shadow = false;
    int32_t shadowX = 0, shadowY = 0, shadowBlur = 0;
    GlyphColour shadowColour{0, 0, 0, 160};
    /// True once any effect key was read: the pages are then composed in colour (RGBA), even
    /// when the values given are the defaults, so that asking for colour always gives it.
    bool given = false;

    /// True when the pages are composed from layers rather than drawn as white coverage.
    bool Composed() const { return given; }
};

/// The settings keys of the effects, as matched (upper case, one space inside).
constexpr const char* kEffectKeys[] = {"COLOR",         "BACKGROUND", "OUTLINE",
                                       "OUTLINE COLOR", "SHADOW",     "SHADOW COLOR"};

/// The line of settings.ini each effect key was last given on, 0 when it was not: in the order
/// of kEffectKeys.
struct GlyphEffectLines {
    int32_t lines[6] = {0, 0, 0, 0, 0, 0};
    bool Any() const {
        for (const int32_t line : lines) {
            if (line != 0) return true;
        }
        return false;
    }
};

/// A colour value: "r,g,b" or "r,g,b,a" in decimal 0 to 255 (alpha 255 when left out), or
/// "#rrggbb" / "#rrggbbaa" in hexadecimal; with withAlpha the alpha must be given. Nothing when
/// the value is neither.
std::optional<GlyphColour> ParseGlyphColour(const std::string& value, bool withAlpha);

/// Reads one settings line into the effects when its key is one of kEffectKeys; a value that
/// cannot be used gives one warning naming the file and line, and that effect keeps its
/// default. False when the key is none of them.
bool ReadEffectOption(const Text& key, const std::string& value, const Text& file, int32_t line,
                      GlyphEffects& effects, GlyphEffectLines& lines);

}  // namespace glyphgrid
