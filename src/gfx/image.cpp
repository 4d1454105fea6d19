/*
 * Keeps each frame's pixmap next to a driver frame made from it and the graphics sequence that
 * driver frame was made under. Frame rebuilds the driver frame whenever its stored sequence
 * differs from GraphicsSeq(), so any driver selection or graphics open or close invalidates cached
 * frames lazily. Lock with write and SetPixmap force a rebuild by storing 0, a sequence
 * GraphicsSeq never returns.
 */
#include "gfx/image.h"

#include "gfx/draw_graphics.h"
#include "gfx/graphics.h"

namespace glyphgrid {

namespace {

// The sign test comes before the size_t cast, which would turn -1 into a huge index.
bool InRange(const TImage& image, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < image.pixmaps.size();
}

}  // namespace

std::shared_ptr<TImage> TImage::Create(int32_t width, int32_t height, int32_t count, int32_t flags,
                                       int32_t maskRed, int32_t maskGreen, int32_t maskBlue) {
    auto image = std::make_shared<TImage>();
    image->width = width;
    image->height = height;
    image->flags = flags;
    image->mask_r = maskRed;
    image->mask_g = maskGreen;
    image->mask_b = maskBlue;
    // A zero or negative count gives an image with no frames, for which every index is out of
    // range.
    size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    image->pixmaps.resize(n);
    image->frames.resize(n);
    image->seqs.assign(n, 0);
    return image;
}

std::shared_ptr<TImage> TImage::Load(const std::shared_ptr<TPixmap>& source, int32_t flags,
                                     int32_t maskRed, int32_t maskGreen, int32_t maskBlue) {
    if (!source) return nullptr;
    auto image = Create(source->width, source->height, 1, flags, maskRed, maskGreen, maskBlue);
    image->SetPixmap(0, source);
    return image;
}

std::shared_ptr<TImageFrame> TImage::Frame(int32_t index) {
    if (!InRange(*this, index)) return nullptr;
    auto i = static_cast<size_t>(index);
    int32_t seq = GraphicsSeq();
    if (seqs[i] != seq) {
        auto driver = CurrentDrawDriver();
        // A read-only lock makes an empty RGBA pixmap when none is set and keeps the cached frame.
        auto pixmap = Lock(index, 1, 0);
        frames[i] = driver ? driver->CreateFrameFromPixmap(pixmap, flags) : nullptr;
        // A failed creation stores 0, so the next call tries again instead of caching null under
        // this sequence.
        seqs[i] = frames[i] ? seq : 0;
    }
    return frames[i];
}

std::shared_ptr<TPixmap> TImage::Lock(int32_t index, int32_t /*read*/, int32_t write) {
    if (!InRange(*this, index)) return nullptr;
    auto i = static_cast<size_t>(index);
    if (write) {
        seqs[i] = 0;
        frames[i] = nullptr;
    }
    if (!pixmaps[i]) pixmaps[i] = TPixmap::Create(width, height, FORMAT_RGBA32, 4);
    return pixmaps[i];
}

void TImage::SetPixmap(int32_t index, const std::shared_ptr<TPixmap>& pixmap) {
    if (!InRange(*this, index)) return;
    auto i = static_cast<size_t>(index);
    auto p = pixmap;
    // Only pixmaps without alpha bits are masked, and the masked copy is what the slot keeps; a
    // pixmap with alpha keeps its own transparency.
    if ((flags & ImageMasked) && p && AlphaBitsPerPixel[p->format] == 0) {
        p = MaskPixmapColour(p, mask_r, mask_g, mask_b);
    }
    pixmaps[i] = p;
    seqs[i] = 0;
    frames[i] = nullptr;
}

}  // namespace glyphgrid
