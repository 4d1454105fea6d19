// Runs the built executable the way a user does: copied into a folder beside settings.ini and
// fonts/, started from any working folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// The system's DejaVu fonts are copied into the tool folder under new names, so these tests need
// them installed.
const char kFontFolder[] = "/usr/share/fonts/truetype/dejavu/";

// status stays -1 when WIFEXITED is false, for example when the tool is killed by a signal.
struct Outcome {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string err;
};

// Each test gets a fresh TempFolder, with the executable copied into its "tool" subfolder by
// SetUp.
class GlyphgridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(tool_folder());
        fs::copy_file(GLYPHGRID_EXE, exe());
    }

    // The tool folder lies one level below root_, so Run(root_.Path()) starts the tool from
    // outside it.
    fs::path tool_folder() const { return root_.Path() / "tool"; }
    fs::path exe() const { return tool_folder() / "glyphgrid"; }

    // Copying under a chosen name lets tests set the case and extension the tool sees, for example
    // B.TTF or c.otf.
    void AddFont(const std::string& source, const std::string& name) {
        fs::create_directories(tool_folder() / "fonts");
        fs::copy_file(kFontFolder + source, tool_folder() / "fonts" / name);
    }

    // Starts the executable in working folder cwd and waits for it.
    Outcome Run(const fs::path& cwd) {
        // Kept in root_ and not in the tool folder, so Entries(tool_folder()) never lists it.
        const fs::path err_file = root_.Path() / "stderr.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // 120 and 121 mark failures in the child before the tool runs, apart from the tool's
            // own statuses; standard output stays inherited.
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0 || chdir(cwd.c_str()) != 0) _exit(120);
            execl(exe().c_str(), "glyphgrid", static_cast<char*>(nullptr));
            _exit(121);
        }
        int wait_status = 0;
        waitpid(pid, &wait_status, 0);
        Outcome outcome;
        if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
        outcome.err = ReadFile(err_file.string());
        return outcome;
    }

    // Lists one level only, and the set makes comparisons ignore directory order.
    std::set<std::string> Entries(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TempFolder root_;
};

TEST_F(GlyphgridTest, MakesOutputFoldersForTheConfiguredSizes) {
    // CRLF line endings, a comment line and a repeated SIZE=12 must still give exactly one folder
    // per distinct size: output_12 and output_16.
    WriteFile((tool_folder() / "settings.ini").string(),
              "; sample\r\nWIDTH=640\r\nHEIGHT=480\r\nSIZE=12\r\nSIZE=16\r\nSIZE=12\r\n");
    AddFont("DejaVuSans.ttf", "B.TTF");
    AddFont("DejaVuSansMono.ttf", "a.ttf");
    AddFont("DejaVuSans.ttf", "c.otf");
    WriteFile((tool_folder() / "fonts/notes.txt").string(), "not a font");

    const Outcome outcome = Run(tool_folder());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The tool's messages carry the folder's canonical path, so the expected text is built from it
    // and not from tool_folder(), which may pass through a symbolic link.
    const std::string folder = fs::canonical(tool_folder()).string();
    EXPECT_EQ(outcome.err,
              "glyphgrid: " + folder +
                  "/settings.ini: the window of 640 x 480 is smaller than the 1024 x "
                  "512 sheet; tiles beyond it come out blank\n"
                  "glyphgrid: " +
                  folder + "/fonts: 1 file is not used (only \".ttf\" files are read): c.otf\n");
    EXPECT_EQ(Entries(tool_folder()), (std::set<std::string>{"glyphgrid", "settings.ini", "fonts",
                                                             "output_12", "output_16"}));
    EXPECT_TRUE(fs::is_directory(tool_folder() / "output_12"));
    EXPECT_TRUE(fs::is_directory(tool_folder() / "output_16"));
}

// settings.ini and fonts in the working folder are ignored: only size 20 from beside the
// executable is made, and nothing is written where the tool was started.
TEST_F(GlyphgridTest, WorksBesideItsExecutableFromAnyWorkingFolder) {
    WriteFile((tool_folder() / "settings.ini").string(), "SIZE=20\n");
    AddFont("DejaVuSerif.ttf", "Serif.ttf");
    const fs::path elsewhere = root_.Path() / "elsewhere";
    fs::create_directory(elsewhere);
    WriteFile((elsewhere / "settings.ini").string(), "SIZE=30\n");
    fs::create_directory(elsewhere / "fonts");
    fs::copy_file(std::string(kFontFolder) + "DejaVuSans.ttf", elsewhere / "fonts/x.ttf");

    const Outcome outcome = Run(elsewhere);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::is_directory(tool_folder() / "output_20"));
    EXPECT_FALSE(fs::exists(tool_folder() / "output_30"));
    EXPECT_EQ(Entries(elsewhere), (std::set<std::string>{"settings.ini", "fonts"}))
        << "nothing is written in the folder the tool was started from";
}

// Started from root_, with no fonts folder beside the executable, the run succeeds and adds
// nothing to the tool folder.
TEST_F(GlyphgridTest, NoFontsFolderCreatesNothing) {
    WriteFile((tool_folder() / "settings.ini").string(), "SIZE=12\n");
    const Outcome outcome = Run(root_.Path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(Entries(tool_folder()), (std::set<std::string>{"glyphgrid", "settings.ini"}));
}

// .otf and .ttc files alone make no output folder, even for a configured size.
TEST_F(GlyphgridTest, OnlyTtfFilesMakeOutputFolders) {
    WriteFile((tool_folder() / "settings.ini").string(), "SIZE=12\n");
    AddFont("DejaVuSans.ttf", "sans.otf");
    AddFont("DejaVuSans.ttf", "sans.ttc");
    const Outcome outcome = Run(tool_folder());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_FALSE(fs::exists(tool_folder() / "output_12"));
}

// Without settings.ini the default size 16 is used, and standard error holds exactly one line,
// which names settings.ini.
TEST_F(GlyphgridTest, MissingSettingsGiveTheDefaultsWithANotice) {
    AddFont("DejaVuSans.ttf", "Sans.ttf");
    const Outcome outcome = Run(tool_folder());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::is_directory(tool_folder() / "output_16"));
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
    EXPECT_NE(outcome.err.find("settings.ini"), std::string::npos) << outcome.err;
}

// A backslash is legal in a Linux file name; such a font is skipped, no folder is made, and the
// warning names the file as it stands.
TEST_F(GlyphgridTest, BackslashFontNamesAreSkippedWithAWarning) {
    WriteFile((tool_folder() / "settings.ini").string(), "SIZE=12\n");
    AddFont("DejaVuSans.ttf", "sub\\Sans.ttf");
    const Outcome outcome = Run(tool_folder());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_FALSE(fs::exists(tool_folder() / "output_12"));
    EXPECT_NE(outcome.err.find("sub\\Sans.ttf"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace glyphgrid
