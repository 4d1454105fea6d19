// The characters a single-byte code page gives the codes 32 to 255, from iconv called directly:
// a reference independent of the tool's own code-page tables.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <string>

namespace glyphgrid::testing {

// The characters of the codes 32..255 in a code page, from iconv directly (-1: none).
inline std::array<int, 224> CodePage(const std::string& name) {
    std::array<int, 224> chars{};
    for (int i = 0; i < 224; ++i) chars[static_cast<size_t>(i)] = 32 + i;
    if (name.empty()) return chars;
    iconv_t cd = iconv_open("UCS-4BE", name.c_str());
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
    for (int i = 0; i < 224; ++i) {
        char in = static_cast<char>(32 + i);
        unsigned char out[8] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof(out);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                        sizeof(out) - outLeft == 4;
        chars[static_cast<size_t>(i)] =
            ok ? (out[0] << 24 | out[1] << 16 | out[2] << 8 | out[3]) : -1;
    }
    iconv_close(cd);
    return chars;
}

}  // namespace glyphgrid::testing
