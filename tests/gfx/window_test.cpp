// The window on a real X server (Xvfb started by the test): size, placement, title, the
// presented back buffer and ignored close requests.
#include "gfx/window.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "gfx/d3d7/d3d7_draw_driver.h"
#include "gfx/d3d7/d3d7_graphics.h"
#include "gfx/d3d9/d3d9_draw_driver.h"
#include "gfx/d3d9/d3d9_graphics.h"
#include "gfx/draw.h"
#include "gfx/draw_graphics.h"
#include "gfx/gl/gl_draw_driver.h"
#include "gfx/gl/gl_graphics.h"
#include "gfx/graphics.h"
#include "support/temp_folder.h"
#include "x_probe.h"

// SDL's D-Bus connection keeps a buffer that libdbus never frees; it is not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace glyphgrid {
namespace {

using testing_gfx::XProbe;
using testing_gfx::XServer;

constexpr int32_t kScreenWidth = 1280;
constexpr int32_t kScreenHeight = 1024;

std::shared_ptr<TD3D9Graphics> BackEnd(const std::shared_ptr<TGraphics>& g) {
    auto dg = std::dynamic_pointer_cast<TDrawGraphics>(g);
    return dg ? std::dynamic_pointer_cast<TD3D9Graphics>(dg->_graphics) : nullptr;
}

// The window a context of any back end shows its frames in, or null.
TWindow* WindowOf(const std::shared_ptr<TGraphics>& g) {
    auto dg = std::dynamic_pointer_cast<TDrawGraphics>(g);
    if (!dg) return nullptr;
    if (auto d3d9 = std::dynamic_pointer_cast<TD3D9Graphics>(dg->_graphics)) return d3d9->_hwnd;
    if (auto d3d7 = std::dynamic_pointer_cast<TD3D7Graphics>(dg->_graphics)) return d3d7->_hwnd;
    if (auto gl = std::dynamic_pointer_cast<TGLGraphics>(dg->_graphics)) return gl->Window();
    return nullptr;
}

TEST(ScaledToFit, KeepsWhatFitsAndScalesTheRestDownKeepingItsAspect) {
    struct Case {
        int32_t width, height, screenWidth, screenHeight;
        ShownSize shown;
    };
    const Case cases[] = {
        {1024, 512, 1280, 800, {1024, 512}},   // the default window
        {1280, 800, 1280, 800, {1280, 800}},   // exactly the screen
        {4096, 512, 1280, 800, {1280, 160}},   // too wide
        {8192, 8192, 1280, 800, {800, 800}},   // too high
        {1000, 3000, 1280, 800, {267, 800}},   // 266.7 rounds up
        {2000, 1000, 1280, 800, {1280, 640}},  // both too large, width decides
        {16384, 32, 1280, 800, {1280, 3}},     // 2.5 rounds up
        {40000, 32, 1280, 800, {1280, 1}},     // never less than a pixel
    };
    for (const Case& c : cases) {
        const ShownSize shown = ScaledToFit(c.width, c.height, c.screenWidth, c.screenHeight);
        EXPECT_EQ(shown.width, c.shown.width) << c.width << " x " << c.height;
        EXPECT_EQ(shown.height, c.shown.height) << c.width << " x " << c.height;
    }
}

// One X server for the suite: the window layer keeps its display connection for the life of
// the process.
class WindowOnX : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new XServer(kScreenWidth, kScreenHeight);
        if (!server_->Display().empty()) {
            setenv("DISPLAY", server_->Display().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
        }
    }
    static void TearDownTestSuite() {
        CloseOpenedGraphics();
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (server_->Display().empty()) {
            GTEST_SKIP() << "no X server could be started (Xvfb -displayfd gave no display)";
        }
        x_ = std::make_unique<XProbe>(server_->Display());
        ASSERT_TRUE(x_->Connected());
        StartGraphicsModules();
        // A test may have drawn with another back end: start each on Direct3D 9.
        SelectGraphicsDriver(GetD3D9DrawDriver(), GraphicsBackBuffer);
    }
    void TearDown() override {
        CloseOpenedGraphics();
        x_.reset();
    }

