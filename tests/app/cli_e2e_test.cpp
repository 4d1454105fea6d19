// End-to-end tests of the command line and the run's diagnostics: the real executable, copied
// into temporary folders, started with arguments from other working folders, on Debian's fonts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "command_line_run.h"
#include "gfx/x_probe.h"
#include "support/font_files.h"
#include "support/reference_sheet.h"
#include "support/temp_folder.h"
#include "x_window_watch.h"

namespace glyphgrid::testing {
namespace {

// Runs the real executable end to end and checks its exit status, standard output, standard error
// and the files it leaves behind. Each test starts from the CommandLineRun fixture: a temporary
// root with a tool folder holding a copy of the executable and an empty work folder. Tests then
// add settings.ini files and fonts and start the tool through Run from a chosen working folder,
// optionally with changed environment variables, a display, standard output sent to a full device,
// or a working folder that is removed. They show that the folder used is decided by the FOLDER
// argument or else by the executable's own folder, and never by the working folder, except for an
// installed tool whose folder holds neither fonts nor settings. Snapshot comparisons before and
// after a run prove that failed or informational runs write nothing.
TEST_F(CommandLineRun, FolderArgumentWorksFromAnotherWorkingFolderLikeANoArgumentRun) {
    Settings(work_, "SIZE=12\nSIZE=48\n");
    AddFont(work_, kDejaVuSans, "Sans.ttf");
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // tool_ holds only the copied executable in this test, so a count of one regular file means
    // every output went into work_.
    EXPECT_EQ(Snapshot(tool_).size(), 1u) << "nothing is written beside the executable";

    std::string progress;
    // Each SIZE line in settings.ini gives its own output_<size> folder, and the progress lines
    // are expected in the order the sizes are listed.
    for (int size : {12, 48}) {
        const ExpectedSheet expected = ComputeSheet(kDejaVuSans, size);
        const fs::path base = work_ / ("output_" + std::to_string(size)) / "Sans";
        ExpectSheetFiles(base, expected);
        progress += ProgressLine(base.string(), expected);
    }
    // The elapsed time at the end of the summary varies, so it is taken from the run's own output
    // here; the next check pins its format through Summary, which replaces it with "T".
    EXPECT_EQ(run.out, progress + "glyphgrid: 2 sheets written for 1 font, 0 problems, " +
                           run.out.substr(run.out.rfind(", ") + 2));
    EXPECT_EQ(Summary(run.out), "glyphgrid: 2 sheets written for 1 font, 0 problems, T s\n");

    // The same folder laid out beside the executable and run without arguments gives the
    // same files, byte for byte.
    const fs::path beside = root_ / "beside";
    fs::create_directories(beside);
    fs::copy_file(GLYPHGRID_EXE, beside / "glyphgrid");
    Settings(beside, "SIZE=12\nSIZE=48\n");
    AddFont(beside, kDejaVuSans, "Sans.ttf");
    // Starting from "/" means the working folder tells the run nothing, so the folder can only
    // have come from the executable's own path.
    const RunResult plain = Run(beside / "glyphgrid", {}, "/");
    EXPECT_EQ(plain.status, 0) << plain.err;
    // The expected tree is work_'s snapshot (settings.ini, fonts/Sans.ttf and both sheets) plus
    // the executable's bytes, because beside also holds the executable.
    std::map<std::string, std::string> expected = Snapshot(work_);
    expected["glyphgrid"] = ReadFile(GLYPHGRID_EXE);
    EXPECT_TRUE(Snapshot(beside) == expected);
}

// tool_ and work_ are given different sizes (14 and 15), so the output folder's name shows which
// folder a run used.
TEST_F(CommandLineRun, SymlinkToTheExecutableWorksLikeTheExecutable) {
    Settings(tool_, "SIZE=14\n");
    AddFont(tool_, kDejaVuSans, "Sans.ttf");
    Settings(work_, "SIZE=15\n");
    AddFont(work_, kDejaVuSans, "Sans.ttf");
    const fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    fs::create_symlink(tool_ / "glyphgrid", bin / "glyphgrid");

    // Started through a link in bin, the run must find tool_, the folder of the real executable,
    // and not the link's folder or root_.
    const RunResult plain = Run(bin / "glyphgrid", {}, root_);
    EXPECT_EQ(plain.status, 0) << plain.err;
    ExpectSheetFiles(tool_ / "output_14" / "Sans", ComputeSheet(kDejaVuSans, 14));
    EXPECT_EQ(ListingOrder(bin.string()).size(), 3u)
        << "only the link: nothing is written beside it";

    // "../work" is resolved against the working folder bin, giving root_/work; output_15 appearing
    // only there proves it was not resolved against tool_.
    const RunResult withFolder = Run(bin / "glyphgrid", {"../work"}, bin);
    EXPECT_EQ(withFolder.status, 0) << withFolder.err;
    ExpectSheetFiles(work_ / "output_15" / "Sans", ComputeSheet(kDejaVuSans, 15));
    EXPECT_FALSE(fs::exists(tool_ / "output_15"));
}

// Builds "major.minor.patch" from the FreeType library linked at run time, so the expected
// --version text follows whatever library is installed. The library handle is freed before
// returning.
std::string FreeTypeVersion() {
    FT_Library library = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    FT_Done_FreeType(library);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// One row of the argument table: the command line, the expected exit status, both output streams,
// and how the run is started.
struct ArgumentCase {
    const char* name;
    std::vector<std::string> args;
    // Exit status: 0 for help and version, 1 when standard output cannot be written, 2 for a bad
    // command line or an unusable folder, font or output.
    int status;
    std::string out;  // the whole standard output, or its start when it ends in "..."
    std::string err;  // "{root}" stands for the working folder
    // Where the run starts: with standard output on a full device, or in a folder that is
    // removed once the run is in it.
    enum class Start { Plain, OutputToFullDevice, InRemovedFolder } start = Start::Plain;
};

// Lets googletest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ArgumentCase& c, std::ostream* out) {
    *out << c.name;
}

class ArgumentTest : public CommandLineRun, public ::testing::WithParamInterface<ArgumentCase> {};

// Each command line runs in a folder ready for a run; none but a plain run writes anything.
TEST_P(ArgumentTest, AnswersAndWritesNothing) {
    const ArgumentCase& c = GetParam();
    // The tool folder is made ready for a real run, so any case that failed to stop early would
    // write sheets and fail the snapshot check.
    Settings(tool_, "SIZE=12\n");
    AddFont(tool_, kDejaVuSans, "Sans.ttf");
    // A plain file at the root gives FileAsFolder and OutputThatCannotBeMade a path that exists
    // but is not a folder.
    WriteFile((root_ / "a-file").string(), "not a folder");
    // The snapshot is taken before the removed folder is created. Snapshot lists only regular
    // files, so that empty folder, gone after the run, does not change the comparison.
    const auto before = Snapshot(root_);
    fs::path cwd = root_;
    // Writes to /dev/full fail with "No space left on device", which is how the cases check that a
    // failed write of help or version text gives status 1.
    if (c.start == ArgumentCase::Start::OutputToFullDevice) stdoutTarget_ = "/dev/full";
    if (c.start == ArgumentCase::Start::InRemovedFolder) {
        cwd = root_ / "removed";
        fs::create_directory(cwd);
        // Run's child process enters cwd and then removes it before exec, so the tool starts in a
        // working folder that no longer exists.
        removeWorkingFolder_ = true;
    }
    const RunResult run = Run(tool_ / "glyphgrid", c.args, cwd);
    EXPECT_EQ(run.status, c.status);
    // A trailing "..." marks an expected prefix, so the long usage text is checked only by its
    // first line.
    if (c.out.ends_with("...")) {
        EXPECT_TRUE(run.out.starts_with(c.out.substr(0, c.out.size() - 3))) << run.out;
    } else {
        EXPECT_EQ(run.out, c.out);
    }
    // Expected messages hold "{root}" because the temporary root differs on every run; it is
    // replaced with the canonical root path.
    EXPECT_EQ(run.err, std::regex_replace(c.err, std::regex("\\{root\\}"), root_.string()));
    auto after = Snapshot(root_);
    // Run rewrites both log files on every call, so they are the only files allowed to differ.
    after.erase("logs/stdout.txt");
    after.erase("logs/stderr.txt");
    EXPECT_TRUE(after == before) << "nothing is written";
}

// The version text lists the libpng and zlib versions reported at run time, so the expectation
// follows the installed libraries.
const std::string kVersion = "glyphgrid 1.0.0\nFreeType " + FreeTypeVersion() + "\nlibpng " +
                             png_get_libpng_ver(nullptr) + "\nzlib " + zlibVersion() + "\n";
const std::string kUsageStart = "Usage: glyphgrid [OPTION]... [FOLDER]\n...";
const std::string kSeeHelp = " (glyphgrid --help shows the usage)\n";
const std::string kFullDevice =
    "glyphgrid: standard output cannot be written: No space left on device\n";

// The cases show that help wins over a FOLDER that is missing, that a later option in a cluster
// such as "-h-" is reported even after a known one, and that control characters and stray bytes in
// names appear escaped (\n, \xff) so that each message stays on one line. A missing FOLDER or font
// is reported with its full path under the working folder.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgumentTest,
    ::testing::Values(
        ArgumentCase{"LongHelp", {"--help"}, 0, kUsageStart, ""},
        ArgumentCase{"ShortHelp", {"-h"}, 0, kUsageStart, ""},
        ArgumentCase{"HelpWinsOverAFolder", {"missing", "--help"}, 0, kUsageStart, ""},
        ArgumentCase{"LongVersion", {"--version"}, 0, kVersion, ""},
        ArgumentCase{"ShortVersion", {"-V"}, 0, kVersion, ""},
        ArgumentCase{"HelpToAFullDevice",
                     {"--help"},
                     1,
                     "",
                     kFullDevice,
                     ArgumentCase::Start::OutputToFullDevice},
        ArgumentCase{"VersionToAFullDevice",
                     {"-V"},
                     1,
                     "",
                     kFullDevice,
                     ArgumentCase::Start::OutputToFullDevice},
        ArgumentCase{"DotInARemovedWorkingFolder",
                     {"."},
                     2,
                     "",
                     "glyphgrid: .: cannot be used as the FOLDER: the working folder cannot be "
                     "found: No such file or directory\n",
                     ArgumentCase::Start::InRemovedFolder},
        ArgumentCase{"UnknownLongOption",
                     {"--bogus"},
                     2,
                     "",
                     "glyphgrid: unknown option --bogus" + kSeeHelp},
        ArgumentCase{
            "UnknownShortOption", {"-x"}, 2, "", "glyphgrid: unknown option -x" + kSeeHelp},
        ArgumentCase{"ValueForAFlag",
                     {"--no-window=yes"},
                     2,
                     "",
                     "glyphgrid: unknown option --no-window=yes" + kSeeHelp},
        ArgumentCase{"TwoFolders",
                     {"tool", "work"},
                     2,
                     "",
                     "glyphgrid: more than one FOLDER given (work)" + kSeeHelp},
        ArgumentCase{
            "EmptyFolder", {""}, 2, "", "glyphgrid: the FOLDER is an empty name" + kSeeHelp},
        ArgumentCase{"MissingFolder",
                     {"missing"},
                     2,
                     "",
                     "glyphgrid: {root}/missing: cannot be used as the FOLDER: No such file or "
                     "directory\n"},
        ArgumentCase{
            "FileAsFolder", {"a-file"}, 2, "", "glyphgrid: {root}/a-file: is not a folder\n"},
        ArgumentCase{"SizeThatIsNotANumber",
                     {"-s", "12px"},
                     2,
                     "",
                     "glyphgrid: --size '12px' is not a number of pixels" + kSeeHelp},
        ArgumentCase{"FontThatIsMissing",
                     {"--font=missing.otf", "-s", "12"},
                     2,
                     "",
                     "glyphgrid: {root}/missing.otf: cannot be used as a --font: No such file or "
                     "directory\n"},
        ArgumentCase{"FontThatIsNoFont",
                     {"-f", "tool/glyphgrid", "-f", "a-file"},
                     2,
                     "",
                     "glyphgrid: {root}/tool/glyphgrid: cannot be used as a --font: not a font "
                     "file\n"},
        ArgumentCase{"OutputThatCannotBeMade",
                     {"-o", "a-file/out"},
                     2,
                     "",
                     "glyphgrid: {root}/a-file/out: cannot be made as the --output folder: Not a "
                     "directory\n"},
        ArgumentCase{"SetWithoutAValue",
                     {"--set", "RENDER"},
                     2,
                     "",
                     "glyphgrid: --set 'RENDER' is not KEY=VALUE" + kSeeHelp},
        ArgumentCase{
            "DashInAGroupOfOptions", {"-h-"}, 2, "", "glyphgrid: unknown option -" + kSeeHelp},
        ArgumentCase{"ByteInAGroupOfOptions",
                     {"-\xffV"},
                     2,
                     "",
                     "glyphgrid: unknown option -\\xff" + kSeeHelp},
        ArgumentCase{"ControlCharacterInFolder",
                     {"new\nline"},
                     2,
                     "",
                     "glyphgrid: {root}/new\\nline: cannot be used as the FOLDER: No such file or "
                     "directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineRun, InstalledToolWithoutFolderWorksInTheCurrentFolder) {
    const fs::path prefix = root_ / "prefix";
    // Installs the build tree into a private prefix with CMake; the single quotes keep paths with
    // spaces intact for the shell.
    const std::string install = std::string("'") + GLYPHGRID_CMAKE + "' --install '" +
                                GLYPHGRID_BINARY_DIR + "' --prefix '" + prefix.string() +
                                "' >/dev/null";
    // ASSERT stops the test here, because without an installed copy every later step would fail
    // for an unrelated reason.
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    const fs::path bin = prefix / "bin";
    ASSERT_TRUE(fs::is_regular_file(bin / "glyphgrid"));
    Settings(work_, "SIZE=12\n");
    AddFont(work_, kDejaVuSans, "Sans.ttf");

    // The executable's folder bin holds neither fonts nor settings.ini, so the run falls back to
    // the working folder and says so on standard error, still with status 0.
    const RunResult run = Run(bin / "glyphgrid", {}, work_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "glyphgrid: " + work_.string() +
                           ": working in the current folder (the executable's folder " +
                           bin.string() + " holds neither fonts nor settings.ini)\n");
    const ExpectedSheet expected = ComputeSheet(kDejaVuSans, 12);
    ExpectSheetFiles(work_ / "output_12" / "Sans", expected);
    EXPECT_TRUE(run.out.starts_with(ProgressLine(work_.string() + "/output_12/Sans", expected)))
        << run.out;
    EXPECT_EQ(ListingOrder(bin.string()).size(), 3u) << "nothing is written beside it";

    // Started in its own folder, it works there, which has no fonts.
    const RunResult inBin = Run(bin / "glyphgrid", {}, bin);
    EXPECT_EQ(inBin.status, 0);
    EXPECT_EQ(inBin.err, "glyphgrid: " + bin.string() +
                             "/settings.ini: cannot be opened: No such file or directory; using "
                             "the default settings\nglyphgrid: " +
                             bin.string() +
                             "/fonts: cannot be listed: No such file or directory; no sheets are "
                             "made (the executable's folder is used; \"glyphgrid FOLDER\" works "
                             "in another one)\n");

    // From a folder that was removed there is no current folder to work in.
    const fs::path removed = root_ / "removed";
    fs::create_directory(removed);
    removeWorkingFolder_ = true;
    // With neither a usable executable folder nor a working folder the run cannot start and exits
    // with status 2.
    const RunResult gone = Run(bin / "glyphgrid", {}, removed);
    EXPECT_EQ(gone.status, 2);
    EXPECT_EQ(gone.err,
              "glyphgrid: the working folder cannot be found: No such file or "
              "directory, and the executable's folder " +
                  bin.string() + " holds neither fonts nor settings.ini\n");
    EXPECT_EQ(ListingOrder(bin.string()).size(), 3u);
}

// "\" is an ordinary character of a folder's name: the run works in the folder named, never in
// the one the name would give with "\" read as "/".
TEST_F(CommandLineRun, BackslashInTheFolderNameIsPartOfTheName) {
    // On this platform "proj\sub" is a single folder name, while other is the two-level path the
    // name would mean if "\" were read as "/". Both are made runnable so that using the wrong one
    // would produce sheets.
    const fs::path named = root_ / "w" / "proj\\sub";
    const fs::path other = root_ / "w" / "proj" / "sub";
    AddFont(named, kDejaVuSans, "Sans.ttf");
    Settings(named, "SIZE=12\n");
    AddFont(other, kDejaVuSans, "Other.ttf");
    Settings(other, "SIZE=12\n");

    const RunResult run = Run(tool_ / "glyphgrid", {"w/proj\\sub"}, root_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const ExpectedSheet expected = ComputeSheet(kDejaVuSans, 12);
    ExpectSheetFiles(named / "output_12" / "Sans", expected);
    EXPECT_TRUE(run.out.starts_with(ProgressLine(named.string() + "/output_12/Sans", expected)))
        << run.out;

    // The executable itself in such a folder, run without arguments.
    fs::copy_file(GLYPHGRID_EXE, named / "glyphgrid");
    // The size is changed to 13 so that the second run's output folder cannot be confused with the
    // first one's output_12.
    Settings(named, "SIZE=13\n");
    // A run without arguments from "/" must use named, the folder that holds the executable.
    const RunResult plain = Run(named / "glyphgrid", {}, "/");
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    ExpectSheetFiles(named / "output_13" / "Sans", ComputeSheet(kDejaVuSans, 13));
    // other holds only settings.ini and fonts/Other.ttf, so two files mean neither run wrote
    // there.
    EXPECT_EQ(Snapshot(other).size(), 2u) << "nothing is written in w/proj/sub";
}

TEST_F(CommandLineRun, BackEndNameWithControlCharactersIsShownEscaped) {
    Settings(tool_, "SIZE=12\n");
    AddFont(tool_, kDejaVuSans, "Sans.ttf");
    // The value holds a newline and an escape sequence, which must not reach the terminal raw.
    environment_ = {{"GLYPHGRID_BACKEND", "gl\n\x1b[31m"}};
    // An unknown back end is a warning, not an error: the run goes on with status 0 and reports
    // the back end it then draws with.
    const RunResult run = Run(tool_ / "glyphgrid", {}, root_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "glyphgrid: GLYPHGRID_BACKEND: unknown back end \"gl\\n\\x1b[31m\" ignored; the "
              "known back ends are d3d9, d3d7 and gl\n"
              "glyphgrid: drawing with Direct3D 9\n");
}

TEST_F(CommandLineRun, NoWindowOpensNoWindowUnderADisplay) {
    // The test starts its own X server at 1280×1024 and skips when none can be started, so
    // machines without X still pass.
    testing_gfx::XServer server(1280, 1024);
    if (server.Display().empty()) GTEST_SKIP() << "no X server could be started";
    // Xvfb resets when its last client leaves, refusing connections for a moment; a client
    // held open for the whole test keeps it from resetting between the two runs.
    const testing_gfx::XProbe keeper(server.Display());
    ASSERT_TRUE(keeper.Connected());
    Settings(tool_, "SIZE=12\n");
    AddFont(tool_, kDejaVuSans, "Sans.ttf");
    RunResult run;
    // WindowsCreatedDuring counts the windows created on the display while the callback runs; with
    // --no-window that count must be zero.
    const int withOption = WindowsCreatedDuring(server.Display(), [&] {
        run = Run(tool_ / "glyphgrid", {"--no-window"}, root_, server.Display());
    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(withOption, 0);
    // The first run's sheets are kept so the second run, which shows a window, can be checked for
    // byte-identical output.
    const auto headless = Snapshot(tool_ / "output_12");

    const int without = WindowsCreatedDuring(
        server.Display(), [&] { run = Run(tool_ / "glyphgrid", {}, root_, server.Display()); });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GE(without, 1) << "without the option the run shows its window on the display";
    EXPECT_TRUE(Snapshot(tool_ / "output_12") == headless) << "the files are the same either way";
}

TEST_F(CommandLineRun, MissingFontsFolderIsNoticedWithAHintInTheExecutablesFolder) {
    // Both folders have settings but no fonts folder.
    Settings(tool_, "SIZE=12\n");
    Settings(work_, "SIZE=12\n");
    // The hint that "glyphgrid FOLDER" works elsewhere is added only when the executable's folder
    // was chosen by default. A run given "work" gets the same message without it.
    const RunResult plain = Run(tool_ / "glyphgrid", {}, root_);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "glyphgrid: " + tool_.string() +
                             "/fonts: cannot be listed: No such file or directory; no sheets are "
                             "made (the executable's folder is used; \"glyphgrid FOLDER\" works "
                             "in another one)\n");
    EXPECT_EQ(Summary(plain.out), "glyphgrid: 0 sheets written for 0 fonts, 0 problems, T s\n");
    const RunResult withFolder = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(withFolder.status, 0);
    EXPECT_EQ(withFolder.err, "glyphgrid: " + work_.string() +
                                  "/fonts: cannot be listed: No such file or directory; no "
                                  "sheets are made\n");
    // work_ still holds only its settings.ini, so a run without fonts writes no output folders.
    EXPECT_EQ(Snapshot(root_ / "work").size(), 1u);
}

TEST_F(CommandLineRun, FontsFolderWithoutTtfAndUnusedFontFilesAreNoticed) {
    Settings(work_, "SIZE=12\n");
    // Only ".ttf" is read. The ".otf" and uppercase ".WOFF" files are reported as unused, while
    // notes.txt is not counted among them.
    AddFont(work_, kDejaVuSans, "Sans.otf");
    AddFont(work_, kDejaVuSans, "Sans.WOFF");
    AddFont(work_, kDejaVuSans, "notes.txt");
    const std::string unused = "Sans.otf, Sans.WOFF";  // in name order
    const RunResult run = Run(tool_ / "glyphgrid", {"work"}, root_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "glyphgrid: " + work_.string() +
                  "/fonts: holds no \".ttf\" file; no sheets are made\n"
                  "glyphgrid: " +
                  work_.string() +
                  "/fonts: 2 files are not used (only \".ttf\" files are read): " + unused + "\n");
}

}  // namespace
}  // namespace glyphgrid::testing
