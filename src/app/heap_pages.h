// The heap on huge pages. A fresh 4 KiB page costs a fault the first time it is touched, and
// on virtual machines a fault is dear; a short run touches hundreds of them for its font,
// glyphs, images and compressor. Growing the heap once, by a pad advised for transparent huge
// pages, lets the kernel hand it out 2 MiB at a time.
#pragma once

#include <cstdlib>
#include <memory>

namespace glyphgrid {

/// Grows the heap by a pad advised for huge pages and keeps blocks of up to a few MiB on it,
/// for as long as it lives; made once, before the run allocates anything of size. Only
/// advice: where huge pages are off, or the allocator does not take its memory from the
/// program break (a sanitizer's), nothing changes but the allocator's thresholds.
class HugePageHeap {
  public:
    HugePageHeap();
    ~HugePageHeap();
    HugePageHeap(const HugePageHeap&) = delete;
    HugePageHeap& operator=(const HugePageHeap&) = delete;

  private:
    // The blocks that hold the heap's small pages below its first huge page, so that no later
    // block lands there: the one the heap grew for, and the one from there up to the huge
    // page. Their pages are never touched.
    void* grow_ = nullptr;
    void* below_ = nullptr;
};

/// Gives a block back with free().
struct FreeHeapBlock {
    void operator()(void* block) const { std::free(block); }
};
using HeapBlock = std::unique_ptr<void, FreeHeapBlock>;

/// For a fork: a block from the heap's top up to its next huge page, held across the fork. A
/// forked copy's new blocks then start on a huge page of its own; on the page this process has
/// touched, which the two share, every 4 KiB the copy writes would be a fault and a copy. Null
/// when the heap's top does not end the program break (a sanitizer's allocator), the next huge
/// page lies beyond the break, or a free block elsewhere would have been given instead.
HeapBlock ReserveToNextHugePage();

}  // namespace glyphgrid
