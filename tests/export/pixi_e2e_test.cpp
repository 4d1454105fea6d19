// Distance field sheets drawn by a real engine: PixiJS 8 (npm pixi.js, fetched into the build
// tree) in Debian's headless Chromium loads the XML descriptor of an SDF and an MSDF export,
// draws a string with its BitmapText, and reads the canvas back. The drawn string is compared
// with FreeType's coverage of the same glyphs placed by the descriptor: halo pixels (lit where
// FreeType has nothing) and cut pixels (dark where FreeType is full) are counted. PixiJS only
// draws a field as a field when the descriptor says it is one, so the same sheet with that
// record taken out is drawn as a blurred, haloed glyph and must fail the same bounds.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/bmfont_records.h"
#include "support/sheet_run.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

namespace fs = std::filesystem;
using namespace glyphgrid::testing;

constexpr int32_t kSize = 32;
constexpr int32_t kWidth = 720, kHeight = 64;
const std::string kText = "Sphinx of black quartz, judge my vow";

// pixi.min.js from npm's pixi.js 8 in the build tree, fetched once; empty with the reason.
std::string PixiScript(std::string& why) {
    const std::string folder = std::string(GLYPHGRID_BUILD_DIR) + "/pixi-reference";
    const std::string script = folder + "/package/dist/pixi.min.js";
    if (fs::exists(script)) return script;
    if (std::system("command -v npm >/dev/null 2>&1") != 0) {
        why = "npm is not installed, so pixi.js cannot be fetched";
        return "";
    }
    fs::create_directories(folder);
    const std::string fetch = "cd '" + folder +
                              "' && npm pack pixi.js@8 >/dev/null 2>&1 && tar xzf pixi.js-8*.tgz "
                              "package/dist/pixi.min.js";
    if (std::system(fetch.c_str()) != 0 || !fs::exists(script)) {
        why = "npm pack pixi.js@8 failed (no network?)";
        return "";
    }
    return script;
}

