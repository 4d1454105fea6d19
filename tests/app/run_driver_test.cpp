/*
 * Tests RunTileSheets, which reads settings.ini and the fonts folder (or the command line's fonts
 * and sizes), opens the graphics once and draws one sheet per font and size through the hooks it
 * is given. The fixture makes a temporary folder the working folder, so every relative name the
 * run uses falls inside it. Run installs hooks that record each call into calls_, the options and
 * base names each sheet got, and whether the size's output folder already existed when the sheet
 * was drawn. Stderr is captured around each run so tests can compare the exact notices and
 * problems.
 */
#include "app/run_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/filesystem.h"
#include "report/run_problems.h"
#include "support/temp_folder.h"
#include "support/text_printer.h"

namespace glyphgrid {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// AddFont copies this installed font under whatever name a test gives, so every font file in these
// tests holds the same real single font.
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One call the run made, in order.
struct Call {
    std::string what;  // "open" or the font name
    // For the "open" call a and b are the window's width and height; for a sheet a is the size and
    // b stays 0.
    int32_t a = 0;
    int32_t b = 0;
    // For "open" this is true only for depth 0, 60 hertz and no flags; for a sheet it tells
    // whether the size's output folder existed when the sheet was drawn.
    bool out_folder_ready = false;
    // The defaulted equality lets whole vectors of calls be compared with EXPECT_EQ, and PrintTo
    // below makes a failing comparison print each call readably.
    friend bool operator==(const Call&, const Call&) = default;
};

void PrintTo(const Call& c, std::ostream* out) {
    *out << '{' << c.what << ' ' << c.a << ' ' << c.b << (c.out_folder_ready ? " ready}" : "}");
}

// A folder laid out as the tool expects beside its executable, made the working folder for
// the length of a test.
class RunDriverTest : public ::testing::Test {
  protected:
    // The run reads settings.ini and fonts from the working folder, so it is switched to the
    // temporary folder; run problems are reset so a previous test's problems cannot change this
    // test's exit status.
    void SetUp() override {
        saved_ = fs::current_path();
        fs::current_path(folder_.Path());
        ResetRunProblems();
    }
    // The working folder is restored before folder_ is destroyed, so the process is not left
    // inside a removed folder.
    void TearDown() override {
        fs::current_path(saved_);
        ResetRunProblems();
    }

    // The fonts folder is made on first use; copy_file with default options throws if the name
    // already exists, so each name is added once.
    void AddFont(const std::string& name) {
        fs::create_directories(folder_.Path() / "fonts");
        fs::copy_file(kDejaVu, folder_.Path() / "fonts" / name);
    }

    // Runs with hooks that record every call and whether the size's output folder existed.
    int32_t Run(std::function<void(const Text&, int32_t)> also = nullptr,
                const RunOptions& runOptions = {}) {
        RunHooks hooks;
        // Depth, hertz and flags are folded into one flag so a Call stays three numbers wide.
        hooks.open_graphics = [this](int32_t w, int32_t h, int32_t depth, int32_t hertz,
                                     int32_t flags) {
            calls_.push_back({"open", w, h, depth == 0 && hertz == 60 && flags == 0});
            return true;
        };
        hooks.render_tile_sheet = [this, also](const SheetSource& source, int32_t size,
                                               const SheetOptions& options) {
            // A font of the fonts folder is recorded by its entry name, any other by its path.
            const Text fonts = CurrentFolder() + "/fonts/";
            // LeftText compares the first fonts.Length() units with the fonts folder's path to
            // tell a fonts-folder entry from a command-line path.
            const bool inFonts = LeftText(source.fontPath, fonts.Length()) == fonts;
            const Text name =
                inFonts ? MidText(source.fontPath, fonts.Length() + 1, -1) : source.fontPath;
            // With no --output the output folders sit in the working folder, written with its
            // trailing slash.
            const Text root = outputRoot_.Empty() ? CurrentFolder() + "/" : outputRoot_;
            // Every sheet must be given its size's output folder, with a trailing slash, under the
            // expected root.
            EXPECT_EQ(source.outputFolder, root + "output_" + IntToText(size) + "/");
            // A collection's face is appended as "@face", so a single-font file and a collection
            // are told apart in bases_.
            bases_.push_back(TextToSystemPath(source.baseName) +
                             (source.collection ? "@" + std::to_string(source.face) : ""));
            options_ = options;
            // The folder is checked at draw time, which shows whether the driver made it before
            // drawing rather than after.
            const bool ready =
                fs::is_directory(TextToSystemPath(root) + "output_" + std::to_string(size));
            calls_.push_back({TextToSystemPath(name), size, 0, ready});
            // The extra callback lets a test report a problem or throw from inside a particular
            // sheet.
            if (also) also(name, size);
            return true;
        };
        ::testing::internal::CaptureStderr();
        // Only the run's own output is captured, so stderr_ holds exactly what RunTileSheets
        // wrote.
        const int32_t status = RunTileSheets(hooks, runOptions);
        stderr_ = ::testing::internal::GetCapturedStderr();
        return status;
    }

