#include "app/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace glyphgrid {

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// Enough for a small sheet's font, glyphs, images and compressor state.
constexpr size_t kPad = size_t{16} << 20;
// Blocks up to this size come from the heap (font files, page images, the compressor's
// window) rather than from mappings of their own, which would be faulted in page by page.
// Larger blocks are mapped on their own as before. The software device's pixel blocks
// (src/gfx/softdevice/surface.cpp, kLargestHeapBlock) map blocks of this size and more
// themselves, with huge-page advice: the two must change together.
constexpr size_t kMappedFrom = size_t{4} << 20;
// The allocator's bookkeeping beside a block, with room to spare.
constexpr size_t kHeader = 64;

}  // namespace

HugePageHeap::HugePageHeap() {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedFrom));
    // Memory freed by one sheet stays for the next instead of being given back and faulted
    // in again.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kPad));
    mallopt(M_TOP_PAD, static_cast<int>(kPad));
    // A block larger than all the heap's free memory cannot come from a free chunk or from
    // what is left on top: the heap grows for it, by the pad at once.
    const size_t growSize = mallinfo2().fordblks + kHeader;
    if (growSize >= kMappedFrom) return;
    grow_ = std::malloc(growSize);
    if (grow_ == nullptr) return;
    const uintptr_t top = reinterpret_cast<uintptr_t>(grow_) + growSize;
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    // Only when the block came from the program break, just grown by the pad.
    if (top < end && end - top <= kPad + kHugePage) {
        const uintptr_t low = (top + kHugePage - 1) / kHugePage * kHugePage;
        const uintptr_t high = end / kHugePage * kHugePage;
        if (high > low && madvise(reinterpret_cast<void*>(low), high - low, MADV_HUGEPAGE) == 0) {
            // The heap's top starts in small pages below the first huge page. A block that
            // reaches up to that page makes the next block start on it, and the first write
            // there, the allocator's own header, comes after the advice, so the kernel gives
            // the huge page whole.
            if (low - top > 4 * kHeader) below_ = std::malloc(low - top - 2 * kHeader);
            return;
        }
    }
    std::free(grow_);
    grow_ = nullptr;
}

HugePageHeap::~HugePageHeap() {
    std::free(below_);
    std::free(grow_);
}

HeapBlock ReserveToNextHugePage() {
    const size_t topSize = mallinfo2().keepcost;
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (topSize == 0 || topSize >= end) return nullptr;
    const uintptr_t top = end - topSize;
    const uintptr_t next = (top + 2 * kHeader + kHugePage - 1) / kHugePage * kHugePage;
    if (next >= end) return nullptr;
    HeapBlock block(std::malloc(next - top - 2 * kHeader));
    if (block == nullptr) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(block.get());
    if (start < top || start - top > 2 * kHeader) return nullptr;
    return block;
}

}  // namespace glyphgrid
