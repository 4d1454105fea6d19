// PNG encoding of pixmaps through libpng.
#pragma once

#include <cstdint>
#include <functional>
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
/// Writes a pixmap as PNG into an open stream, which stays open; results as above. filters
/// restricts the row filters libpng may choose from (libpng's PNG_FILTER_ mask, such as
/// PNG_FILTER_UP); -1 leaves libpng its own choice among all of them.
int32_t SavePixmapAsPNG(const std::shared_ptr<TPixmap>& pixmap,
                        const std::shared_ptr<TStream>& stream, int32_t compression,
                        int32_t filters = -1);

/// Writes width x height grey-and-alpha pixels (two bytes each, grey first, rows one after
/// another) as an 8-bit grey-alpha PNG into an open stream, which stays open; filters as for
/// SavePixmapAsPNG, compressed with zlib's run-length strategy. 1 when written, 0 after a libpng
/// error; a failed write raises TStreamWriteException.
int32_t SaveGreyAlphaAsPNG(const uint8_t* pixels, int32_t width, int32_t height,
                           const std::shared_ptr<TStream>& stream, int32_t compression,
                           int32_t filters);

/// The image a row-by-row encode writes: its size, the kind of pixel and how it is compressed.
struct PngRowsFormat {
    int32_t width = 0;
    int32_t height = 0;
    /// Two bytes a pixel (grey, alpha) when set; four (red, green, blue, alpha) otherwise.
    bool greyAlpha = false;
    int32_t compression = 5;  ///< zlib's level, clamped to 0..9
    int32_t filters = -1;     ///< as for SavePixmapAsPNG
    bool runLength = false;   ///< zlib's run-length strategy instead of its default one
};

/// Fills row y of a row-by-row encode: width pixels of the format's bytes.
using PngRowFill = std::function<void(int32_t y, uint8_t* row)>;

/// Writes an 8-bit PNG into an open stream, which stays open, asking fill for each row in turn
/// (0 to height - 1) as libpng takes it, so that no more than one row of the image is ever
/// held: a large image can be encoded straight from pixels of another layout. The file is the
/// one SavePixmapAsPNG or SaveGreyAlphaAsPNG writes for the same pixels. Results as for those.
int32_t SavePngRows(const PngRowsFormat& format, const PngRowFill& fill,
                    const std::shared_ptr<TStream>& stream);

}  // namespace glyphgrid
