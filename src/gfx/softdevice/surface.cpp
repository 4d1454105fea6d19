#include "gfx/softdevice/surface.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace glyphgrid::softdevice {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Below this a block that no forked copy needs zeroed comes from the heap: a run keeps its heap
// on huge pages and keeps what a sheet frees for the next (src/app/heap_pages.h), so a surface
// made and dropped for every grab finds its memory there, already in place. A mapping of its
// own would be faulted in, zeroed and given back again by every grab. Blocks of this size and
// more would be mapped by malloc itself, in small pages: they keep a mapping of their own.
constexpr size_t kLargestHeapBlock = (size_t{4} << 20) - 4096;

}  // namespace

PixelBlock::PixelBlock(size_t count, uint32_t fill, bool zeroInForks) : count_(count) {
    const size_t bytes = count * sizeof(uint32_t);
    if (bytes < kHugePage || (!zeroInForks && bytes < kLargestHeapBlock)) {
        pixels_ = new uint32_t[count];
    } else {
        // One huge page more than needed, so that the block can start on a huge page; the
        // slack before and after is given back. Without room for it, the exact size will do.
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* mapped = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            const auto start = reinterpret_cast<uintptr_t>(mapped);
            const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
            if (aligned > start) munmap(mapped, aligned - start);
            const size_t tail = start + rounded + kHugePage - (aligned + rounded);
            if (tail > 0) munmap(reinterpret_cast<void*>(aligned + rounded), tail);
            mapping_ = reinterpret_cast<void*>(aligned);
            mappedBytes_ = rounded;
        } else {
            mapped =
                mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED) throw std::bad_alloc();
            mapping_ = mapped;
            mappedBytes_ = bytes;
        }
        // Only advice: where huge pages are off or used up, the block is in ordinary pages.
        madvise(mapping_, mappedBytes_, MADV_HUGEPAGE);
        if (zeroInForks) madvise(mapping_, mappedBytes_, MADV_WIPEONFORK);
        pixels_ = static_cast<uint32_t*>(mapping_);
        // A fresh mapping reads as zeros already.
        if (fill == 0) return;
    }
    SetAll(fill);
}

void PixelBlock::FillPending() const {
    std::fill_n(pixels_, count_, pendingValue_);
    pending_ = false;
}

PixelBlock::~PixelBlock() {
    if (mapping_) {
        munmap(mapping_, mappedBytes_);
    } else {
        delete[] pixels_;
    }
}

MemorySurface::MemorySurface(uint32_t width, uint32_t height, D3DFORMAT format, bool lockable,
                             uint32_t fill, bool zeroInForks)
    : width_(width),
      height_(height),
      format_(format),
      lockable_(lockable),
      pixels_(static_cast<size_t>(width) * height, fill, zeroInForks) {
    dc_.surface = this;
}

MemorySurface::~MemorySurface() {
    // A context still out refers to this object; make BitBlt refuse it rather than copy from
    // freed memory should the caller hold on to the handle.
    dc_.active = false;
    dc_.surface = nullptr;
}

HRESULT MemorySurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t /*flags*/) {
    if (locked == nullptr || !lockable_ || locked_ || dc_.active) return D3DERR_INVALIDCALL;
    size_t offset = 0;
    if (rect != nullptr) {
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || static_cast<uint32_t>(rect->right) > width_ ||
            static_cast<uint32_t>(rect->bottom) > height_) {
            return D3DERR_INVALIDCALL;
        }
        offset = static_cast<size_t>(rect->top) * width_ + static_cast<size_t>(rect->left);
    }
    locked->Pitch = PitchWords() * 4;
    locked->pBits = pixels_.data() + offset;
    locked_ = true;
    return D3D_OK;
}

HRESULT MemorySurface::UnlockRect() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

HRESULT MemorySurface::GetDC(HDC* dc) {
    if (dc == nullptr || !lockable_ || locked_ || dc_.active) return D3DERR_INVALIDCALL;
    dc_.active = true;
    *dc = &dc_;
    return D3D_OK;
}

HRESULT MemorySurface::ReleaseDC(HDC dc) {
    if (dc != &dc_ || !dc_.active) return D3DERR_INVALIDCALL;
    dc_.active = false;
    return D3D_OK;
}

bool BitBlt(HDC dst, int32_t dx, int32_t dy, int32_t width, int32_t height, HDC src, int32_t sx,
            int32_t sy) {
    if (dst == nullptr || src == nullptr || !dst->active || !src->active ||
        dst->surface == nullptr || src->surface == nullptr) {
        return false;
    }
    MemorySurface& to = *dst->surface;
    const MemorySurface& from = *src->surface;
    if (width <= 0 || height <= 0) return true;

    // Work in 64 bits so that positions near the int32 limits cannot overflow; the copied
    // block is the requested one cut down to what lies inside both surfaces, with source and
    // destination moving together.
    int64_t x0 = 0, y0 = 0, x1 = width, y1 = height;
    x0 = std::max({x0, -static_cast<int64_t>(dx), -static_cast<int64_t>(sx)});
    y0 = std::max({y0, -static_cast<int64_t>(dy), -static_cast<int64_t>(sy)});
    x1 = std::min(
        {x1, static_cast<int64_t>(to.Width()) - dx, static_cast<int64_t>(from.Width()) - sx});
    y1 = std::min(
        {y1, static_cast<int64_t>(to.Height()) - dy, static_cast<int64_t>(from.Height()) - sy});
    if (x0 >= x1 || y0 >= y1) return true;

    // A copy over all of the destination makes a fill still pending on it (a new surface's)
    // needless.
    if (&to != &from && dx + x0 == 0 && dy + y0 == 0 && x1 - x0 == to.Width() &&
        y1 - y0 == to.Height()) {
        to.DropPendingFill();
    }
    const size_t words = static_cast<size_t>(x1 - x0);
    const uint32_t* fromBits = from.Bits();
    uint32_t* toBits = to.Bits();
    for (int64_t r = y0; r < y1; ++r) {
        const uint32_t* in = fromBits + (sy + r) * from.PitchWords() + (sx + x0);
        uint32_t* out = toBits + (dy + r) * to.PitchWords() + (dx + x0);
        std::memmove(out, in, words * sizeof(uint32_t));
    }
    return true;
}

}  // namespace glyphgrid::softdevice
