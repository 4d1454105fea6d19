/*
 * Tests TSafeFileStream, which writes into a temporary file in the target's folder and puts it at
 * the target name only on Commit. The checks cover the target staying unchanged until Commit, no
 * temporary left after commit, abandonment or failure, Finish releasing the descriptor early,
 * permissions matching a plain write, and write errors surfacing as TStreamWriteException either
 * at once or at Commit. Failures come from three sources: dup2 of /dev/full over the stream's
 * descriptor, a RLIMIT_FSIZE limit, and a 64k tmpfs filled to its last byte. The tmpfs tests skip
 * when mounting is not permitted.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "io/filesystem.h"
#include "io/stream.h"
#include "support/temp_folder.h"
#include "support/text_printer.h"

namespace glyphgrid {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

Text PathText(const std::string& path) {
    return SystemPathToText(path);
}

// Names of the entries directly inside folder; comparing them shows that no temporary file is left
// behind.
std::set<std::string> Names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Deterministic bytes of the given size. i*31 wraps modulo 256 and i/256 shifts each 256-byte
// block, so the blocks differ: i=1 gives 31, and i=256 gives (7936+1)%256 = 1.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 256);
    return bytes;
}

TEST(SafeFileStreamTest, CommitPutsTheFileInPlace) {
    TempFolder folder;
    auto stream = TSafeFileStream::Create(PathText(folder / "sheet.png"));
    ASSERT_TRUE(stream);
    const auto bytes = Pattern(100000);
    stream->WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_FALSE(std::filesystem::exists(folder / "sheet.png")) << "nothing shows before commit";
    EXPECT_TRUE(stream->Commit());
    EXPECT_EQ(ReadFile(folder / "sheet.png"), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"sheet.png"});
    EXPECT_FALSE(stream->Commit()) << "nothing is left to commit";
}

// The process's open file descriptors.
size_t OpenDescriptors() {
    // Counts entries in /proc/self/fd. Every count includes the iterator's own descriptor, so
    // comparing two counts is unaffected by it.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator{}));
}

TEST(SafeFileStreamTest, FinishedFilesHoldNoDescriptorUntilCommitted) {
    TempFolder folder;
    // page_1.png already exists so the test can see its old content survive until Commit.
    WriteFile(folder / "page_1.png", "earlier");
    const size_t before = OpenDescriptors();
    std::vector<std::shared_ptr<TSafeFileStream>> pages;
    for (int page = 0; page < 8; ++page) {
        pages.push_back(
            TSafeFileStream::Create(PathText(folder / ("page_" + std::to_string(page) + ".png"))));
        ASSERT_TRUE(pages.back());
        // WriteLine returns 1 on success and ends the line with CRLF, as the read-back below
        // expects.
        EXPECT_EQ(pages.back()->WriteLine(Text("page ") + IntToText(page)), 1);
        // Finish runs on all eight streams before any Commit, so the descriptor count below shows
        // that each finished stream has closed its file.
        pages.back()->Finish();
    }
    EXPECT_EQ(OpenDescriptors(), before) << "finished files are closed";
    EXPECT_EQ(ReadFile(folder / "page_1.png"), "earlier") << "and not yet in place";
    for (auto& page : pages) EXPECT_TRUE(page->Commit());
    for (int page = 0; page < 8; ++page) {
        EXPECT_EQ(ReadFile(folder / ("page_" + std::to_string(page) + ".png")),
                  "page " + std::to_string(page) + "\r\n");
    }
    EXPECT_EQ(Names(folder.Path()).size(), 8u) << "no temporary file is left";
}

TEST(SafeFileStreamTest, EarlierFileStaysUntilCommit) {
    TempFolder folder;
    WriteFile(folder / "a - Settings.txt", "old");
    auto stream = TSafeFileStream::Create(PathText(folder / "a - Settings.txt"));
    ASSERT_TRUE(stream);
    // The new line is written but only buffered in the temporary, so the old content is still read
    // back.
    EXPECT_EQ(stream->WriteLine("new"), 1);
    EXPECT_EQ(ReadFile(folder / "a - Settings.txt"), "old");
    EXPECT_TRUE(stream->Commit());
    EXPECT_EQ(ReadFile(folder / "a - Settings.txt"), "new\r\n");
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"a - Settings.txt"});
}

TEST(SafeFileStreamTest, AbandonedStreamLeavesNothing) {
    TempFolder folder;
    WriteFile(folder / "kept.txt", "old");
    {
        auto stream = TSafeFileStream::Create(PathText(folder / "kept.txt"));
        ASSERT_TRUE(stream);
        stream->WriteLine("half");
        // A second stream is created and closed while the first is still alive. Close without
        // Commit removes its temporary, leaving kept.txt plus the first stream's temporary.
        auto other = TSafeFileStream::Create(PathText(folder / "new.txt"));
        ASSERT_TRUE(other);
        other->WriteLine("half");
        EXPECT_EQ(other->Close(), 0);
        EXPECT_EQ(Names(folder.Path()).size(), 2u)
            << "one temporary file left, the closed one gone";
    }
    // Leaving the scope destroyed the first stream uncommitted, which removed its temporary and
    // kept the old content.
    EXPECT_EQ(ReadFile(folder / "kept.txt"), "old");
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"kept.txt"});
}

TEST(SafeFileStreamTest, AbandonedAfterAnExceptionLeavesNothing) {
    TempFolder folder;
    WriteFile(folder / "out.png", "old");
    try {
        auto stream = TSafeFileStream::Create(PathText(folder / "out.png"));
        ASSERT_TRUE(stream);
        stream->WriteBytes("PNG", 3);
        // Throwing unwinds the stream without Commit; the catch only swallows the exception so the
        // checks below can run.
        throw TStreamWriteException();
    } catch (const TStreamWriteException&) {
    }
    EXPECT_EQ(ReadFile(folder / "out.png"), "old");
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"out.png"});
}

TEST(SafeFileStreamTest, MissingFolderGivesNone) {
    TempFolder folder;
    // Create returns null both for a missing folder and for a name ending in a slash, and makes no
    // file in either case.
    EXPECT_FALSE(TSafeFileStream::Create(PathText(folder / "no/such/file.png")));
    EXPECT_FALSE(TSafeFileStream::Create(PathText(folder / "trailing/")));
    EXPECT_TRUE(Names(folder.Path()).empty());
}

TEST(SafeFileStreamTest, FailedRenameReturnsFalseAndCleansUp) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "taken");
    WriteFile(folder / "taken/inside", "x");
    // The target is a non-empty folder, so Create succeeds but the final rename over it fails.
    auto stream = TSafeFileStream::Create(PathText(folder / "taken"));
    ASSERT_TRUE(stream);
    stream->WriteLine("data");
    // A failed rename makes Commit return false rather than throw, and the folder and its content
    // are left as they were.
    EXPECT_FALSE(stream->Commit());
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken"));
    EXPECT_EQ(Names(folder / "taken"), std::set<std::string>{"inside"});
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"taken"});
}

TEST(SafeFileStreamTest, BackslashesAndLongNamesWork) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "sub");
    const std::string name(250, 'n');
    std::u16string path = PathText(folder / ("sub/" + name)).Units();
    // Every slash becomes a backslash, so Create must accept backslashes as separators. The
    // 250-character name also has to fit together with the temporary's name.
    std::replace(path.begin(), path.end(), u'/', u'\\');
    auto stream = TSafeFileStream::Create(Text(path));
    ASSERT_TRUE(stream);
    stream->WriteLine("x");
    EXPECT_TRUE(stream->Commit());
    EXPECT_EQ(ReadFile(folder / ("sub/" + name)), "x\r\n");
}

TEST(SafeFileStreamTest, PermissionsMatchAPlainWrite) {
    TempFolder folder;
    WriteFile(folder / "private", "old");
    // An existing 0640 file must still be 0640 after it is replaced.
    std::filesystem::permissions(folder / "private", std::filesystem::perms(0640));
    auto stream = TSafeFileStream::Create(PathText(folder / "private"));
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->Commit());
    EXPECT_EQ(std::filesystem::status(folder / "private").permissions(),
              std::filesystem::perms(0640));

    // Under umask 022 a new file must come out 0644, as 0666 & ~022 gives for a plain create; the
    // old mask is restored right after.
    const mode_t mask = umask(022);
    auto fresh = TSafeFileStream::Create(PathText(folder / "fresh"));
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->Commit());
    umask(mask);
    EXPECT_EQ(std::filesystem::status(folder / "fresh").permissions(),
              std::filesystem::perms(0644));
}

TEST(SafeFileStreamTest, CommitAfterAFailedLineRaises) {
    TempFolder folder;
    WriteFile(folder / "t.txt", "old");
    auto stream = TSafeFileStream::Create(PathText(folder / "t.txt"));
    ASSERT_TRUE(stream);
    // Put the full device under the buffered file, so its writes fail as on a full disk.
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "/dev/full cannot be opened here";
    // dup2 points the descriptor under _cstream's FILE at /dev/full, so the buffered bytes fail
    // when they are flushed.
    ASSERT_GE(dup2(full, fileno(stream->_cstream)), 0);
    close(full);
    // WriteLine reports the lost line as 0 without throwing; Commit then throws and leaves t.txt
    // and the folder as they were.
    EXPECT_EQ(stream->WriteLine("lost"), 0);
    EXPECT_THROW(stream->Commit(), TStreamWriteException);
    EXPECT_EQ(ReadFile(folder / "t.txt"), "old");
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"t.txt"});
}

// Limits the size of files this process may write, making writes past it fail with EFBIG
// the way a full disk fails them; restores the limit and SIGXFSZ afterwards.
class FileSizeLimit {
  public:
    // Saves the current limit and ignores SIGXFSZ, so crossing the limit returns EFBIG instead of
    // ending the process. It then lowers only the soft limit; ok_ records whether setrlimit
    // succeeded.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Puts back the saved limit and the earlier SIGXFSZ handler, so later tests write without a
    // limit.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    bool ok() const { return ok_; }

  private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
    bool ok_ = false;
};

TEST(SafeFileStreamTest, WriteErrorAtFlushRaisesAtCommit) {
    TempFolder folder;
    WriteFile(folder / "out.png", "earlier sheet");
    {
        // 1000 bytes let Create make its empty file, while the 2000 bytes written below exceed the
        // limit.
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.ok());
        auto stream = TSafeFileStream::Create(PathText(folder / "out.png"));
        ASSERT_TRUE(stream);
        const auto bytes = Pattern(2000);  // fits the buffer, so only the flush meets the limit
        EXPECT_EQ(stream->WriteBytes(bytes.data(), 2000), 2000);
        EXPECT_THROW(stream->Commit(), TStreamWriteException);
    }
    EXPECT_EQ(ReadFile(folder / "out.png"), "earlier sheet");
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"out.png"});
}

TEST(SafeFileStreamTest, WriteErrorInTheMiddleRaisesAtOnce) {
    TempFolder folder;
    WriteFile(folder / "out.png", "earlier sheet");
    {
        FileSizeLimit limit(20000);
        ASSERT_TRUE(limit.ok());
        auto stream = TSafeFileStream::Create(PathText(folder / "out.png"));
        ASSERT_TRUE(stream);
        const auto bytes = Pattern(1000);
        // A hundred writes of 1000 bytes would reach 100000, far past the 20000 limit, so a write
        // inside the loop must throw before the loop ends.
        EXPECT_THROW(for (int i = 0; i < 100; ++i) stream->WriteBytes(bytes.data(), 1000),
                     TStreamWriteException);
    }
    EXPECT_EQ(ReadFile(folder / "out.png"), "earlier sheet");
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"out.png"});
}

// A tiny tmpfs that really runs out of space; needs the right to mount.
class FullDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Mounts a 64k tmpfs over the test folder. Mounting needs privilege, so the test skips
        // when it fails.
        if (mount("tmpfs", mount_point_.Path().c_str(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); the full-disk case is covered by the file-size-limit tests";
        }
        mounted_ = true;
    }
    void TearDown() override {
        // MNT_DETACH unmounts lazily, so the unmount succeeds even if something on the mount is
        // still open.
        if (mounted_) umount2(mount_point_.Path().c_str(), MNT_DETACH);
    }
    // Takes every free block of the disk.
    void FillUp() {
        WriteFile(mount_point_ / "filler", "");
        std::FILE* filler = std::fopen((mount_point_ / "filler").c_str(), "wb");
        ASSERT_TRUE(filler);
        // Unbuffered, so each fwrite reaches the disk and fails as soon as space runs out.
        std::setvbuf(filler, nullptr, _IONBF, 0);
        const char block[512] = {};
        // 512-byte blocks are written until one falls short, then single bytes, to take the last
        // partial block as well.
        while (std::fwrite(block, 1, sizeof block, filler) == sizeof block) {
        }
        while (std::fwrite(block, 1, 1, filler) == 1) {
        }
        std::fclose(filler);
    }

    TempFolder mount_point_;
    bool mounted_ = false;
};

TEST_F(FullDiskTest, LargeWriteRaisesAndKeepsTheEarlierFile) {
    WriteFile(mount_point_ / "sheet.png", "earlier sheet");
    {
        auto stream = TSafeFileStream::Create(PathText(mount_point_ / "sheet.png"));
        ASSERT_TRUE(stream);
        // 200000 bytes is about three times the 64k disk, so WriteBytes itself fails and throws.
        const auto bytes = Pattern(200000);
        EXPECT_THROW(stream->WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())),
                     TStreamWriteException);
    }
    EXPECT_EQ(ReadFile(mount_point_ / "sheet.png"), "earlier sheet");
    EXPECT_EQ(Names(mount_point_.Path()), std::set<std::string>{"sheet.png"});
}

TEST_F(FullDiskTest, BufferedWriteRaisesAtCommit) {
    WriteFile(mount_point_ / "sheet - Settings.txt", "earlier");
    FillUp();
    {
        auto stream = TSafeFileStream::Create(PathText(mount_point_ / "sheet - Settings.txt"));
        ASSERT_TRUE(stream) << "creating an empty file needs no block";
        // Five bytes stay in the buffer and are accepted; only the flush at Commit meets the full
        // disk.
        EXPECT_EQ(stream->WriteBytes("224\r\n", 5), 5);
        EXPECT_THROW(stream->Commit(), TStreamWriteException);
    }
    EXPECT_EQ(ReadFile(mount_point_ / "sheet - Settings.txt"), "earlier");
    EXPECT_EQ(Names(mount_point_.Path()),
              (std::set<std::string>{"filler", "sheet - Settings.txt"}));
}

TEST_F(FullDiskTest, ErrorAtFinishRaisesAtCommit) {
    WriteFile(mount_point_ / "sheet.fnt", "earlier");
    FillUp();
    {
        auto stream = TSafeFileStream::Create(PathText(mount_point_ / "sheet.fnt"));
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->WriteBytes("chars count=1\n", 14), 14);
        // Finish closes the file while the disk is full; the failure is not thrown there but at
        // Commit.
        stream->Finish();
        EXPECT_THROW(stream->Commit(), TStreamWriteException);
    }
    EXPECT_EQ(ReadFile(mount_point_ / "sheet.fnt"), "earlier");
    EXPECT_EQ(Names(mount_point_.Path()), (std::set<std::string>{"filler", "sheet.fnt"}));
}

TEST_F(FullDiskTest, WriteLineOnAFullDiskReturnsZero) {
    FillUp();
    auto stream = TSafeFileStream::Create(PathText(mount_point_ / "lines.txt"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->WriteLine("224"), 0);
    EXPECT_THROW(stream->Commit(), TStreamWriteException);
    // A commit that throws never creates the target.
    EXPECT_FALSE(std::filesystem::exists(mount_point_ / "lines.txt"));
}

}  // namespace
}  // namespace glyphgrid