    std::set<std::string> OutputFolders() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.Path())) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 only matches at the start, so this is a prefix test for
            // top-level output_ entries.
            if (name.rfind("output_", 0) == 0) names.insert(name);
        }
        return names;
    }

    TempFolder folder_;
    fs::path saved_;
    std::vector<Call> calls_;
    SheetOptions options_;            // as the last sheet was given them
    std::vector<std::string> bases_;  // each sheet's base name, "@face" for a collection's
    Text outputRoot_;  // where the output folders are expected; empty for the working one
    std::string stderr_;
};

// Sizes are used in the settings' order with the repeat kept, and only .ttf files in any case are
// drawn, ordered without regard to case; the repeated 12 draws again but makes one folder. The
// notice of unused files counts two, the .otf and .ttc.
TEST_F(RunDriverTest, RendersEveryFontAtEverySizeInNameOrder) {
    WriteFile(folder_ / "settings.ini", "WIDTH=800\nHEIGHT=600\nSIZE=12\nSIZE=16\nSIZE=12\n");
    for (const char* name : {"y.ttc", "mono.Ttf", "B.TTF", "a.ttf", "notes.txt", "c.otf"}) {
        AddFont(name);
    }
    EXPECT_EQ(Run(), 0);

    // The window takes the settings' 800 x 600, then each font is drawn at 12, 16 and 12 in turn.
    std::vector<Call> expected = {{"open", 800, 600, true}};
    for (const char* name : {"a.ttf", "B.TTF", "mono.Ttf"}) {
        for (int32_t size : {12, 16, 12}) expected.push_back({name, size, 0, true});
    }
    EXPECT_EQ(calls_, expected);
    EXPECT_EQ(OutputFolders(), (std::set<std::string>{"output_12", "output_16"}));
    const std::string folder = fs::current_path().string();
    const std::string unused = "c.otf, y.ttc";
    EXPECT_EQ(stderr_,
              "glyphgrid: " + folder +
                  "/settings.ini: the window of 800 x 600 is smaller than the 1024 x 512 "
                  "sheet; tiles beyond it come out blank\n"
                  "glyphgrid: " +
                  folder +
                  "/fonts: 2 files are not used (only \".ttf\" files are read): " + unused + "\n");
}

// Only a name whose last four units are ".ttf" qualifies: ".ttf" alone does, while "z.ttf " with
// its trailing space, "ttf" and "x.ttf.bak" do not.
TEST_F(RunDriverTest, FontFileTestLooksAtTheLastFourUnitsOnly) {
    WriteFile(folder_ / "settings.ini", "SIZE=20\n");
    fs::create_directories(folder_.Path() / "fonts/old.ttf");
    AddFont(".ttf");
    AddFont("z.ttf ");
    AddFont("ttf");
    AddFont("x.ttf.bak");
    EXPECT_EQ(Run(), 0);
    std::set<std::string> rendered;
    for (const Call& call : calls_) {
        if (call.what != "open") rendered.insert(call.what);
    }
    EXPECT_EQ(rendered, (std::set<std::string>{".ttf", "old.ttf"}))
        << "a folder ending in .ttf is handed on like a file";
}

