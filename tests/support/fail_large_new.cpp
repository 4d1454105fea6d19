// Preloaded into a run of the tool by tests: every operator new of at least
// GLYPHGRID_TEST_FAIL_NEW_FROM bytes, and below GLYPHGRID_TEST_FAIL_NEW_BELOW bytes when that is
// set, throws std::bad_alloc, as it would where memory runs out; the others go to the operator
// new the process would otherwise use.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::size_t FailFrom() {
    static const std::size_t limit = [] {
        const char* text = std::getenv("GLYPHGRID_TEST_FAIL_NEW_FROM");
        return text ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : std::size_t{0};
    }();
    return limit;
}

using NewFunction = void* (*)(std::size_t);
using AlignedNewFunction = void* (*)(std::size_t, std::align_val_t);

// The operator new of the given mangled name that the process would use without this library.
template <typename Function>
Function Next(const char* name) {
    const auto next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (!next) std::abort();
    return next;
}

std::size_t FailBelow() {
    static const std::size_t limit = [] {
        const char* text = std::getenv("GLYPHGRID_TEST_FAIL_NEW_BELOW");
        return text ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : SIZE_MAX;
    }();
    return limit;
}

void FailIfLarge(std::size_t size) {
    const std::size_t limit = FailFrom();
    if (limit != 0 && size >= limit && size < FailBelow()) throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    static const auto next = Next<NewFunction>("_Znwm");
    FailIfLarge(size);
    return next(size);
}

void* operator new[](std::size_t size) {
    static const auto next = Next<NewFunction>("_Znam");
    FailIfLarge(size);
    return next(size);
}

void* operator new(std::size_t size, std::align_val_t align) {
    static const auto next = Next<AlignedNewFunction>("_ZnwmSt11align_val_t");
    FailIfLarge(size);
    return next(size, align);
}

void* operator new[](std::size_t size, std::align_val_t align) {
    static const auto next = Next<AlignedNewFunction>("_ZnamSt11align_val_t");
    FailIfLarge(size);
    return next(size, align);
}
