// PNG encoding of pixmaps through libpng.
#pragma once

#include <cstdint>
#include <memory>

#include "image/pixmap.h"
#include "text/text.h"

namespace glyphgrid {

class TStream;

/// Writes a pixmap as an 8-bit PNG file at url with zlib level compression (clamped to 0..9);
/// 1 when the file was written and closed, 0 when the url cannot be opened or libpng reports
/// an error. A path is replaced only once the whole file is written; a failed write raises
/// TStreamWriteException.
int32_t SavePixmapAsPNG(const std::shared_ptr<TPixmap>& pixmap, const Text& url,
                        int32_t compression);
/// Writes a pixmap as PNG into an open stream, which stays open; results as above.
int32_t SavePixmapAsPNG(const std::shared_ptr<TPixmap>& pixmap,
                        const std::shared_ptr<TStream>& stream, int32_t compression);

}  // namespace glyphgrid
