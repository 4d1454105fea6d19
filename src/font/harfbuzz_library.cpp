// Opening HarfBuzz at run time and resolving the functions the kerning calls.
#include "font/harfbuzz_library.h"

#include <dlfcn.h>

namespace glyphgrid {

namespace {

// dlerror's text, or a plain reason when the loader gave none.
std::string LoaderReason() {
    const char* reason = dlerror();
    return reason && *reason ? reason : "no reason given";
}

}  // namespace

std::shared_ptr<const HarfBuzzLibrary> HarfBuzzLibrary::Open(std::string& problem) {
    // Binding every function now makes a library without one of them fail here, where it can
    // be reported, rather than at its first call in the middle of a sheet.
    void* handle = dlopen(kHarfBuzzLibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        problem = std::string(kHarfBuzzLibraryName) + " cannot be loaded: " + LoaderReason();
        return nullptr;
    }
    std::shared_ptr<HarfBuzzLibrary> library(new HarfBuzzLibrary(handle));
    HarfBuzzApi& api = library->api_;
    const char* missing = nullptr;
    // Each pointer takes its function's declared type from the header: the cast from dlsym's
    // void* is the one place where the types are taken on trust.
#define GLYPHGRID_HARFBUZZ_RESOLVE(name)                                       \
    if (!missing) {                                                            \
        api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name)); \
        if (!api.name) missing = #name;                                        \
    }
    GLYPHGRID_HARFBUZZ_FUNCTIONS(GLYPHGRID_HARFBUZZ_RESOLVE)
#undef GLYPHGRID_HARFBUZZ_RESOLVE
    if (missing) {
        problem = std::string(kHarfBuzzLibraryName) + " lacks " + missing;
        return nullptr;
    }
    problem.clear();
    return library;
}

HarfBuzzLibrary::~HarfBuzzLibrary() {
    dlclose(handle_);
}

}  // namespace glyphgrid