    // The pixels of the window that differ from the grab's once the frame has arrived (the
    // server handles the drawing on the window layer's own connection); -1 when the window's
    // pixels cannot be read.
    int32_t ShownMismatches(uint64_t win, const TPixmap& grab) {
        const int32_t w = grab.width, h = grab.height;
        int32_t mismatches = -1;
        for (int attempt = 0; attempt < 50 && mismatches != 0; ++attempt) {
            if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(40));
            auto shown = x_->ReadRgb(win, w, h);
            if (shown.size() != static_cast<size_t>(w * h)) return -1;
            mismatches = 0;
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    uint32_t drawn = static_cast<uint32_t>(grab.ReadPixel(x, y)) & 0xFFFFFFu;
                    mismatches += shown[static_cast<size_t>(y * w + x)] != drawn;
                }
            }
        }
        return mismatches;
    }

    static XServer* server_;
    std::unique_ptr<XProbe> x_;
};

XServer* WindowOnX::server_ = nullptr;

TEST_F(WindowOnX, ShowsTheBackBufferInACentredTitledWindow) {
    const int32_t w = 201, h = 120;
    auto g = OpenGraphics(w, h, 0, 60, 0);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(DisplayAvailable());
    auto back = BackEnd(g);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->_hwnd->OnScreen());
    EXPECT_EQ(back->_width, w);
    EXPECT_EQ(back->_height, h);

    uint64_t win = back->_hwnd->X11WindowId();
    ASSERT_NE(win, 0u);
    auto info = x_->Info(win);
    ASSERT_TRUE(info.exists);
    EXPECT_TRUE(info.viewable);
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    EXPECT_EQ(info.rootX, kScreenWidth / 2 - w / 2);
    EXPECT_EQ(info.rootY, kScreenHeight / 2 - h / 2);
    EXPECT_EQ(info.title, "Tarnwick Application");

    // A pattern with a distinct colour in each region.
    SetBlend(BlendOpaque);
    SetColor(200, 30, 40);
    DrawRect(0, 0, 100, 60);
    SetColor(10, 220, 90);
    DrawRect(100, 60, 101, 60);
    SetColor(255, 255, 255);
    DrawRect(150, 5, 20, 10);
    auto grab = GrabPixmap(0, 0, w, h);
    ASSERT_EQ(static_cast<uint32_t>(grab->ReadPixel(0, 0)), 0xFFC81E28u);
    Flip(-1);
    EXPECT_EQ(ShownMismatches(win, *grab), 0);
}

TEST_F(WindowOnX, OpenGLShowsItsFramesInTheSameWindow) {
    SelectGraphicsDriver(GetGLDrawDriver(), GraphicsBackBuffer);
    const int32_t w = 203, h = 118;
    auto g = OpenGraphics(w, h, 0, 60, 0);
    ASSERT_NE(g, nullptr);
    auto dg = std::dynamic_pointer_cast<TDrawGraphics>(g);
    auto back = std::dynamic_pointer_cast<TGLGraphics>(dg->_graphics);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->Window(), nullptr) << "the OpenGL context was made headless";
    EXPECT_EQ(back->_width, w);
    EXPECT_EQ(back->_height, h);
    uint64_t win = back->Window()->X11WindowId();
    ASSERT_NE(win, 0u);
    auto info = x_->Info(win);
    EXPECT_TRUE(info.viewable);
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    EXPECT_EQ(info.rootX, kScreenWidth / 2 - w / 2);
    EXPECT_EQ(info.rootY, kScreenHeight / 2 - h / 2);
    EXPECT_EQ(info.title, "Tarnwick Application");

    SetBlend(BlendOpaque);
    SetColor(200, 30, 40);
    DrawRect(0, 0, 100, 60);
    SetColor(10, 220, 90);
    DrawRect(100, 60, 103, 58);
    auto grab = GrabPixmap(0, 0, w, h);
    ASSERT_EQ(static_cast<uint32_t>(grab->ReadPixel(0, 0)), 0xFFC81E28u);
    ASSERT_EQ(static_cast<uint32_t>(grab->ReadPixel(w - 1, h - 1)), 0xFF0ADC5Au);
    int32_t shownBefore = back->Window()->FramesShown();
    Flip(-1);
    EXPECT_EQ(back->Window()->FramesShown(), shownBefore + 1);

    EXPECT_EQ(ShownMismatches(win, *grab), 0);
    // Close requests are swallowed here too.
    x_->RequestClose(win);
    for (int i = 0; i < 10; ++i) Flip(-1);
    EXPECT_TRUE(x_->Info(win).exists);
    CloseOpenedGraphics();
    EXPECT_FALSE(x_->Info(win).exists);
}