// The page: the font loaded from the descriptor (image loading without workers, which the
// headless browser's virtual time does not wait for), the text drawn in white on black, and
// the canvas's red channel written into the page as hex, row by row.
std::string Page(const std::string& descriptor) {
    return R"(<!doctype html><html><body><pre id="out">pending</pre>
<script src="pixi.min.js"></script><script>
(async () => {
  const out = document.getElementById('out');
  try {
    const app = new PIXI.Application();
    await app.init({width: )" +
           std::to_string(kWidth) + ", height: " + std::to_string(kHeight) +
           R"(, background: 0x000000, preference: 'webgl',
                    antialias: false, resolution: 1});
    PIXI.Assets.setPreferences({preferWorkers: false, preferCreateImageBitmap: false});
    const font = await PIXI.Assets.load(')" +
           descriptor + R"(');
    const text = new PIXI.BitmapText({text: ')" +
           kText + R"(', style: {fontFamily: font.fontFamily, fontSize: )" + std::to_string(kSize) +
           R"(, fill: 0xffffff}});
    app.stage.addChild(text);
    app.render();
    const gl = app.renderer.gl;
    const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
    const px = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
    let rows = [];
    for (let y = h - 1; y >= 0; --y) {
      let row = '';
      for (let x = 0; x < w; ++x) row += px[(y * w + x) * 4].toString(16).padStart(2, '0');
      rows.push(row);
    }
    out.textContent = 'field=' + JSON.stringify(font.distanceField) + '\n' + rows.join('\n');
  } catch (e) { out.textContent = 'error ' + e; }
})();
</script></body></html>
)";
}

// Serves a folder on 127.0.0.1 (a port the system picks) for the length of the object.
class LocalServer {
  public:
    explicit LocalServer(const fs::path& root) {
        const fs::path portFile = root / "port.txt";
        const std::string script =
            "import http.server, os, sys\nos.chdir(sys.argv[1])\n"
            "class Quiet(http.server.SimpleHTTPRequestHandler):\n"
            "    def log_message(self, *a): pass\n"
            "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Quiet)\n"
            "open(sys.argv[2], 'w').write(str(s.server_address[1]))\ns.serve_forever()\n";
        WriteFile((root / "serve.py").string(), script);
        // The server ends on its own after a while too, should the test die before its end.
        const std::string command = "timeout 600 /usr/bin/python3 '" +
                                    (root / "serve.py").string() + "' '" + root.string() + "' '" +
                                    portFile.string() + "' >/dev/null 2>&1 & echo $! > '" +
                                    (root / "server.pid").string() + "'";
        if (std::system(command.c_str()) != 0) return;
        for (int i = 0; i < 100 && !fs::exists(portFile); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        port_ = ReadFile(portFile.string());
        pid_ = std::atoi(ReadFile((root / "server.pid").string()).c_str());
    }
    ~LocalServer() {
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;
    const std::string& Port() const { return port_; }

  private:
    std::string port_;
    int pid_ = 0;
};

// The drawn canvas's red channel, or empty when the browser failed; field receives what
// PixiJS read of the distanceField record.
std::vector<uint8_t> DrawWithPixi(const fs::path& site, const std::string& port,
                                  const std::string& page, std::string& field) {
    const std::string command =
        "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic "
        "--no-first-run --disable-background-networking --disable-component-update "
        "--disable-sync --enable-unsafe-swiftshader --user-data-dir='" +
        (site / "profile").string() + "' --virtual-time-budget=30000 --dump-dom " +
        "http://127.0.0.1:" + port + "/" + page + " > '" + (site / "dom.html").string() +
        "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string dom = ReadFile((site / "dom.html").string());
    // Found by hand: the hex rows are far too long for std::regex's recursive matcher.
    const size_t start = dom.find("field=");
    const size_t end = dom.find("</pre>", start);
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "PixiJS drew nothing: " << dom.substr(0, 400);
        return {};
    }
    const size_t line = dom.find('\n', start);
    if (line == std::string::npos || line > end) {
        ADD_FAILURE() << "PixiJS drew nothing: " << dom.substr(start, 400);
        return {};
    }
    field = dom.substr(start + 6, line - start - 6);
    std::vector<uint8_t> red;
    for (size_t i = line; i < end; ++i) {
        const char c = dom[i];
        if (c == '\n') continue;
        red.push_back(static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10));
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < red.size(); i += 2) bytes.push_back(red[i] * 16 + red[i + 1]);
    EXPECT_EQ(bytes.size(), static_cast<size_t>(kWidth) * kHeight);
    return bytes;
}

// FreeType's coverage of the text, each glyph at the pen the descriptor gives (advances and
// kerning), the line's top at row 0.
std::vector<uint8_t> FreeTypeText(const std::vector<BmfontRecord>& records) {
    std::map<int, BmfontRecord> chars;
    for (const BmfontRecord& r : Only(records, "char")) chars[r.Int("id")] = r;
    std::map<std::pair<int, int>, int> kerning;
    for (const BmfontRecord& r : Only(records, "kerning")) {
        kerning[{r.Int("first"), r.Int("second")}] = r.Int("amount");
    }
    const int base = Only(records, "common").front().Int("base");
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, kDejaVuSans.c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, kSize) != 0) {
        ADD_FAILURE() << "FreeType cannot open " << kDejaVuSans;
        return {};
    }
    std::vector<uint8_t> canvas(static_cast<size_t>(kWidth) * kHeight, 0);
    int pen = 0, previous = -1;
    for (const char c : kText) {
        const int id = static_cast<unsigned char>(c);
        if (previous >= 0) pen += kerning[{previous, id}];
        EXPECT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(id), FT_LOAD_RENDER), 0);
        const FT_GlyphSlot g = face->glyph;
        for (int y = 0; y < static_cast<int>(g->bitmap.rows); ++y) {
            for (int x = 0; x < static_cast<int>(g->bitmap.width); ++x) {
                const int px = pen + g->bitmap_left + x, py = base - g->bitmap_top + y;
                if (px >= 0 && px < kWidth && py >= 0 && py < kHeight) {
                    uint8_t& v = canvas[static_cast<size_t>(py) * kWidth + px];
                    v = std::max(v, g->bitmap.buffer[y * g->bitmap.pitch + x]);
                }
            }
        }
        pen += chars[id].Int("xadvance");
        previous = id;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return canvas;
}

