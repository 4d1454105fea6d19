/*
 * Tests the temporary-file helpers: stale-name detection against the names safe output streams
 * really create, and a registry that deletes registered files on request. For each output name a
 * stream is created, its .tmp file is found in the folder, and the process-id field is located in
 * that name. The unchanged name must not count as stale, while the same name with that field
 * rewritten must.
 */
#include "io/temporary_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/filesystem.h"
#include "io/stream.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

using testing::TempFolder;

// The name of the one temporary file in folder; empty when there is none.
std::string TemporaryName(const std::filesystem::path& folder) {
    // Directory order is unspecified, so with several .tmp files present any one of them may be
    // returned.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name.ends_with(".tmp")) return name;
    }
    return {};
}

// The names output streams really give their temporary files are the ones a later run
// recognises, once their process is gone; never while it runs.
TEST(TemporaryFilesTest, AStreamsOwnTemporaryFileIsStaleOnlyOnceItsProcessIsGone) {
    TempFolder folder;
    for (const std::string& output :
         std::vector<std::string>{"Sans_White.png", "Sans.fnt", "Sans.json", "Sans - Settings.txt",
                                  std::string(240, 'n')}) {
        auto stream = TSafeFileStream::Create(SystemPathToText(folder / output));
        ASSERT_TRUE(stream);
        const std::string name = TemporaryName(folder.Path());
        // The id is wrapped in dots so rfind matches the whole field, not digits that happen to
        // appear inside the output name.
        std::string pid = ".";
        pid += std::to_string(getpid());
        pid += '.';
        const size_t at = name.rfind(pid);
        ASSERT_NE(at, std::string::npos) << name;
        // While this process lives, its own temporary file must not be reported stale.
        EXPECT_FALSE(IsStaleTemporaryFileName(name)) << name;
        const std::string ended =
            name.substr(0, at) + ".2147483646." + name.substr(at + pid.size());
        EXPECT_TRUE(IsStaleTemporaryFileName(ended)) << ended;
        // An extra suffix breaks the pattern, as does the missing leading dot below.
        EXPECT_FALSE(IsStaleTemporaryFileName(ended + ".bak"));
        EXPECT_FALSE(IsStaleTemporaryFileName(ended.substr(1))) << "no leading dot";
    }
    // Nothing in the folder counts as stale for the sweep.
    EXPECT_EQ(RemoveStaleTemporaryFiles(folder.Path()), 0);
}

TEST(TemporaryFilesTest, RegisteredFilesAreRemovedAndUnregisteredOnesKept) {
    TempFolder folder;
    testing::WriteFile(folder / "registered", "x");
    testing::WriteFile(folder / "released", "x");
    // Each registration returns a non-negative handle, which is later used to unregister.
    const int kept = RegisterTemporaryFile(folder / "registered");
    const int released = RegisterTemporaryFile(folder / "released");
    ASSERT_GE(kept, 0);
    ASSERT_GE(released, 0);
    // Unregistering before the sweep is what keeps released on disk.
    UnregisterTemporaryFile(released);
    RemoveRegisteredTemporaryFiles();
    EXPECT_FALSE(std::filesystem::exists(folder / "registered"));
    EXPECT_TRUE(std::filesystem::exists(folder / "released"));
}

}  // namespace
}  // namespace glyphgrid
