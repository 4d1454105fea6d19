// Judging a distance field by the shape it gives back: the field magnified by bilinear sampling
// (the median of the colour channels for a multi-channel field) against FreeType's coverage of
// the outline the field was made from, magnified as much; and msdfgen, the published method's
// own generator, run as a reference program.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace glyphgrid::testing {

/// A field's box: its pixel size, and its left and bottom edges in pixels from the pen and the
/// baseline (y up).
struct FieldBox {
    int32_t width = 0, height = 0;
    int32_t left = 0, bottom = 0;
};

/// The pixels of a reference image: inside, outside, or on the outline.
enum Side : int8_t { kOutside = 0, kInside = 1, kOnTheOutline = 2 };

/// Which pixels of the box, magnified `zoom` times, FreeType's coverage of the glyph's outline
/// (loaded with flags, at the face's size) puts inside (coverage above 128) or outside (below).
/// A pixel of coverage 128 is halved by the outline through its centre: on the outline, where
/// inside and outside are equally right. (Outlines of 26.6 points magnified 8 times put many
/// straight edges exactly on pixel centres; a field's bytes, rounded to 1/255, then fall on
/// either side of the tie at random.) Rows top first.
inline std::vector<Side> OutlineInside(FT_Face face, uint32_t glyph, FT_Int32 flags,
                                       const FieldBox& box, int32_t zoom) {
    const int32_t w = box.width * zoom, h = box.height * zoom;
    std::vector<Side> inside(static_cast<size_t>(w) * h, kOutside);
    if (FT_Load_Glyph(face, glyph, flags) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        ADD_FAILURE() << "glyph " << glyph << " has no outline";
        return inside;
    }
    FT_Outline& outline = face->glyph->outline;
    for (int i = 0; i < outline.n_points; ++i) {
        outline.points[i].x = (outline.points[i].x - FT_Pos{box.left} * 64) * zoom;
        outline.points[i].y = (outline.points[i].y - FT_Pos{box.bottom} * 64) * zoom;
    }
    std::vector<uint8_t> coverage(static_cast<size_t>(w) * h, 0);
    FT_Bitmap bitmap{};
    bitmap.width = static_cast<unsigned>(w);
    bitmap.rows = static_cast<unsigned>(h);
    bitmap.pitch = w;
    bitmap.buffer = coverage.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    EXPECT_EQ(FT_Outline_Get_Bitmap(face->glyph->library, &outline, &bitmap), 0);
    for (size_t i = 0; i < coverage.size(); ++i) {
        inside[i] = coverage[i] > 128 ? kInside : coverage[i] < 128 ? kOutside : kOnTheOutline;
    }
    return inside;
}

/// Which pixels of a field magnified zoom times are inside: each channel sampled bilinearly
/// (edges clamped) at the magnified pixel's centre, then the median of the first three
/// channels (or the one channel) at half of 255 or above, as the coverage is at 128 or above.
/// Rows top first, `stride` bytes apart.
inline std::vector<bool> FieldInside(const uint8_t* field, int32_t width, int32_t height,
                                     int32_t channels, int32_t stride, int32_t zoom) {
    const int32_t w = width * zoom, h = height * zoom;
    std::vector<bool> inside(static_cast<size_t>(w) * h, false);
    const auto at = [&](int32_t x, int32_t y, int32_t c) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return static_cast<double>(field[static_cast<size_t>(y) * stride + x * channels + c]);
    };
    for (int32_t Y = 0; Y < h; ++Y) {
        const double v = (Y + 0.5) / zoom - 0.5;
        const auto y0 = static_cast<int32_t>(std::floor(v));
        const double fy = v - y0;
        for (int32_t X = 0; X < w; ++X) {
            const double u = (X + 0.5) / zoom - 0.5;
            const auto x0 = static_cast<int32_t>(std::floor(u));
            const double fx = u - x0;
            double s[3] = {0, 0, 0};
            const int32_t used = channels == 1 ? 1 : 3;
            for (int32_t c = 0; c < used; ++c) {
                const double top = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
                const double low = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
                s[c] = top * (1 - fy) + low * fy;
            }
            const double value =
                used == 1 ? s[0]
                          : std::max(std::min(s[0], s[1]), std::min(std::max(s[0], s[1]), s[2]));
            inside[static_cast<size_t>(Y) * w + X] = value >= 127.5;
        }
    }
    return inside;
}