struct Difference {
    int64_t halo = 0;  // lit by the engine where FreeType has no coverage
    int64_t cut = 0;   // dark in the engine where FreeType covers the pixel whole
};

// The difference at the engine's placement of the text: the best of the shifts an engine's
// own line placement can add (PixiJS 8 sets the line a few pixels lower than the descriptor's
// top).
Difference Compare(const std::vector<uint8_t>& drawn, const std::vector<uint8_t>& truth) {
    Difference best;
    int64_t bestScore = INT64_MAX;
    for (int dy = -12; dy <= 12; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            Difference d;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const int sx = x - dx, sy = y - dy;
                    const uint8_t t = sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight
                                          ? truth[static_cast<size_t>(sy) * kWidth + sx]
                                          : 0;
                    const uint8_t e = drawn[static_cast<size_t>(y) * kWidth + x];
                    d.halo += t == 0 && e > 0;
                    d.cut += t == 255 && e == 0;
                }
            }
            if (d.halo + d.cut < bestScore) {
                best = d;
                bestScore = d.halo + d.cut;
            }
        }
    }
    return best;
}

struct PixiCase {
    const char* name;
    const char* render;
    int spread;
    const char* field;  // what PixiJS reads from the record
};

void PrintTo(const PixiCase& c, std::ostream* os) {
    *os << c.name;
}

class PixiFieldTest : public ::testing::TestWithParam<PixiCase> {};

TEST_P(PixiFieldTest, DrawnStringMatchesFreeTypeCoverage) {
    const PixiCase& c = GetParam();
    std::string why;
    const std::string pixi = PixiScript(why);
    if (pixi.empty()) GTEST_SKIP() << why;
    if (std::system("command -v chromium >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Debian's chromium is not installed";
    }
    TempFolder dir;
    LayOutFace(dir.Path(), kDejaVuSans,
               std::string("RENDER=") + c.render + "\nLAYOUT=PACK\nSDF SPREAD=" +
                   std::to_string(c.spread) + "\nCHARS=0x20-0x7E\nBMFONT=XML\n");
    const RunResult run = RunToolIn(dir.Path(), "", "--size " + std::to_string(kSize));
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path site = dir.Path() / ("output_" + std::to_string(kSize));
    fs::copy_file(pixi, site / "pixi.min.js");
    const std::string xml = ReadFile((site / "Face.fnt").string());
    const auto records = ParseBmfontXml(xml);
    // The same sheet with the field's record taken out: what engines drew before it was there.
    const std::string plain =
        std::regex_replace(xml, std::regex("  <distanceField [^>]*/>\\n"), std::string());
    ASSERT_NE(plain, xml);
    WriteFile((site / "Plain.fnt").string(), plain);
    WriteFile((site / "index.html").string(), Page("Face.fnt"));
    WriteFile((site / "plain.html").string(), Page("Plain.fnt"));
    const std::vector<uint8_t> truth = FreeTypeText(records);

    LocalServer server(dir.Path() / ("output_" + std::to_string(kSize)));
    ASSERT_FALSE(server.Port().empty());
    std::string field;
    const std::vector<uint8_t> drawn = DrawWithPixi(site, server.Port(), "index.html", field);
    EXPECT_EQ(field, std::string("{\"type\":\"") + c.field +
                         "\",\"range\":" + std::to_string(2 * c.spread) + "}");
    const Difference d = Compare(drawn, truth);
    std::cout << c.name << ": halo " << d.halo << ", cut " << d.cut << "\n";
    EXPECT_LT(d.halo, 1000);
    EXPECT_LT(d.cut, 50);

    std::string none;
    const std::vector<uint8_t> raw = DrawWithPixi(site, server.Port(), "plain.html", none);
    ASSERT_FALSE(raw.empty());
    const Difference r = Compare(raw, truth);
    std::cout << c.name << " without the record: halo " << r.halo << ", cut " << r.cut << "\n";
    EXPECT_TRUE(r.halo >= 1000 || r.cut >= 50);
}

INSTANTIATE_TEST_SUITE_P(Fields, PixiFieldTest,
                         ::testing::Values(PixiCase{"Sdf", "SDF", 4, "sdf"},
                                           PixiCase{"Msdf", "MSDF", 2, "msdf"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glyphgrid