// Without a fonts folder the window still opens at the default 1024 x 512, yet no output folder is
// made because no sheet is drawn.
TEST_F(RunDriverTest, NoFontsFolderMeansNoOutput) {
    WriteFile(folder_ / "settings.ini", "SIZE=12\n");
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0], (Call{"open", 1024, 512, true})) << "the window opens all the same";
    EXPECT_TRUE(OutputFolders().empty());
}

TEST_F(RunDriverTest, FontsThatIsAFileMeansNoOutput) {
    WriteFile(folder_ / "fonts", "not a folder");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_TRUE(OutputFolders().empty());
}

// Output folders are made only for sheets about to be drawn, so a fonts folder holding no font
// leaves none behind.
TEST_F(RunDriverTest, NoFontFileMeansNoOutputFolder) {
    WriteFile(folder_ / "settings.ini", "SIZE=12\n");
    AddFont("readme.txt");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_TRUE(OutputFolders().empty());
}

// With no settings file the size is 16, and the missing file is named in a notice rather than
// stopping the run.
TEST_F(RunDriverTest, MissingSettingsUseTheDefaultSize) {
    AddFont("a.ttf");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(calls_, (std::vector<Call>{{"open", 1024, 512, true}, {"a.ttf", 16, 0, true}}));
    EXPECT_EQ(OutputFolders(), std::set<std::string>{"output_16"});
    EXPECT_NE(stderr_.find("settings.ini"), std::string::npos) << "one notice names the file";
}

// An existing output_16 keeps its files, and a plain file named output_24 is left as it was; the
// size-24 sheet is still handed to the hook.
TEST_F(RunDriverTest, ExistingOutputFolderIsUsedUnchanged) {
    WriteFile(folder_ / "settings.ini", "SIZE=16\nSIZE=24\n");
    fs::create_directory(folder_.Path() / "output_16");
    WriteFile(folder_ / "output_16/keep.txt", "mine");
    WriteFile(folder_ / "output_24", "a file where the folder would go");
    AddFont("a.ttf");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFile(folder_ / "output_16/keep.txt"), "mine");
    EXPECT_EQ(ReadFile(folder_ / "output_24"), "a file where the folder would go");
    ASSERT_EQ(calls_.size(), 3u);
    EXPECT_EQ(calls_[2].what, "a.ttf") << "the sheet is still attempted; its outputs fail there";
    EXPECT_EQ(calls_[2].a, 24);
}

// A name holding backslashes is passed over with a single warning that names it; the other fonts
// are drawn as usual.
TEST_F(RunDriverTest, BackslashNamesAreSkippedWithAWarning) {
    WriteFile(folder_ / "settings.ini", "SIZE=12\n");
    AddFont("..\\..\\evil.ttf");
    AddFont("good.ttf");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(calls_, (std::vector<Call>{{"open", 1024, 512, true}, {"good.ttf", 12, 0, true}}));
    // Exactly one line reaches stderr: the warning about the skipped name.
    EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1);
    EXPECT_NE(stderr_.find("..\\..\\evil.ttf"), std::string::npos) << stderr_;
}

// The byte 0xE9 alone is not valid UTF-8, yet TextToSystemPath gives back the file's exact bytes,
// so the hook sees the real name.
TEST_F(RunDriverTest, NamesThatAreNotUtf8ReachTheSheetWithTheirBytes) {
    WriteFile(folder_ / "settings.ini", "SIZE=12\n");
    AddFont("caf\xE9.ttf");
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[1].what, "caf\xE9.ttf");
}

