/*
 * Loads and describes the font a sheet is drawn from. It turns the options into font style flags
 * and makes the loaded font the current font. If a font with only stored bitmaps is asked for a
 * multi-channel field, it is loaded again as a single-channel SDF. It then picks the characters
 * from the code page or the asked-for list, and fills a BMFont descriptor with metrics and
 * kerning. LoadSheetFont sets the current font and the later functions read it, so a load has to
 * come first.
 */
#include "sheet/sheet_font.h"

#include <cstdio>
#include <map>

#include "font/freetype_font.h"
#include "font/image_font.h"
#include "io/filesystem.h"
#include "report/run_problems.h"
#include "report/sheet_progress.h"
#include "sheet/font_chain.h"
#include "text/escape.h"

namespace glyphgrid {

int32_t SheetFontStyle(const SheetOptions& options) {
    int32_t hinting = 0;
    // Default adds no hinting flag; each of the other kinds adds exactly one.
    switch (options.hinting) {
        case HintingKind::Default:
            break;
        case HintingKind::None:
            hinting = FontStyleHintNone;
            break;
        case HintingKind::Light:
            hinting = FontStyleHintLight;
            break;
        case HintingKind::Full:
            hinting = FontStyleHintFull;
            break;
        case HintingKind::Auto:
            hinting = FontStyleHintAuto;
            break;
    }
    // Smooth is always set. Mono, the distance-field bit (whenever DistanceField() is true) and
    // the Msdf or Mtsdf bit are added to it, together with the hinting flag.
    return FontStyleSmooth | (options.render == RenderMode::Mono ? FontStyleMono : 0) |
           (options.DistanceField() ? FontStyleSdf : 0) |
           (options.render == RenderMode::Msdf ? FontStyleMsdf : 0) |
           (options.render == RenderMode::Mtsdf ? FontStyleMtsdf : 0) | hinting;
}

int32_t DrawnCoverage(const SheetOptions& options) {
    // This is the least coverage value that counts as drawn: any non-zero value for smooth and
    // distance-field sheets, and 128 or more for the other modes.
    return options.render == RenderMode::Smooth || options.DistanceField() ? 1 : 128;
}

bool LoadSheetFont(const Text& fontPath, int32_t face, int32_t size, const SheetOptions& options) {
    std::shared_ptr<TImageFont> font =
        TImageFont::Load(fontPath, size, SheetFontStyle(options), options.sdf_spread, face);
    // Engine mode's pages are not drawn with the built-in font in the font's place.
    const bool skip = options.engine_mode && options.EngineLayout();
    if (!font) {
        ReportRunProblem(fontPath,
                         (face > 0 ? "face " + std::to_string(face) + " " : "") +
                             "cannot be loaded as a font at size " + std::to_string(size) +
                             (skip ? "; no sheet written" : "; drawn with the built-in font"));
        // Without skip the run goes on: the null font is still passed to SetCurrentFont, and the
        // report above says the sheet is drawn with the built-in font.
        if (skip) return false;
    }
    SetCurrentFont(font);
    return font != nullptr;
}

std::optional<SheetOptions> LoadEngineSheetFont(const Text& fontPath, int32_t face, int32_t size,
                                                const SheetOptions& options) {
    // In engine mode a failed load yields no options at all. Outside engine mode the steps below
    // still run on whatever font is now current.
    if (!LoadSheetFont(fontPath, face, size, options) && options.engine_mode) return std::nullopt;
    if (!options.MultiChannelField()) return options;
    const auto* source = dynamic_cast<TFreeTypeFont*>(GetCurrentFont()->_src_font.get());
    // The mode is switched only for a FreeType font that is not scalable. The built-in font and
    // scalable fonts keep the mode they were asked for.
    if (!source || source->Scalable()) return options;
    // A multi-channel field is measured from outlines; stored bitmaps have none, while
    // FreeType's bitmap field still gives them a single-channel one.
    ReportRunNotice(fontPath, std::string("has no outlines (only stored bitmaps) for RENDER=") +
                                  RenderModeName(options.render) + "; its sheet at size " +
                                  std::to_string(size) + " is drawn with RENDER=SDF");
    // RENDER=SDF is set on a copy, not on the caller's options, and the font is loaded again so
    // that its style flags match SDF.
    SheetOptions single = options;
    single.render = RenderMode::Sdf;
    if (!LoadSheetFont(fontPath, face, size, single) && single.engine_mode) return std::nullopt;
    return single;
}

std::vector<SheetCharacter> CodePageCharacters(const SheetOptions& options, SheetFontChain* chain) {
    const std::shared_ptr<TImageFont> font = GetCurrentFont();
    std::vector<SheetCharacter> characters;
    characters.reserve(kSheetCodeCount);
    // This gives one entry per code from 32 to 255, in order and 224 in all, so entry i belongs to
    // code i + 32. A code mapped to no character keeps its place with glyph -1.
    for (int32_t code = 32; code <= 255; ++code) {
        const int32_t character = options.Character(code);
        if (character == kNoCharacter) {
            characters.push_back({character, -1});
        } else if (chain) {
            characters.push_back(chain->Find(character));
        } else {
            characters.push_back({character, font->CharToGlyph(character)});
        }
    }
    return characters;
}

std::vector<SheetCharacter> AskedCharacters(const Text& fontPath, int32_t size,
                                            const SheetOptions& options, SheetFontChain* chain) {
    const std::shared_ptr<TImageFont> font = GetCurrentFont();
    std::vector<SheetCharacter> characters;
    std::vector<int32_t> lacking;
    characters.reserve(options.chars.size());
    for (const char32_t c : options.chars) {
        const auto character = static_cast<int32_t>(c);
        const SheetCharacter found = chain
                                         ? chain->Find(character)
                                         : SheetCharacter{character, font->CharToGlyph(character)};
        // Unlike in the code page, a character that no font has is left out here instead of kept
        // with glyph -1. All such characters are then reported together in one message.
        if (found.glyph < 0) {
            lacking.push_back(character);
        } else {
            characters.push_back(found);
        }
    }
    if (!lacking.empty()) {
        // The message mentions fallback fonts only when a chain exists and holds at least one.
        const bool fallbacks = chain && chain->HasFallbacks();
        ReportRunShortfall(fontPath,
                           "lacks " + std::to_string(lacking.size()) + " of the " +
                               std::to_string(options.chars.size()) +
                               " asked-for characters at size " + std::to_string(size) +
                               (fallbacks ? ", and so do its fallback fonts" : "") +
                               "; they are not drawn: " + CharacterList(lacking),
                           options.strict);
    }
    return characters;
}

void DescribeFont(const Text& fontPath, int32_t size, const SheetOptions& options,
                  const std::vector<int32_t>& glyphs, BmfontDescriptor& d) {
    const std::shared_ptr<TImageFont> font = GetCurrentFont();
    d.size = size;
    d.smooth = options.render == RenderMode::Smooth || options.DistanceField();
    d.lineHeight = font->Height();
    // For a font without a FreeType source, the baseline is the bottom of the line, so base equals
    // lineHeight. A FreeType font replaces base with its ascent below.
    d.base = font->Height();
    auto* source = dynamic_cast<TFreeTypeFont*>(font->_src_font.get());
    // The face name, the style and the kerning are known only from a FreeType source. Any other
    // font's descriptor keeps just its size and line metrics.
    if (!source) return;
    d.face = source->FamilyName();
    d.bold = source->Bold();
    d.italic = source->Italic();
    d.base = source->Ascend();
    DescribeKerning(fontPath, *source, glyphs, d, options.strict);
}

void DescribeKerning(const Text& fontPath, const TFreeTypeFont& source,
                     const std::vector<int32_t>& glyphs, BmfontDescriptor& d, bool strict) {
    // Two characters may share a glyph: the glyphs are kerned once each, in the order of their
    // first char record, and every character of a glyph gets its pairs.
    std::map<int32_t, std::vector<int32_t>> charactersOf;
    std::vector<int32_t> distinct;
    // glyphs[i] must be the glyph of d.chars[i], and negative entries are skipped. For glyphs {5,
    // 7, 5} with ids {65, 66, 67}, distinct becomes {5, 7} and charactersOf[5] becomes {65, 67}.
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (glyphs[i] < 0) continue;
        std::vector<int32_t>& characters = charactersOf[glyphs[i]];
        if (characters.empty()) distinct.push_back(glyphs[i]);
        characters.push_back(d.chars[i].id);
    }
    // The live line moves on while the pairs are shaped, which takes a while for fonts of
    // thousands of glyphs.
    SheetProgress* const progress = SheetProgress::Current();
    // The callback reports how far the shaping has got, and does nothing when there is no live
    // line.
    const KerningProgress kerned = [progress](size_t done, size_t total) {
        if (progress) {
            progress->Counted(static_cast<int32_t>(done), static_cast<int32_t>(total),
                              SheetProgress::Stage::Kerning);
        }
    };
    for (const KerningPair& pair : source.KerningPairs(distinct, kerned)) {
        // Each glyph pair yields one kerning for every pair of their characters. With the map
        // above, the glyph pair (5, 7) gives the character pairs (65, 66) and (67, 66).
        for (const int32_t first : charactersOf[pair.left]) {
            for (const int32_t second : charactersOf[pair.right]) {
                d.kernings.push_back({first, second, pair.amount});
            }
        }
    }
    // Any pairs added before the problem stay in d.kernings. strict is passed on to decide how
    // hard the shortfall is reported.
    if (const std::string problem = source.KerningProblem(); !problem.empty()) {
        ReportRunShortfall(fontPath,
                           "the descriptor at size " + std::to_string(d.size) +
                               " is written without kerning pairs: " + EscapeControls(problem),
                           strict);
    }
}

