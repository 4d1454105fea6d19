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

/// Writes a TrueType font at out of `glyphs` square glyphs mapped from U+4E00 on, whose GPOS
/// kern feature covers every glyph: a class pair of all glyphs against all that moves nothing
/// (value 0), and one glyph pair, the first glyph before the second, kerned by -200 units of
/// 1000. False when fontTools could not make it.
inline bool MakeWideKerningFont(const std::string& out, int glyphs) {
    return font_files_detail::RunPython(R"(import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.pens.ttGlyphPen import TTGlyphPen
count = int(sys.argv[2])
names = ['g%d' % i for i in range(count)]
builder = FontBuilder(1000, isTTF=True)
builder.setupGlyphOrder(['.notdef'] + names)
builder.setupCharacterMap({0x4E00 + i: name for i, name in enumerate(names)})
pen = TTGlyphPen(None)
pen.moveTo((100, 0)); pen.lineTo((100, 600)); pen.lineTo((500, 600)); pen.lineTo((500, 0))
pen.closePath()
square = pen.glyph()
builder.setupGlyf({name: square for name in ['.notdef'] + names})
builder.setupHorizontalMetrics({name: (600, 100) for name in ['.notdef'] + names})
builder.setupHorizontalHeader(ascent=800, descent=-200)
builder.setupNameTable({'familyName': 'Glyphgrid Wide Kerning', 'styleName': 'Regular'})
builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
builder.setupPost(keepGlyphNames=False)
every = ' '.join(names)
addOpenTypeFeaturesFromString(builder.font, 'languagesystem DFLT dflt;\n'
    'feature kern { pos g0 g1 -200; pos [%s] [%s] 0; } kern;\n' % (every, every))
builder.save(sys.argv[1])
)",
                                        {out, std::to_string(glyphs)});
}

/// Writes a TrueType font at out of the capitals A to H (plain boxes, 600 units wide of 1000)
/// and a space, whose GPOS kern feature has two pair subtables, each covering one run of
/// consecutive glyphs by a single range (Coverage format 2): glyph pairs where each of A to D
/// kerns before A by -200, and a class pair where E to H kern before E by -150. False when
/// fontTools could not make it, or wrote either coverage in another format.
inline bool MakeRangeKerningFont(const std::string& out) {
    return font_files_detail::RunPython(R"(import struct, sys
from fontTools.fontBuilder import FontBuilder
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
names = ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H']
order = ['.notdef', 'space'] + names
builder = FontBuilder(1000, isTTF=True)
builder.setupGlyphOrder(order)
cmap = {0x20: 'space'}
cmap.update({ord(name): name for name in names})
builder.setupCharacterMap(cmap)
pen = TTGlyphPen(None)
pen.moveTo((100, 0)); pen.lineTo((100, 700)); pen.lineTo((500, 700)); pen.lineTo((500, 0))
pen.closePath()
box = pen.glyph()
glyphs = {name: box for name in order}
glyphs['space'] = TTGlyphPen(None).glyph()
builder.setupGlyf(glyphs)
builder.setupHorizontalMetrics({name: (600, 100) for name in order})
builder.setupHorizontalHeader(ascent=800, descent=-200)
builder.setupNameTable({'familyName': 'Glyphgrid Range Kerning', 'styleName': 'Regular'})
builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
builder.setupPost()
addOpenTypeFeaturesFromString(builder.font, 'languagesystem DFLT dflt;\n'
    'feature kern { enum pos [A B C D] A -200; pos [E F G H] E -150; } kern;\n')
builder.save(sys.argv[1])
# Each subtable's coverage, read from the bytes written: one range, format 2.
gpos = TTFont(sys.argv[1]).reader['GPOS']
u16 = lambda at: struct.unpack('>H', gpos[at:at + 2])[0]
lookups = u16(8)
formats = []
for i in range(u16(lookups)):
    lookup = lookups + u16(lookups + 2 + 2 * i)
    for s in range(u16(lookup + 4)):
        subtable = lookup + u16(lookup + 6 + 2 * s)
        coverage = subtable + u16(subtable + 2)
        formats.append((u16(subtable), u16(coverage), u16(coverage + 2)))
sys.exit(0 if sorted(formats) == [(1, 2, 1), (2, 2, 1)] else 1)
)",
                                        {out});
}

}  // namespace glyphgrid::testing