// A problem reported inside a sheet makes the status 1 but does not stop the run: the open call
// plus two fonts at two sizes give five calls.
TEST_F(RunDriverTest, ReportedProblemsEndTheRunWithStatusOne) {
    WriteFile(folder_ / "settings.ini", "SIZE=12\nSIZE=14\n");
    AddFont("a.ttf");
    AddFont("b.ttf");
    const int32_t status = Run([](const Text& name, int32_t size) {
        if (name == Text("a.ttf") && size == 12) ReportRunProblem(name, "cannot be loaded");
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(calls_.size(), 5u) << "the run goes on after a problem";
    // The hook reported the bare name "a.ttf", and the message shows it joined to the working
    // folder.
    EXPECT_EQ(stderr_, "glyphgrid: " + fs::current_path().string() + "/a.ttf: cannot be loaded\n")
        << "a relative name is shown joined to the working folder";
}

// An exception thrown by the draw hook is not caught by RunTileSheets; open_graphics is left empty
// here and the captured stderr is discarded.
TEST_F(RunDriverTest, ExceptionsFromASheetLeaveTheRun) {
    AddFont("a.ttf");
    AddFont("b.ttf");
    RunHooks hooks;
    hooks.render_tile_sheet = [](const SheetSource&, int32_t, const SheetOptions&) -> bool {
        throw std::runtime_error("PNG ERROR");
    };
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(RunTileSheets(hooks), std::runtime_error);
    ::testing::internal::GetCapturedStderr();
}

// A sheet that cannot get the memory it asks for is its font's problem: one line naming the
// font, status 1, and every other sheet is still made.
struct AllocationFailureCase {
    // name labels the case in test names, fail throws the allocation error from inside one sheet,
    // and line is the expected wording of the reported problem.
    const char* name;
    std::function<void()> fail;
    const char* line;
};

void PrintTo(const AllocationFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class RunDriverAllocationTest : public RunDriverTest,
                                public ::testing::WithParamInterface<AllocationFailureCase> {};

// The failing sheet is a.ttf at 12, so only it is missing from made, which is recorded after the
// failure; the other three sheets are drawn and the status is 1.
TEST_P(RunDriverAllocationTest, OnlyThatSheetIsLost) {
    WriteFile(folder_ / "settings.ini", "SIZE=12\nSIZE=14\n");
    AddFont("a.ttf");
    AddFont("b.ttf");
    std::vector<std::string> made;
    const int32_t status = Run([&](const Text& name, int32_t size) {
        if (name == Text("a.ttf") && size == 12) GetParam().fail();
        made.push_back(TextToSystemPath(name) + "@" + std::to_string(size));
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::set<std::string>(made.begin(), made.end()),
              (std::set<std::string>{"a.ttf@14", "b.ttf@12", "b.ttf@14"}));
    EXPECT_EQ(stderr_, "glyphgrid: " + TextToSystemPath(CurrentFolder()) +
                           "/fonts/a.ttf: " + GetParam().line + " at size 12; no sheet written\n");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RunDriverAllocationTest,
    ::testing::Values(AllocationFailureCase{"BadAlloc", [] { throw std::bad_alloc(); },
                                            "runs out of memory"},
                      AllocationFailureCase{"VectorTooLong",
                                            [] {
                                                std::vector<uint64_t> v;
                                                // Asking to reserve more than max_size throws
                                                // std::length_error, which the run words differently
                                                // from std::bad_alloc.
                                                v.reserve(v.max_size() + 1);
                                            },
                                            "asks for more memory than can be had"}),
    [](const auto& info) { return std::string(info.param.name); });

// The surface holds a sheet of another size than the default whole, whatever the window; the
// default sheet leaves the window's size alone, smaller or larger.
struct SurfaceCase {
    const char* settings;
    int32_t width;
    int32_t height;
};

// Newlines in the settings are shown as ";" so a case prints on one line.
void PrintTo(const SurfaceCase& c, std::ostream* out) {
    std::string settings = c.settings;
    std::replace(settings.begin(), settings.end(), '\n', ';');
    *out << c.width << " x " << c.height << " from " << settings;
}

class RunDriverSurfaceTest : public RunDriverTest,
                             public ::testing::WithParamInterface<SurfaceCase> {};

// With the default 1024 x 512 sheet the window keeps its own size; with any other sheet each side
// becomes the larger of the window's and the sheet's.
TEST_P(RunDriverSurfaceTest, SurfaceHoldsTheSheet) {
    WriteFile(folder_ / "settings.ini", GetParam().settings);
    AddFont("a.ttf");
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0], (Call{"open", GetParam().width, GetParam().height, true}));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RunDriverSurfaceTest,
    ::testing::Values(SurfaceCase{"WIDTH=800\nHEIGHT=300\n", 800, 300},
                      SurfaceCase{"WIDTH=2000\nHEIGHT=900\n", 2000, 900},
                      SurfaceCase{"SHEET WIDTH=1024\nSHEET HEIGHT=512\nWIDTH=640\n", 640, 512},
                      SurfaceCase{"SHEET WIDTH=2048\nWIDTH=800\nHEIGHT=300\n", 2048, 512},
                      SurfaceCase{"SHEET HEIGHT=1024\n", 1024, 1024},
                      SurfaceCase{"SHEET WIDTH=256\nSHEET HEIGHT=64\nWIDTH=800\n", 800, 512},
                      SurfaceCase{"SHEET WIDTH=4096\nSHEET HEIGHT=4096\nHEIGHT=5000\n", 4096,
                                  5000}),
    [](const auto& info) {
        // Test names are built from the expected size, and every case's size differs, as
        // parameterized test names must be unique.
        return "Surface" + std::to_string(info.param.width) + "x" +
               std::to_string(info.param.height);
    });

// Every setting the file gives reaches the options a sheet receives: CODEPAGE=1252 becomes
// "CP1252", Character maps code 128 through that code page, and a sheet width given alone keeps
// the default height of 512.
TEST_F(RunDriverTest, SheetOptionsReachEverySheet) {
    WriteFile(folder_ / "settings.ini",
              "SIZE=12\nBMFONT=XML\nRENDER=SMOOTH\nCODEPAGE=1252\nSHEET WIDTH=640\n");
    AddFont("a.ttf");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(options_.bmfont, BmfontFormat::Xml);
    EXPECT_EQ(options_.render, RenderMode::Smooth);
    EXPECT_EQ(options_.code_page, "CP1252");
    EXPECT_EQ(options_.Character(128), 0x20AC);
    EXPECT_EQ(options_.sheet_width, 640);
    EXPECT_EQ(options_.sheet_height, 512);
}

// --strict makes every sheet strict; without it the settings file decides.
TEST_F(RunDriverTest, StrictOptionReachesEverySheet) {
    struct Case {
        const char* settings;
        bool option;
        bool strict;
    };
    AddFont("a.ttf");
    // In the last case STRICT=0 in the file does not undo --strict: the option wins whenever it is
    // given.
    for (const Case& c :
         {Case{"SIZE=12\n", false, false}, Case{"SIZE=12\n", true, true},
          Case{"SIZE=12\nSTRICT=1\n", false, true}, Case{"SIZE=12\nSTRICT=0\n", true, true}}) {
        WriteFile(folder_ / "settings.ini", c.settings);
        RunOptions runOptions;
        runOptions.strict = c.option;
        // The options are preset to the opposite of the expected value so a value left over from
        // the previous case cannot pass.
        options_ = SheetOptions{};
        options_.strict = !c.strict;
        EXPECT_EQ(Run(nullptr, runOptions), 0);
        EXPECT_EQ(options_.strict, c.strict) << c.settings << " --strict " << c.option;
    }
}

// Names are compared without regard to case first, then by their bytes: upper case before lower
// case of the same name, and "_" after the letters (it sorts between upper and lower case).
TEST_F(RunDriverTest, FontsAreTakenInNameOrderWhateverTheListing) {
    WriteFile(folder_ / "settings.ini", "SIZE=12\n");
    // "B.ttf" and "b.ttf" differ only in case, so byte order places upper case first; the two-byte
    // name starting at 0xC3 sorts after all of them.
    for (const char* name : {"b.ttf", "_x.ttf", "a.TTF", "B.ttf", "A.ttf", "\xC3\xA9.ttf"}) {
        AddFont(name);
    }
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> order;
    for (const Call& call : calls_) {
        if (call.what != "open") order.push_back(call.what);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"A.ttf", "a.TTF", "B.ttf", "b.ttf", "_x.ttf",
                                               "\xC3\xA9.ttf"}));
}