// The descriptor is checked for the chosen form before it is formatted: page names are checked
// first for every form, then the binary form's own limits. If either check fails, the problem is
// reported and nullopt is returned.
std::optional<std::string> DescriptorFileBytes(const BmfontDescriptor& descriptor,
                                               BmfontFormat format, const Text& path) {
    // A descriptor that names its pages wrongly would send an engine to no file or another one.
    if (const std::string problem = BmfontPageNameProblem(descriptor, format); !problem.empty()) {
        const char* form = format == BmfontFormat::Xml    ? "XML"
                           : format == BmfontFormat::Json ? "JSON"
                                                          : "text";
        ReportRunProblem(path, std::string("cannot be written in the ") + form + " form: " +
                                   EscapeControls(problem) + " (the binary form carries any name)");
        return std::nullopt;
    }
    if (format == BmfontFormat::Binary) {
        const std::string problem = BmfontBinaryProblem(descriptor);
        if (!problem.empty()) {
            ReportRunProblem(path,
                             "cannot be written in the binary form: " + EscapeControls(problem) +
                                 " (TEXT, XML or JSON can hold it)");
            return std::nullopt;
        }
    }
    return FormatBmfont(descriptor, format);
}

std::string CharacterName(int32_t character) {
    std::u16string units;
    // Characters above U+FFFF become a UTF-16 surrogate pair. For U+1F600, v = 0xF600, so the high
    // unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
    if (character >= 0x10000) {
        const int32_t v = character - 0x10000;
        units += static_cast<char16_t>(0xD800 + (v >> 10));
        units += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
        units += static_cast<char16_t>(character);
    }
    // The UTF-16 text goes through the system path conversion and its control characters are
    // escaped, so the name prints in a report.
    return EscapeControls(TextToSystemPath(Text(std::move(units))));
}

// Lists at most `most` characters, separated by commas. Each one is written as its U+ code
// followed by a space and its name, and " …" is added when more characters were given than listed.
std::string CharacterList(const std::vector<int32_t>& characters, size_t most) {
    std::string list;
    for (size_t i = 0; i < characters.size() && i < most; ++i) {
        char code[16];
        // %04X pads the code to at least four hex digits; larger code points print in full, as in
        // U+1F600.
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(characters[i]));
        if (!list.empty()) list += ", ";
        list += code;
        list += ' ';
        list += CharacterName(characters[i]);
    }
    if (characters.size() > most) list += " …";
    return list;
}

}  // namespace glyphgrid
