/*
 * Tests that RegularFile::Open and ReadRegularFile accept and reject the same paths, and that
 * RegularFile::ReadAt returns short or empty reads past the end instead of failing. Each
 * parameterized case builds one path in a fresh TempFolder and opens it both ways with the same
 * byte limit. Both must give the same RegularFileResult, Open must leave the expected errno, and
 * it must hand back a file only on Ok. The /proc case checks that a reported size of 0 does not
 * stop ReadAt.
 */
#include "io/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "io/filesystem.h"
#include "support/temp_folder.h"

namespace glyphgrid {
namespace {

using testing::TempFolder;

// What a path in the test folder is made as.
enum class Kind { TenBytes, Folder, Fifo, Missing };

// One row of the open table: the printed case name, what to build at the path, the byte limit
// given to both readers, the result both must return, and the errno Open must leave.
struct OpenCase {
    const char* name;
    Kind kind;
    uint64_t limit;
    RegularFileResult result;
    int error;  // errno when it cannot be opened, else 0
};

// Lets gtest print a case by its name rather than as raw bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class RegularFileOpen : public ::testing::TestWithParam<OpenCase> {};

// Both ways of reading a file apply the same checks before reading anything.
TEST_P(RegularFileOpen, ChecksTheFileAsReadingItWholeDoes) {
    const OpenCase& c = GetParam();
    TempFolder folder;
    const std::filesystem::path path = folder.Path() / "f";
    switch (c.kind) {
        case Kind::TenBytes:
            std::ofstream(path, std::ios::binary) << "0123456789";
            break;
        case Kind::Folder:
            std::filesystem::create_directory(path);
            break;
        case Kind::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::Missing:
            break;
    }
    const Text text = SystemPathToText(path.string());
    std::unique_ptr<RegularFile> file;
    // errno is cleared first so that the check below sees only what Open set; success and the size
    // and kind rejections must leave it at 0.
    errno = 0;
    EXPECT_EQ(RegularFile::Open(text, c.limit, file), c.result);
    EXPECT_EQ(errno, c.error);
    // A file object comes back exactly when the result is Ok, and stays null otherwise.
    EXPECT_EQ(file != nullptr, c.result == RegularFileResult::Ok);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadRegularFile(text, c.limit, bytes), c.result);
    if (file) {
        // The size Open reports must equal the count read whole; for the ten-byte file both are
        // 10.
        EXPECT_EQ(file->Size(), bytes.size());
    }
}

// Ten bytes under a limit of 10 give Ok and under 9 give TooLarge, so the limit is inclusive.
// Folders and fifos are NotRegular with errno 0, and only the missing path reports ENOENT.
INSTANTIATE_TEST_SUITE_P(
    Files, RegularFileOpen,
    ::testing::Values(OpenCase{"Regular", Kind::TenBytes, 10, RegularFileResult::Ok, 0},
                      OpenCase{"OverTheLimit", Kind::TenBytes, 9, RegularFileResult::TooLarge, 0},
                      OpenCase{"Folder", Kind::Folder, 10, RegularFileResult::NotRegular, 0},
                      OpenCase{"Fifo", Kind::Fifo, 10, RegularFileResult::NotRegular, 0},
                      OpenCase{"Missing", Kind::Missing, 10, RegularFileResult::CannotOpen,
                               ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegularFileRead, ReadsThePartAskedForAndLessAtTheEnd) {
    TempFolder folder;
    const std::filesystem::path path = folder.Path() / "f";
    std::ofstream(path, std::ios::binary) << "0123456789";
    std::unique_ptr<RegularFile> file;
    ASSERT_EQ(RegularFile::Open(SystemPathToText(path.string()), 100, file), RegularFileResult::Ok);
    uint8_t buffer[8] = {};
    // Offset 3, length 4 of "0123456789" gives "3456"; offset 7 asking for 8 gets only the 3 bytes
    // left; offsets 10 and 50 give 0 without error.
    ASSERT_EQ(file->ReadAt(3, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, buffer + 4), "3456");
    ASSERT_EQ(file->ReadAt(7, buffer, 8), 3u);
    EXPECT_EQ(std::string(buffer, buffer + 3), "789");
    EXPECT_EQ(file->ReadAt(10, buffer, 8), 0u);
    EXPECT_EQ(file->ReadAt(50, buffer, 8), 0u);
}

// Files of /proc report a size of 0 and have bytes all the same: the size is what the system
// said, and reading is not bound by it.
TEST(RegularFileRead, AFileThatReportsNoSizeStillReads) {
    std::unique_ptr<RegularFile> file;
    ASSERT_EQ(RegularFile::Open(SystemPathToText("/proc/self/status"), 1 << 20, file),
              RegularFileResult::Ok);
    EXPECT_EQ(file->Size(), 0u);
    uint8_t buffer[5] = {};
    // Five bytes come back although Size reported 0, so ReadAt is not clipped to the reported
    // size.
    ASSERT_EQ(file->ReadAt(0, buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, buffer + 5), "Name:");
}

}  // namespace
}  // namespace glyphgrid
