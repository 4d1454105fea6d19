// Fuzz target: the settings reader over arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyphgrid;
    std::vector<uint8_t> bytes(data, data + size);
    const RunSettings settings = ReadSettingsStream(
        SettingsStreamFromBytes(std::move(bytes), "settings.ini"), "settings.ini");
    // What every reading must give, whatever the content.
    if (settings.output_width < 32) std::abort();
    if (settings.output_height < 32) std::abort();
    if (settings.size_count < 1 || settings.size_count > kSizeListSlots - 1) std::abort();
    for (int32_t i = 1; i <= settings.size_count; ++i) {
        if (settings.Size(i) <= 2) std::abort();
    }
    return 0;
}
