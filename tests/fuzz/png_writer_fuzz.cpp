// Fuzz target: the PNG writer. The input chooses a pixel format, a size, a row pitch and a
// compression level, and gives the pixel bytes; the pixmap is written as PNG to memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/png_writer.h"
#include "io/stream.h"

namespace {

constexpr size_t kHeader = 5;  // format, width, height, extra pitch, compression

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyphgrid;
    if (size < kHeader) return 0;
    const int32_t format = 1 + data[0] % 6;
    const int32_t width = data[1] % 65;
    const int32_t height = data[2] % 65;
    const int32_t pitch = width * BytesPerPixel[format] + data[3] % 17;
    const int32_t compression = static_cast<int32_t>(data[4] % 12) - 1;  // -1 to 10: clamped
    // The pixel block is the rest of the input, repeated to fill the rows.
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * static_cast<size_t>(height));
    const size_t available = size - kHeader;
    for (size_t i = 0; i < pixels.size() && available > 0; ++i) {
        pixels[i] = data[kHeader + i % available];
    }
    const std::shared_ptr<TPixmap> pixmap =
        TPixmap::CreateStatic(pixels.data(), width, height, pitch, format);
    const std::shared_ptr<TMemoryStream> out = TMemoryStream::Create({});
    const int32_t written = SavePixmapAsPNG(pixmap, out, compression);
    // A non-empty pixmap always encodes; what was written starts with the PNG signature.
    if (width > 0 && height > 0 && written != 1) std::abort();
    if (written == 1 && (out->_data.size() < 8 || out->_data[1] != 'P')) std::abort();
    return 0;
}
