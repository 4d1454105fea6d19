// Code pages through iconv: the character each byte of a single-byte code page stands for,
// and whether an encoding is single-byte and stateless at all.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "settings/sheet_options.h"

namespace glyphgrid {

namespace {

// An iconv conversion descriptor, closed with its owner.
class IconvHandle {
  public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (Valid()) iconv_close(cd_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

  private:
    iconv_t cd_;
};

// The one character a byte stands for, or kNoCharacter when iconv gives none (an unassigned
// byte, the lead byte of a longer sequence) or more than one, or one beyond 16 bits.
int32_t ConvertByte(iconv_t cd, unsigned char byte) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char in = static_cast<char>(byte);
    unsigned char out[16] = {};
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof(out);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        return kNoCharacter;
    }
    // Some converters hold a character back to see whether a combining mark follows.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        return kNoCharacter;
    }
    if (sizeof(out) - outLeft != 4) return kNoCharacter;
    const uint32_t c =
        out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
    return c <= 0xFFFF ? static_cast<int32_t>(c) : kNoCharacter;
}

// The bytes iconv gives for one character in the code page of cd (from UTF-32LE), with the
// bytes that end the conversion's state; -1 when it has none.
int64_t EncodedLength(iconv_t cd, int32_t character) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const uint32_t c = static_cast<uint32_t>(character);
    unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                           static_cast<unsigned char>(c >> 16),
                           static_cast<unsigned char>(c >> 24)};
    char out[64];
    char* inPtr = reinterpret_cast<char*>(in);
    size_t inLeft = sizeof in;
    char* outPtr = out;
    size_t outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return -1;
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return -1;
    return static_cast<int64_t>(sizeof out - outLeft);
}

}  // namespace

std::string CodePageIconvName(const std::string& value) {
    const bool number = !value.empty() && std::all_of(value.begin(), value.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    return number ? "CP" + value : value;
}

bool CodePageCharacters(const std::string& name, std::array<int32_t, kSheetCodeCount>& characters) {
    if (name.empty()) return false;
    const IconvHandle cd("UTF-32LE", CodePageIconvName(name).c_str());
    if (!cd.Valid()) return false;
    for (int32_t i = 0; i < kSheetCodeCount; ++i) {
        characters[static_cast<size_t>(i)] =
            ConvertByte(cd.Get(), static_cast<unsigned char>(32 + i));
    }
    return true;
}

bool SingleByteCodePage(const std::string& name) {
    const std::string iconvName = CodePageIconvName(name);
    const IconvHandle decode("UTF-32LE", iconvName.c_str());
    const IconvHandle encode(iconvName.c_str(), "UTF-32LE");
    if (!decode.Valid() || !encode.Valid()) return true;
    for (int byte = 0; byte < 256; ++byte) {
        iconv(decode.Get(), nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(byte);
        char* inPtr = &in;
        size_t inLeft = 1;
        char out[64];
        char* outPtr = out;
        size_t outLeft = sizeof out;
        if (iconv(decode.Get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            // The start of a longer sequence (UTF-8, Shift JIS, UTF-16, an escape of
            // ISO-2022-JP); an unassigned byte is fine.
            if (errno == EINVAL) return false;
            continue;
        }
        if (iconv(decode.Get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            return false;
        }
        // A byte that gives no character only shifts the state (SO and SI of the EBCDIC code
        // pages of Japanese and Korean).
        if (outLeft == sizeof out) return false;
        // Back again, a character takes one byte; more come from an encoding that starts
        // with a byte-order mark or a designation (UTF-16, ISO-2022-KR).
        if (sizeof out - outLeft == 4) {
            const auto* u = reinterpret_cast<const unsigned char*>(out);
            const int32_t c = static_cast<int32_t>(u[0] | (u[1] << 8) | (u[2] << 16) |
                                                   (static_cast<uint32_t>(u[3]) << 24));
            const int64_t length = EncodedLength(encode.Get(), c);
            if (length > 1) return false;
        }
    }
    return true;
}

}  // namespace glyphgrid