// Font.ttf and Font.TTF would write the same files: the first in name order keeps them, the
// other is a problem of the run and is not drawn.
TEST_F(RunDriverTest, TwoFontsWithOneBaseNameKeepTheFirst) {
    // Name order puts "Font.TTF" before "Font.ttf" because upper case comes first, so the
    // upper-case file is kept and the other makes the status 1.
    WriteFile(folder_ / "settings.ini", "SIZE=12\nSIZE=14\n");
    AddFont("Font.ttf");
    AddFont("Font.TTF");
    AddFont("Other.ttf");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(calls_, (std::vector<Call>{{"open", 1024, 512, true},
                                         {"Font.TTF", 12, 0, true},
                                         {"Font.TTF", 14, 0, true},
                                         {"Other.ttf", 12, 0, true},
                                         {"Other.ttf", 14, 0, true}}));
    const std::string fonts = fs::current_path().string() + "/fonts/";
    EXPECT_EQ(stderr_, "glyphgrid: " + fonts +
                           "Font.ttf: would give its sheets the name \"Font\" of " + fonts +
                           "Font.TTF, whose sheets it would replace; it is not used\n");
}

// An output folder that cannot be made is reported once with the reason; its sheets are not
// drawn, every other size is. (A dangling link is nothing to stat, yet mkdir fails: the reason
// is the link's, not mkdir's "File exists".)
TEST_F(RunDriverTest, OutputFolderThatCannotBeMadeIsReportedOnce) {
    WriteFile(folder_ / "settings.ini", "SIZE=12\nSIZE=16\n");
    AddFont("a.ttf");
    AddFont("b.ttf");
    // A link to a missing target cannot be followed, so making output_16 fails and both fonts lose
    // their size-16 sheets, reported in one line.
    fs::create_symlink("nowhere", folder_.Path() / "output_16");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(calls_,
              (std::vector<Call>{
                  {"open", 1024, 512, true}, {"a.ttf", 12, 0, true}, {"b.ttf", 12, 0, true}}));
    EXPECT_EQ(stderr_, "glyphgrid: " + fs::current_path().string() +
                           "/output_16: cannot be made: No such file or directory; no sheets of size 16 are "
                           "written\n");
}