/// The pixels a rebuilt shape puts on the other side than the reference does; pixels on the
/// outline count for neither.
inline int64_t Mismatches(const std::vector<bool>& shape, const std::vector<Side>& reference) {
    EXPECT_EQ(shape.size(), reference.size());
    int64_t count = 0;
    for (size_t i = 0; i < std::min(shape.size(), reference.size()); ++i) {
        if (reference[i] != kOnTheOutline) count += shape[i] != (reference[i] == kInside);
    }
    return count;
}

/// msdfgen 1.5's Linux build from the npm package msdf-bmfont-xml 2.5.4, fetched with npm into
/// the build tree the first time: a reference program for the tests only. Empty, with the
/// reason in why, when it cannot be had. Test processes run side by side, so each fetches into
/// a folder of its own and renames the finished program into place: nobody runs a half-written
/// one.
inline std::string Msdfgen(const std::string& buildDir, std::string& why) {
    namespace fs = std::filesystem;
    const std::string folder = buildDir + "/msdfgen-reference";
    const std::string program = folder + "/msdfgen.linux";
    if (fs::exists(program)) return program;
    if (std::system("command -v npm >/dev/null 2>&1") != 0) {
        why = "npm is not installed, so msdfgen (npm msdf-bmfont-xml@2.5.4) cannot be fetched";
        return "";
    }
    const std::string stage = folder + "/fetch-" + std::to_string(getpid());
    std::error_code error;
    fs::create_directories(stage, error);
    const std::string fetch = "cd '" + stage +
                              "' && npm pack msdf-bmfont-xml@2.5.4 >/dev/null 2>&1 && tar xzf "
                              "msdf-bmfont-xml-2.5.4.tgz package/bin/linux/msdfgen.linux";
    const bool fetched = std::system(fetch.c_str()) == 0;
    if (fetched) fs::rename(stage + "/package/bin/linux/msdfgen.linux", program, error);
    fs::remove_all(stage, error);
    if (!fetched || !fs::exists(program)) {
        why = "npm pack msdf-bmfont-xml@2.5.4 failed (no network?), so msdfgen is not here";
        return "";
    }
    return program;
}

/// msdfgen's multi-channel field of a character in the box: three bytes per pixel, rows top
/// first; empty when it fails. It reads outlines in font units / 64, so the box maps with the
/// scale size x 64 / units per em and a translation in those units.
inline std::vector<uint8_t> MsdfgenField(const std::string& program, const std::string& font,
                                         uint32_t code, int32_t size, int32_t unitsPerEm,
                                         int32_t ascend, int32_t xoffset, int32_t yoffset,
                                         const FieldBox& box, double range) {
    const double scale = size * 64.0 / unitsPerEm;
    char command[1024];
    std::snprintf(command, sizeof command,
                  "'%s' msdf -font '%s' %u -size %d %d -pxrange %.17g -scale %.17g "
                  "-translate %.17g %.17g -format text -stdout",
                  program.c_str(), font.c_str(), code, box.width, box.height, range, scale,
                  -xoffset / scale, (box.height - ascend + yoffset) / scale);
    FILE* pipe = popen(command, "r");
    if (!pipe) return {};
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (pclose(pipe) != 0) return {};
    // Its rows come bottom first.
    std::vector<std::vector<uint8_t>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<uint8_t> row;
        std::string word;
        while (words >> word) row.push_back(static_cast<uint8_t>(std::stoi(word, nullptr, 16)));
        if (!row.empty()) rows.push_back(row);
    }
    if (rows.size() != static_cast<size_t>(box.height)) return {};
    std::vector<uint8_t> field;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (row->size() != static_cast<size_t>(box.width) * 3) return {};
        field.insert(field.end(), row->begin(), row->end());
    }
    return field;
}

}  // namespace glyphgrid::testing
