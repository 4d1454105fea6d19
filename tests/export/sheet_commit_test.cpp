// Putting a sheet's files in place: all of them or, when a rename fails after every check,
// the ones before it, with a message that says how many were replaced.
#include "export/sheet_outputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "io/filesystem.h"
#include "report/run_problems.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

TEST(CommitSheetOutputsTest, ARenameFailingAfterTheChecksSaysHowManyFilesWereReplaced) {
    TempFolder folder;
    const std::filesystem::path a = folder.Path() / "a";
    const std::filesystem::path b = folder.Path() / "b";
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    const std::string one = (a / "one.png").string();
    const std::string two = (b / "two.png").string();
    const std::string three = (a / "three.png").string();
    WriteFile(one, "old 1");
    WriteFile(three, "old 3");
    PendingOutput first(SystemPathToText(one));
    PendingOutput second(SystemPathToText(two));
    PendingOutput third(SystemPathToText(three));
    first.Write("new 1");
    second.Write("new 2");
    third.Write("new 3");
    ASSERT_TRUE(first.complete && second.complete && third.complete);
    // The second file's folder goes away between its writing and its rename.
    std::filesystem::rename(b, folder.Path() / "moved");

    ResetRunProblems();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(CommitSheetOutputs({&first, nullptr, &second, &third}));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "glyphgrid: " + two +
                       ": cannot be written: No such file or directory (after 1 of the sheet's 3 "
                       "files were replaced)\n");
    EXPECT_EQ(RunProblemCount(), 1);
    ResetRunProblems();
    EXPECT_EQ(ReadFile(one), "new 1");
    EXPECT_EQ(ReadFile(three), "old 3");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(a)) ++files;
    EXPECT_EQ(files, 2u) << "the third file's temporary file is removed";
}

}  // namespace
}  // namespace glyphgrid