// A back buffer larger than the screen: the window is scaled down to fit the screen, centred,
// and shows the frame scaled, while the back buffer and its grab keep their size; one that
// fits is shown at 1:1.
TEST_F(WindowOnX, ABackBufferLargerThanTheScreenIsShownScaledDownToFitIt) {
    struct Case {
        const char* backEnd;
        std::shared_ptr<TDrawDriver> driver;
        int32_t width, height, shownWidth, shownHeight;
    };
    const Case cases[] = {
        {"d3d9", GetD3D9DrawDriver(), 3000, 1500, 1280, 640},
        {"d3d7", GetD3D7DrawDriver(), 3000, 1500, 1280, 640},
        {"gl", GetGLDrawDriver(), 3000, 1500, 1280, 640},
        {"d3d9", GetD3D9DrawDriver(), 1024, 512, 1024, 512},
    };
    // A colour for each quarter, so that a mirrored or shifted picture shows.
    const uint32_t quarter[2][2] = {{0xC81E28u, 0x0ADC5Au}, {0x3C50F0u, 0xFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.backEnd) + " " + std::to_string(c.width));
        ASSERT_NE(c.driver, nullptr);
        SelectGraphicsDriver(c.driver, GraphicsBackBuffer);
        auto g = OpenGraphics(c.width, c.height, 0, 60, 0);
        ASSERT_NE(g, nullptr);
        TWindow* window = WindowOf(g);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->OnScreen());
        EXPECT_EQ(window->ClientWidth(), c.width);
        EXPECT_EQ(window->ClientHeight(), c.height);
        const uint64_t win = window->X11WindowId();
        ASSERT_NE(win, 0u);
        const auto info = x_->Info(win);
        EXPECT_EQ(info.width, c.shownWidth);
        EXPECT_EQ(info.height, c.shownHeight);
        EXPECT_EQ(info.rootX, kScreenWidth / 2 - c.shownWidth / 2);
        EXPECT_EQ(info.rootY, kScreenHeight / 2 - c.shownHeight / 2);

        SetBlend(BlendOpaque);
        for (int32_t i = 0; i < 2; ++i) {
            for (int32_t j = 0; j < 2; ++j) {
                const uint32_t colour = quarter[i][j];
                SetColor(colour >> 16, (colour >> 8) & 255, colour & 255);
                DrawRect(static_cast<float>(j * c.width / 2), static_cast<float>(i * c.height / 2),
                         static_cast<float>(c.width / 2), static_cast<float>(c.height / 2));
            }
        }
        auto grab = GrabPixmap(0, 0, c.width, c.height);
        ASSERT_EQ(grab->width, c.width);
        EXPECT_EQ(static_cast<uint32_t>(grab->ReadPixel(c.width - 1, c.height - 1)) & 0xFFFFFFu,
                  quarter[1][1]);
        Flip(-1);

        // Each shown pixel away from the quarters' borders is its quarter's colour.
        const int32_t w = c.shownWidth, h = c.shownHeight;
        int32_t mismatches = -1;
        for (int attempt = 0; attempt < 50 && mismatches != 0; ++attempt) {
            if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(40));
            const auto shown = x_->ReadRgb(win, w, h);
            ASSERT_EQ(shown.size(), static_cast<size_t>(w * h));
            mismatches = 0;
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    if (std::abs(2 * x + 1 - w) < 4 || std::abs(2 * y + 1 - h) < 4) continue;
                    mismatches += shown[static_cast<size_t>(y * w + x)] !=
                                  quarter[2 * y >= h ? 1 : 0][2 * x >= w ? 1 : 0];
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        CloseOpenedGraphics();
    }
}

// Runs the tool in `dir` with the environment given in front of it; its exit status.
int RunTool(const std::filesystem::path& dir, const std::string& env) {
    const std::string command = "cd / && env " + env + " '" + (dir / "glyphgrid").string() +
                                "' >/dev/null 2>'" + (dir / "stderr.log").string() + "'";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A copy of the tool in `dir` with DejaVu Sans as its only font and `settings` as settings.ini.
void MakeToolFolder(const std::filesystem::path& dir, const char* settings) {
    std::filesystem::create_directories(dir / "fonts");
    std::filesystem::copy_file(GLYPHGRID_EXE, dir / "glyphgrid");
    std::ofstream(dir / "settings.ini") << settings;
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               dir / "fonts" / "Sans.ttf");
}

