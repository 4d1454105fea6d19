/*
 * Shared helpers for the drawing tests. They keep the back buffer in memory, open small graphics,
 * read back or fill the whole buffer, and build pixmaps from row-major ARGB lists. GrabAll and
 * Fill take the buffer size from CurrentGraphicsSettings, so OpenSmall must run first. Fill puts
 * the caller's colour, alpha and blend back afterwards.
 */
#include "gfx_test_util.h"

#include <cstdlib>

namespace glyphgrid::testing_gfx {

namespace {

// These tests never open a window: without a display the window layer keeps the back buffer
// in memory, which is what every test here reads.
struct Headless {
    // This runs during static initialisation, before main and so before any test opens graphics.
    Headless() {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
} headless;

}  // namespace

// The hertz value is passed through, and depth and the last argument are 0.
std::shared_ptr<TGraphics> OpenSmall(int32_t width, int32_t height, int32_t hertz) {
    StartGraphicsModules();
    SetPacingClock({});
    return OpenGraphics(width, height, 0, hertz, 0);
}

std::shared_ptr<TPixmap> GrabAll() {
    int32_t w = 0, h = 0, d = 0, hz = 0, f = 0;
    CurrentGraphicsSettings(w, h, d, hz, f);
    return GrabPixmap(0, 0, w, h);
}

void Fill(uint32_t rgb) {
    int32_t w = 0, h = 0, d = 0, hz = 0, f = 0;
    CurrentGraphicsSettings(w, h, d, hz, f);
    int32_t r = 0, g = 0, b = 0;
    GetColor(r, g, b);
    int32_t blend = GetBlend();
    float alpha = GetAlpha();
    // BlendOpaque at full alpha makes the fill replace each pixel, whatever mode the caller left.
    SetBlend(BlendOpaque);
    SetAlpha(1.0f);
    SetColor(static_cast<int32_t>((rgb >> 16) & 255), static_cast<int32_t>((rgb >> 8) & 255),
             static_cast<int32_t>(rgb & 255));
    DrawRect(0, 0, static_cast<float>(w), static_cast<float>(h));
    SetColor(r, g, b);
    SetAlpha(alpha);
    SetBlend(blend);
}

std::shared_ptr<TPixmap> MakePixmap(int32_t width, int32_t height, int32_t format,
                                    const std::vector<uint32_t>& argb) {
    // argb must hold width * height values, read row by row, for example (x, y) is at y * width +
    // x.
    auto p = TPixmap::Create(width, height, format, 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            p->WritePixel(x, y, static_cast<int32_t>(argb[static_cast<size_t>(y * width + x)]));
        }
    }
    return p;
}

}  // namespace glyphgrid::testing_gfx
