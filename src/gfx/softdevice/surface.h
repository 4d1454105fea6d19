// The software device's surfaces: a block of 32-bit pixels in memory that serves as back
// buffer, off-screen plain surface and texture level, with its lock and device context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/softdevice/device.h"

namespace glyphgrid::softdevice {

class MemorySurface;

/// A block of 32-bit pixels, all set to one value when made. A block of 4 MiB or more, and a
/// back buffer of 2 MiB or more, is mapped on its own, aligned to 2 MiB and offered to the
/// kernel for huge pages: it is written whole at once, and filling it 4 KiB page by page costs
/// a page fault per page, which on a virtual machine made up most of a small sheet's run.
/// Smaller blocks come from the heap, which a run keeps on huge pages. Setting every pixel to one value (when
/// made, or by SetAll) is put off until the pixels are next asked for: a back buffer cleared
/// twice as the graphics open is written once, by its first drawing, and not at all in a run
/// whose worker processes do the drawing. Throws std::bad_alloc.
class PixelBlock {
  public:
    /// With zeroInForks, a mapped block reads as zeros in a forked copy of the process instead
    /// of being shared with this one: a copy that writes it then gets its own huge page at
    /// once rather than copying the shared one 4 KiB at a time. Only for a block whose pixels
    /// are always painted before they are read (a back buffer). A fill still put off when the
    /// copy is made is done by the copy.
    PixelBlock(size_t count, uint32_t fill, bool zeroInForks = false);
    ~PixelBlock();
    PixelBlock(const PixelBlock&) = delete;
    PixelBlock& operator=(const PixelBlock&) = delete;

    uint32_t* data() {
        if (pending_) FillPending();
        return pixels_;
    }
    const uint32_t* data() const {
        if (pending_) FillPending();
        return pixels_;
    }
    /// Every pixel becomes value (by the time the pixels are next asked for).
    void SetAll(uint32_t value) {
        pending_ = true;
        pendingValue_ = value;
    }
    /// Every pixel is about to be written: a fill still pending is dropped unwritten.
    void DropPendingFill() { pending_ = false; }

  private:
    void FillPending() const;

    uint32_t* pixels_ = nullptr;
    size_t count_ = 0;
    void* mapping_ = nullptr;  // the mapping that holds the pixels, or null (operator new)
    size_t mappedBytes_ = 0;
    mutable bool pending_ = false;  // every pixel is still to be set to pendingValue_
    uint32_t pendingValue_ = 0;
};

/// A device context handed out by MemorySurface::GetDC; valid between GetDC and ReleaseDC.
struct HDC__ {
    MemorySurface* surface = nullptr;
    bool active = false;
};

/// Width x height 32-bit pixels (blue in the lowest byte), rows `PitchWords()` words apart.
class MemorySurface final : public IDirect3DSurface9 {
  public:
    /// A surface of the given size filled with `fill`; lockable surfaces allow LockRect and
    /// GetDC (a back buffer without the lockable flag refuses both). zeroInForks as for
    /// PixelBlock. Throws std::bad_alloc.
    MemorySurface(uint32_t width, uint32_t height, D3DFORMAT format, bool lockable, uint32_t fill,
                  bool zeroInForks = false);
    ~MemorySurface() override;
    MemorySurface(const MemorySurface&) = delete;
    MemorySurface& operator=(const MemorySurface&) = delete;

    uint32_t Width() const override { return width_; }
    uint32_t Height() const override { return height_; }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;

    /// The pixel format the surface was made with.
    D3DFORMAT Format() const { return format_; }
    /// The first pixel of the top row.
    uint32_t* Bits() { return pixels_.data(); }
    const uint32_t* Bits() const { return pixels_.data(); }
    /// The distance between rows in 32-bit words.
    int32_t PitchWords() const { return static_cast<int32_t>(width_); }
    /// Every pixel becomes value, written when the pixels are next asked for, or at once while
    /// a lock or device context is out: its holder may write through the address it has, and
    /// those writes come after this.
    void SetAll(uint32_t value) {
        pixels_.SetAll(value);
        if (locked_ || dc_.active) (void)pixels_.data();
    }
    /// Every pixel is about to be written (a block copy over all of it): a fill still pending
    /// is dropped unwritten.
    void DropPendingFill() { pixels_.DropPendingFill(); }

  private:
    uint32_t width_;
    uint32_t height_;
    D3DFORMAT format_;
    bool lockable_;
    bool locked_ = false;
    HDC__ dc_;
    PixelBlock pixels_;
};

}  // namespace glyphgrid::softdevice