// Expects every output file under `expected` to be byte for byte the same under `actual`;
// returns how many were compared.
int ExpectSameOutputs(const std::filesystem::path& expected, const std::filesystem::path& actual) {
    namespace fs = std::filesystem;
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(expected)) {
        const std::string relative = fs::relative(entry.path(), expected).string();
        if (!entry.is_regular_file() || relative.rfind("output_", 0) != 0) continue;
        EXPECT_TRUE(glyphgrid::testing::ReadFile(entry.path().string()) ==
                    glyphgrid::testing::ReadFile((actual / relative).string()))
            << actual.filename() << " " << relative;
        ++compared;
    }
    return compared;
}

TEST_F(WindowOnX, OpenGLInAWindowWritesTheSheetsOfAHeadlessRun) {
    glyphgrid::testing::TempFolder folder;
    for (const char* sub : {"window", "headless"}) {
        MakeToolFolder(folder.Path() / sub, "WIDTH=900\r\nHEIGHT=400\r\nSIZE=13\r\nSIZE=50\r\n");
    }
    ASSERT_EQ(
        RunTool(folder.Path() / "window", "GLYPHGRID_BACKEND=gl DISPLAY=" + server_->Display() +
                                              // In sanitized builds LeakSanitizer's exit-time scan
                                              // crashes on the threads Mesa's GLX leaves running.
                                              " ASAN_OPTIONS=detect_leaks=0"),
        0);
    ASSERT_EQ(
        RunTool(folder.Path() / "headless", "-u DISPLAY -u WAYLAND_DISPLAY GLYPHGRID_BACKEND=d3d9"),
        0);
    EXPECT_EQ(ExpectSameOutputs(folder.Path() / "headless", folder.Path() / "window"), 6);
}

// A sheet larger than the screen: its window is scaled down, and every back end in a window
// writes the files of a headless Direct3D 9 run.
TEST_F(WindowOnX, ASheetLargerThanTheScreenWritesTheFilesOfAHeadlessRun) {
    glyphgrid::testing::TempFolder folder;
    for (const char* sub : {"headless", "d3d9", "d3d7", "gl"}) {
        MakeToolFolder(folder.Path() / sub, "SHEET WIDTH=2048\r\nSHEET HEIGHT=1536\r\nSIZE=60\r\n");
    }
    ASSERT_EQ(
        RunTool(folder.Path() / "headless", "-u DISPLAY -u WAYLAND_DISPLAY GLYPHGRID_BACKEND=d3d9"),
        0);
    for (const char* backEnd : {"d3d9", "d3d7", "gl"}) {
        ASSERT_EQ(RunTool(folder.Path() / backEnd, std::string("GLYPHGRID_BACKEND=") + backEnd +
                                                       " DISPLAY=" + server_->Display() +
                                                       " ASAN_OPTIONS=detect_leaks=0"),
                  0)
            << backEnd;
        EXPECT_EQ(ExpectSameOutputs(folder.Path() / "headless", folder.Path() / backEnd), 3)
            << backEnd;
    }
}

TEST_F(WindowOnX, CloseRequestsAreIgnoredAndClosingDestroysTheWindow) {
    auto g = OpenGraphics(64, 32, 0, 60, 0);
    ASSERT_NE(g, nullptr);
    auto back = BackEnd(g);
    ASSERT_NE(back, nullptr);
    uint64_t win = back->_hwnd->X11WindowId();
    ASSERT_NE(win, 0u);

    x_->RequestClose(win);
    for (int i = 0; i < 50 && !AppTerminateRequested(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Flip(-1);
    }
    EXPECT_TRUE(AppTerminateRequested());
    auto info = x_->Info(win);
    EXPECT_TRUE(info.exists);
    EXPECT_TRUE(info.viewable);
    EXPECT_EQ(CurrentGraphics(), g);

    CloseOpenedGraphics();
    EXPECT_FALSE(x_->Info(win).exists);
}

}  // namespace
}  // namespace glyphgrid
