// Helpers of the end-to-end tests: decoding the PNGs the tool wrote, and running the real
// executable from a temporary folder without a display.
#pragma once

#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace glyphgrid::testing {

/// Debian's font files the end-to-end runs use.
inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const std::string kLiberationSerif =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

/// An image decoded to 8-bit RGBA, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

/// Decodes a PNG with libpng's reader into 8-bit RGBA.
inline bool ReadPng(const std::filesystem::path& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs the executable dir/glyphgrid from another working folder, without a display; its
/// standard output and error go to dir/stdout.log and dir/stderr.log. The environment, when
/// given, is "NAME=value" settings added to the run's; arguments follow the executable.
/// A memoryKiB above 0 caps the run's address space (ulimit -v) at that many KiB.
inline RunResult RunToolIn(const std::filesystem::path& dir, const std::string& environment = "",
                           const std::string& arguments = "", long memoryKiB = 0) {
    const std::string cap =
        memoryKiB > 0 ? "ulimit -v " + std::to_string(memoryKiB) + " && " : std::string();
    // A run that blocks is stopped (status 124) rather than stalling the test suite.
    const std::string command = "cd / && " + cap + "env -u DISPLAY -u WAYLAND_DISPLAY " + environment +
                                " timeout 600 '" + (dir / "glyphgrid").string() + "' " +
                                arguments + " >'" +
                                (dir / "stdout.log").string() + "' 2>'" +
                                (dir / "stderr.log").string() + "'";
    RunResult result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFile((dir / "stdout.log").string());
    result.err = ReadFile((dir / "stderr.log").string());
    return result;
}

/// Lays out a tool folder with one font, named Face.ttf, and the settings: a copy of the
/// executable, fonts/Face.ttf and settings.ini.
inline void LayOutFace(const std::filesystem::path& dir, const std::string& fontPath,
                       const std::string& settings) {
    std::filesystem::copy_file(GLYPHGRID_EXE, dir / "glyphgrid");
    std::filesystem::create_directories(dir / "fonts");
    std::filesystem::copy_file(fontPath, dir / "fonts" / "Face.ttf");
    WriteFile((dir / "settings.ini").string(), settings);
}

}  // namespace glyphgrid::testing
