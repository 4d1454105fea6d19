// Font files the tests make from Debian's fonts with fontTools (Debian's python3-fonttools, run
// by /usr/bin/python3): a TrueType collection of several fonts, and a CFF-flavoured OpenType
// font, neither of which Debian's font packages ship in a small size.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

namespace glyphgrid::testing {

namespace font_files_detail {

inline bool RunPython(const std::string& script, const std::vector<std::string>& args) {
    TempFolder folder;
    WriteFile(folder / "make.py", script);
    std::string command = "/usr/bin/python3 '" + (folder / "make.py") + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace font_files_detail

/// Writes a ".ttc" collection at out whose faces are the given font files, in order; false
/// when fontTools could not make it.
inline bool MakeFontCollection(const std::string& out, const std::vector<std::string>& fonts) {
    std::vector<std::string> args = {out};
    args.insert(args.end(), fonts.begin(), fonts.end());
    return font_files_detail::RunPython(R"(import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection
collection = TTCollection()
collection.fonts = [TTFont(path) for path in sys.argv[2:]]
collection.save(sys.argv[1])
)",
                                        args);
}

/// Writes an OpenType font with CFF outlines at out: the printable ASCII glyphs of a TrueType
/// font, their quadratic outlines drawn as cubic ones, with its metrics and character map;
/// false when fontTools could not make it.
inline bool MakeCffFont(const std::string& out, const std::string& ttf) {
    return font_files_detail::RunPython(R"(import sys
from fontTools.ttLib import TTFont
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
source = TTFont(sys.argv[2])
glyphs = source.getGlyphSet()
cmap = {c: g for c, g in source.getBestCmap().items() if 32 <= c < 127}
order = ['.notdef'] + sorted(set(cmap.values()))
advances = {name: source['hmtx'][name][0] for name in order}
charStrings = {}
for name in order:
    pen = T2CharStringPen(advances[name], glyphs)
    glyphs[name].draw(pen)
    charStrings[name] = pen.getCharString()
builder = FontBuilder(source['head'].unitsPerEm, isTTF=False)
builder.setupGlyphOrder(order)
builder.setupCharacterMap(cmap)
builder.setupCFF('GlyphgridTestCff', {'FullName': 'Glyphgrid Test Cff'}, charStrings, {})
metrics = {}
for name in order:
    xMin = charStrings[name].calcBounds(None)
    metrics[name] = (advances[name], xMin[0] if xMin else 0)
builder.setupHorizontalMetrics(metrics)
hhea = source['hhea']
builder.setupHorizontalHeader(ascent=hhea.ascent, descent=hhea.descent)
builder.setupNameTable({'familyName': 'Glyphgrid Test Cff', 'styleName': 'Regular'})
os2 = source['OS/2']
builder.setupOS2(sTypoAscender=os2.sTypoAscender, sTypoDescender=os2.sTypoDescender,
                 usWinAscent=os2.usWinAscent, usWinDescent=os2.usWinDescent)
builder.setupPost()
builder.save(sys.argv[1])
)",
                                        {out, ttf});
}

/// Writes at out a copy of a TrueType font with COLR (version 0) and CPAL tables: each named
/// glyph is drawn as one layer, its own outline, in the given palette colour (r, g, b, a bytes
/// as hex "rrggbbaa"); false when fontTools could not make it.
inline bool MakeColrFont(const std::string& out, const std::string& ttf,
                         const std::vector<std::pair<std::string, std::string>>& glyphColours) {
    std::vector<std::string> args = {out, ttf};
    for (const auto& [glyph, colour] : glyphColours) {
        args.push_back(glyph);
        args.push_back(colour);
    }
    return font_files_detail::RunPython(R"(import sys
from fontTools.ttLib import TTFont
from fontTools.colorLib.builder import buildCOLR, buildCPAL
out, ttf, pairs = sys.argv[1], sys.argv[2], sys.argv[3:]
font = TTFont(ttf)
layers, palette = {}, []
for i in range(0, len(pairs), 2):
    glyph, hex_colour = pairs[i], pairs[i + 1]
    layers[glyph] = [(glyph, len(palette))]
    palette.append(tuple(int(hex_colour[k:k + 2], 16) / 255 for k in range(0, 8, 2)))
font["COLR"] = buildCOLR(layers, version=0)
font["CPAL"] = buildCPAL([palette])
font.save(out)
)",
                                         args);
}

}  // namespace glyphgrid::testing
