// Fuzz target: the conversions between system paths (UTF-8 bytes, any byte sequence) and
// texts (UTF-16, bytes that are not UTF-8 kept as U+DC80..U+DCFF).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/filesystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyphgrid;
    // Bytes to text and back give the same bytes: every name from a listing opens again.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Text text = SystemPathToText(bytes);
    if (TextToSystemPath(text) != bytes) std::abort();
    const std::u16string& decoded = text.Units();
    for (size_t i = 0; i < decoded.size(); ++i) {
        // Surrogate pairs stand for code points past U+FFFF; escapes stand only for the bytes
        // 0x80..0xFF; no other surrogate is produced.
        const char16_t unit = decoded[i];
        if (unit >= 0xD800 && unit < 0xDC00) {
            if (i + 1 >= decoded.size() || decoded[i + 1] < 0xDC00 || decoded[i + 1] > 0xDFFF) {
                std::abort();
            }
            ++i;
        } else if (unit >= 0xDC00 && unit < 0xDC80) {
            std::abort();
        } else if (unit >= 0xDD00 && unit <= 0xDFFF) {
            std::abort();
        }
    }

    // The same input as UTF-16 code units (any, lone surrogates included): converting to
    // bytes is stable, so a made-up text names one file whichever way it went.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const std::string path = TextToSystemPath(Text(units));
    if (TextToSystemPath(SystemPathToText(path)) != path) std::abort();
    return 0;
}
