// The preview image of a sheet: text drawn from the sheet's page images and its descriptor the
// way an engine draws it, dark glyphs on light paper, so that a person can look at the font.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/bmfont.h"
#include "image/pixmap.h"

namespace glyphgrid {

/// Blank pixels between the text and every edge of the preview.
constexpr int32_t kPreviewMargin = 8;
/// The most pixels of height a preview's lines take: lines beyond are left out, so that a long
/// text cannot grow the image without bound.
constexpr int32_t kPreviewMaxHeight = 4096;
/// The width a preview's lines wrap to when the caller gives none.
constexpr int32_t kPreviewWidth = 1024;
/// Grey levels of the preview: the paper, the glyphs, and the baseline drawn under each line.
constexpr int32_t kPreviewPaper = 248;
constexpr int32_t kPreviewInk = 24;
constexpr int32_t kPreviewBaseline = 208;

/// Draws text as an engine would from a sheet's pages and its descriptor, into a new opaque
/// FORMAT_RGB24 pixmap.
///
/// pageCoverage[k] is page k of the descriptor as coverage: FORMAT_ALPHA8 or FORMAT_GREY8 (the
/// byte is the coverage), or FORMAT_BGRA32 / FORMAT_RGBA32 such as the white page (the alpha
/// byte is). A page that is missing, null or in another format draws nothing. When
/// font.distanceRange > 0 the pages hold distance fields (128 on the outline, more inside),
/// turned into coverage across about one pixel around the outline. When font.colourPages is set
/// the pages are FORMAT_RGBA32 (or BGRA32) colours in straight alpha, laid "over" the paper as
/// they are: the glyphs show their own colours, not the dark ink.
///
/// Each line starts its pen at (margin, margin + line * lineHeight); a character's box is taken
/// from its page at (x, y, width, height) and blended "over" at pen + (xoffset, yoffset), then
/// the pen moves by xadvance plus the kerning of this character and the next one. A character
/// without a record is skipped, "\n" starts a new line, and lines wrap at spaces (anywhere
/// when a word alone is too wide) so that none is wider than maxWidth minus the margins; a
/// single glyph wider than that stands alone on its line and widens the image.
///
/// An empty text draws a sample: a pangram when the font has all of its characters, then every
/// described character in id order, wrapped between characters. maxWidth <= 0 means
/// kPreviewWidth or the page width when that is larger. The image is as wide as its widest
/// line and as high as its lines; std::bad_alloc when that cannot be held. Only the lines
/// that fit kPreviewMaxHeight (with the margins) are drawn, the first one always; the number
/// of lines left out goes to linesLeftOut when given.
std::shared_ptr<TPixmap> ComposePreview(const BmfontDescriptor& font,
                                        const std::vector<std::shared_ptr<TPixmap>>& pageCoverage,
                                        const std::u32string& text, int32_t maxWidth,
                                        size_t* linesLeftOut = nullptr);

}  // namespace glyphgrid
