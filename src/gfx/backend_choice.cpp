#include "gfx/backend_choice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/escape.h"

namespace glyphgrid {

namespace {

constexpr const char* kVariable = "GLYPHGRID_BACKEND";

void WriteLine(const std::string& line) {
    // One write per line, so that the line stays whole whatever else writes to the stream.
    std::string out = "glyphgrid: " + line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

bool BackEndAllowed(const char* name) {
    const char* chosen = std::getenv(kVariable);
    if (!chosen || !*chosen) return true;
    for (const char* known : {BackEndName::D3D9, BackEndName::D3D7, BackEndName::GL}) {
        if (std::strcmp(chosen, known) == 0) return std::strcmp(chosen, name) == 0;
    }
    static bool warned = false;
    if (!warned) {
        warned = true;
        // The value is shown escaped: a line break or an escape sequence in it must not
        // break the message's one line or reach the terminal.
        WriteLine(std::string(kVariable) + ": unknown back end \"" + EscapeControls(chosen) +
                  "\" ignored; the known back ends are d3d9, d3d7 and gl");
    }
    return true;
}

void AnnounceBackEnd(const std::string& description) {
    const char* chosen = std::getenv(kVariable);
    if (!chosen || !*chosen) return;
    static bool announced = false;
    if (announced) return;
    announced = true;
    WriteLine("drawing with " + EscapeControls(description));
}

}  // namespace glyphgrid