// FONT FILES adds .otf and .ttc to what the fonts folder gives; every entry it does not ask for
// stays in the notice of unused files, .ttf included when it is left out.
TEST_F(RunDriverTest, FontFilesChoosesTheKindsRead) {
    // FONT FILES is read without regard to case and drops .ttf from the kinds read, so a.ttf joins
    // d.woff among the unused files.
    WriteFile(folder_ / "settings.ini", "SIZE=12\nFONT FILES=otf,TTC\n");
    for (const char* name : {"a.ttf", "b.OTF", "c.ttc", "d.woff"}) AddFont(name);
    // junk.ttc is not a font, so it is reported as a problem and the status becomes 1, while
    // c.ttc, a copy of a single font, is drawn without a face number.
    WriteFile(folder_ / "fonts/junk.ttc", "not a collection");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(calls_,
              (std::vector<Call>{
                  {"open", 1024, 512, true}, {"b.OTF", 12, 0, true}, {"c.ttc", 12, 0, true}}));
    EXPECT_EQ(bases_, (std::vector<std::string>{"b", "c"}))
        << "a .ttc holding one font is not a collection";
    const std::string fonts = fs::current_path().string() + "/fonts";
    EXPECT_EQ(stderr_, "glyphgrid: " + fonts +
                           "/junk.ttc: cannot be read as a font collection; no sheets are made\n"
                           "glyphgrid: " +
                           fonts +
                           ": 2 files are not used (only \".otf\" and \".ttc\" files are read): "
                           "a.ttf, d.woff\n");
}

