// The heap on huge pages: blocks of up to a few MiB made after it come from the program break,
// in memory advised for huge pages, and not from the small pages below the first huge page.
#include "app/heap_pages.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace glyphgrid {
namespace {

struct Mapping {
    bool found = false;
    uintptr_t start = 0;
    std::string name;   // "[heap]" for the program break's memory
    std::string flags;  // the VmFlags line; "hg" is the huge-page advice
};

// The mapping of this process that holds address, as /proc/self/smaps describes it.
Mapping MappingHolding(const void* address) {
    const auto a = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    Mapping current;
    std::string line;
    while (std::getline(smaps, line)) {
        uintptr_t low = 0;
        uintptr_t high = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> low >> dash >> high && dash == '-') {
            if (current.found) return current;
            current = Mapping{};
            if (a >= low && a < high) {
                current.found = true;
                current.start = low;
                std::string permissions, offset, device, inode;
                head >> permissions >> offset >> device >> inode;
                std::getline(head >> std::ws, current.name);
            }
        } else if (current.found && line.rfind("VmFlags:", 0) == 0) {
            current.flags = line;
        }
    }
    return current;
}

TEST(HugePageHeap, BlocksOfAFewMiBComeFromTheHeapOnHugePageAdvice) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not take memory from the program break";
#else
    // Memory the test framework has freed may serve a block before the heap grows: the first
    // block is larger than all of it (about a font file's size), the second a page image's
    // size, below the size from which blocks get mappings of their own.
    const size_t freed = mallinfo2().fordblks;
    const HugePageHeap heap;
    for (const size_t size : {std::max(freed + (size_t{64} << 10), size_t{700} << 10),
                              size_t{3} << 20}) {
        const std::unique_ptr<void, decltype(&std::free)> block(std::malloc(size), &std::free);
        ASSERT_NE(block, nullptr);
        // The block's pages from its second on: its first bytes may share the last small
        // page with the allocator's header.
        const Mapping mapping = MappingHolding(static_cast<char*>(block.get()) + 4096);
        ASSERT_TRUE(mapping.found);
        EXPECT_EQ(mapping.name, "[heap]") << size << " bytes";
        EXPECT_NE(mapping.flags.find(" hg"), std::string::npos) << size << " bytes: " << mapping.flags;
        // The advice starts on a huge page, and the block's last byte is under it too.
        EXPECT_EQ(mapping.start % (uintptr_t{2} << 20), 0u);
        EXPECT_EQ(MappingHolding(static_cast<char*>(block.get()) + size - 1).start, mapping.start);
    }
#endif
}

TEST(HugePageHeap, AReservationUpToTheNextHugePageMakesTheNextBlockStartOnIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not take memory from the program break";
#else
    const HugePageHeap heap;
    // A small block first, so that the heap's top starts inside a huge page.
    const std::unique_ptr<void, decltype(&std::free)> small(std::malloc(4096), &std::free);
    const HeapBlock reserved = ReserveToNextHugePage();
    ASSERT_NE(reserved, nullptr);
    // Larger than any free block the test framework left, so it comes from the heap's top.
    const struct mallinfo2 memory = mallinfo2();
    const size_t size = memory.fordblks - memory.keepcost + (size_t{64} << 10);
    const std::unique_ptr<void, decltype(&std::free)> next(std::malloc(size), &std::free);
    ASSERT_NE(next, nullptr);
    // It starts on a huge page's start, give or take the allocator's bookkeeping: at most
    // 128 bytes before it or 64 after.
    const auto start = reinterpret_cast<uintptr_t>(next.get());
    EXPECT_LE((start + 128) % (uintptr_t{2} << 20), 192u);
    EXPECT_NE(MappingHolding(static_cast<char*>(next.get()) + 128).flags.find(" hg"),
              std::string::npos);
#endif
}

}  // namespace
}  // namespace glyphgrid
