// A small descriptor the descriptor tests write in every form.
#pragma once

#include "export/bmfont.h"

namespace glyphgrid::testing {

/// One font of two characters on one page, with one kerning pair.
inline BmfontDescriptor SampleFont() {
    BmfontDescriptor font;
    font.face = "Sample Sans";
    font.size = 16;
    font.bold = true;
    font.smooth = true;
    font.lineHeight = 19;
    font.base = 15;
    font.scaleW = 1024;
    font.scaleH = 512;
    font.pageFiles = {"Sample_White.png"};
    font.chars = {{32, 0, 0, 0, 0, 0, 0, 5}, {65, 17, 2, 10, 12, 1, 2, 11}};
    font.kernings = {{65, 86, -1}};
    return font;
}

}  // namespace glyphgrid::testing