// The command line's fonts replace the fonts folder, in their own order, relative ones taken
// from the working folder the tool started in; its sizes replace the settings file's; its
// output folder is made and holds the output folders.
TEST_F(RunDriverTest, CommandLineFontsSizesAndOutputFolder) {
    WriteFile(folder_ / "settings.ini", "SIZE=12\n");
    AddFont("unused.ttf");
    fs::create_directories(folder_.Path() / "mine");
    fs::copy_file(kDejaVu, folder_.Path() / "mine/One.font.ttf");
    RunOptions runOptions;
    // One font is relative to the working folder and one absolute; both are drawn in this order,
    // not in name order.
    runOptions.fontFiles = {"mine/One.font.ttf", SystemPathToText(kDejaVu)};
    runOptions.sizes = {20, 10};
    // The output folder is relative and two levels deep, and the run makes all of it before the
    // size folders go inside.
    runOptions.outputFolder = "out/deep";
    outputRoot_ = CurrentFolder() + "/out/deep/";
    EXPECT_EQ(Run(nullptr, runOptions), 0);
    const std::string mine = fs::current_path().string() + "/mine/One.font.ttf";
    // Fonts from the command line are recorded by full path, each at 20 then 10, in the order
    // given.
    EXPECT_EQ(calls_, (std::vector<Call>{{"open", 1024, 512, true},
                                         {mine, 20, 0, true},
                                         {mine, 10, 0, true},
                                         {kDejaVu, 20, 0, true},
                                         {kDejaVu, 10, 0, true}}));
    // Only the last extension is dropped, so "One.font.ttf" gives the base name "One.font".
    EXPECT_EQ(bases_,
              (std::vector<std::string>{"One.font", "One.font", "DejaVuSans", "DejaVuSans"}));
    EXPECT_TRUE(OutputFolders().empty()) << "nothing in the working folder";
    EXPECT_TRUE(fs::is_directory(folder_.Path() / "out/deep/output_20"));
    // The fonts folder is not read when fonts are given, so its unused.ttf brings no notice.
    EXPECT_EQ(stderr_, "");
}

// A font of the command line that cannot be read, or an output folder that cannot be made, is
// a usage error: one line, status 2, before the settings are read or anything is made.
TEST_F(RunDriverTest, UnusableCommandLineFontOrOutputIsAUsageError) {
    WriteFile(folder_ / "settings.ini", "SIZE=1\n");
    WriteFile(folder_ / "notes.txt", "not a font");
    struct Case {
        std::vector<Text> fonts;
        Text output;
        std::string err;
    };
    const std::string here = fs::current_path().string();
    for (const Case& c :
         {Case{{SystemPathToText(kDejaVu), "missing.ttf"},
               "out",
               here + "/missing.ttf: cannot be used as a --font: No such file or directory"},
          Case{{"notes.txt"},
               "out",
               here + "/notes.txt: cannot be used as a --font: not a font file"},
          Case{{"."}, "out", here + "/.: cannot be used as a --font: not a font file"},
          Case{{SystemPathToText(kDejaVu)},
               "notes.txt/out",
               here + "/notes.txt/out: cannot be made as the --output folder: Not a directory"}}) {
        RunOptions runOptions;
        runOptions.fontFiles = c.fonts;
        runOptions.outputFolder = c.output;
        // The fixture lives on through the loop, so the recorded calls are cleared before each
        // case.
        calls_.clear();
        EXPECT_EQ(Run(nullptr, runOptions), 2);
        EXPECT_TRUE(calls_.empty());
        EXPECT_EQ(stderr_, "glyphgrid: " + c.err + "\n");
        // No "out" folder exists even in the cases where it could be made, which shows the fonts
        // are checked before anything is created.
        EXPECT_FALSE(fs::exists(folder_.Path() / "out"));
        // Each case starts with no problems recorded, so one failure cannot carry its status into
        // the next.
        ResetRunProblems();
    }
}

TEST_F(RunDriverTest, EmptyHooksDoNothing) {
    WriteFile(folder_ / "settings.ini", "SIZE=12\n");
    AddFont("a.ttf");
    ::testing::internal::CaptureStderr();
    // Default-made hooks draw and open nothing, yet the driver still makes output_12 itself and
    // ends with status 0.
    EXPECT_EQ(RunTileSheets(RunHooks{}), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(OutputFolders(), std::set<std::string>{"output_12"});
}

}  // namespace
}  // namespace glyphgrid
