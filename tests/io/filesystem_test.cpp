/*
 * Checks the path helpers and folder functions against the real file system in fresh temporary
 * folders, alongside what the standard library and POSIX calls report. The table-driven suites pin
 * down FixPath and RootOfPath on drive, server and plain paths. The other tests cover the working
 * folder, PathType, MakeFolder with and without recursion, folder listings and names that are not
 * valid UTF-8. Listings are integer handles: ListFolder opens one, NextFolderEntry reads until it
 * returns an empty Text, and CloseFolder ends it. WorkingFolder changes the process-wide working
 * folder and restores it when it goes out of scope.
 */
#include "io/filesystem.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "io/stream.h"
#include "support/case_names.h"
#include "support/temp_folder.h"
#include "support/text_printer.h"

namespace glyphgrid {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Goes through SystemPathToText, so names from std::filesystem are converted the same way as names
// that come back from a listing.
Text PathText(const std::string& path) {
    return SystemPathToText(path);
}

// Changes the working folder for one test and restores it afterwards.
class WorkingFolder {
  public:
    // The old folder is saved before the change, so the destructor can restore it.
    explicit WorkingFolder(const std::filesystem::path& folder)
        : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(saved_); }

  private:
    std::filesystem::path saved_;
};

struct FixPathCase {
    const char* path;
    bool drop;
    const char* expected;
};

// gtest uses this to print a parameter in failure messages.
void PrintTo(const FixPathCase& c, std::ostream* out) {
    *out << '"' << c.path << "\" drop=" << c.drop;
}

class FixPathTest : public ::testing::TestWithParam<FixPathCase> {};

TEST_P(FixPathTest, Normalises) {
    EXPECT_EQ(FixPath(GetParam().path, GetParam().drop), Text(GetParam().expected));
}

// Backslashes become slashes, and drop removes one trailing slash except from a root such as
// "C:/", "/" or "//srv/". "C:" and "C:dir" gain a slash after the colon, "dir//" collapses to
// "dir/", and a colon elsewhere is left alone.
INSTANTIATE_TEST_SUITE_P(
    Paths, FixPathTest,
    ::testing::Values(FixPathCase{"C:\\fonts\\", true, "C:/fonts"},
                      FixPathCase{"C:\\fonts\\", false, "C:/fonts/"},
                      FixPathCase{"C:/", true, "C:/"}, FixPathCase{"/", true, "/"},
                      FixPathCase{"//srv", true, "//srv/"}, FixPathCase{"//srv/", true, "//srv/"},
                      FixPathCase{"//srv/share/", true, "//srv/share"},
                      FixPathCase{"C:", true, "C:/"}, FixPathCase{"C:dir", true, "C:/dir"},
                      FixPathCase{"C:/dir", true, "C:/dir"}, FixPathCase{"a::b", true, "a::b"},
                      FixPathCase{"dir//", true, "dir/"}, FixPathCase{"dir/", false, "dir/"},
                      FixPathCase{"/home/me/fonts/", true, "/home/me/fonts"},
                      FixPathCase{"/x/a:b.ttf", true, "/x/a:b.ttf"}, FixPathCase{"", true, ""}),
    [](const auto& info) {
        // The slash flag is added to the name so the two cases for one path get different test
        // names.
        return testing::CaseName(std::string(info.param.path)) +
               (info.param.drop ? "_DropSlash" : "_KeepSlash");
    });

struct RootCase {
    const char* path;
    const char* root;
};

void PrintTo(const RootCase& c, std::ostream* out) {
    *out << '"' << c.path << '"';
}

class RootOfPathTest : public ::testing::TestWithParam<RootCase> {};

TEST_P(RootOfPathTest, FindsTheRoot) {
    EXPECT_EQ(RootOfPath(GetParam().path), Text(GetParam().root));
}

// "//server" without a share and "C:dir" without a slash both have no root, like relative and
// empty paths.
INSTANTIATE_TEST_SUITE_P(Paths, RootOfPathTest,
                         ::testing::Values(RootCase{"//server/share", "//server/"},
                                           RootCase{"//server", ""}, RootCase{"C:/dir", "C:/"},
                                           RootCase{"C:dir", ""}, RootCase{"/usr/share", "/"},
                                           RootCase{"fonts/a.ttf", ""}, RootCase{"", ""}),
                         [](const auto& info) {
                             return testing::CaseName(std::string(info.param.path));
                         });

// Inside a temporary folder the result ends in no slash, while the filesystem root is reported as
// "/".
TEST(FileSystemTest, CurrentFolderFollowsTheWorkingFolder) {
    TempFolder folder;
    {
        WorkingFolder here(folder.Path());
        EXPECT_EQ(CurrentFolder(), PathText(std::filesystem::current_path().string()));
        EXPECT_NE(RightText(CurrentFolder(), 1), Text("/"));
    }
    {
        WorkingFolder root("/");
        EXPECT_EQ(CurrentFolder(), Text("/"));
    }
}

// On this system a backslash in the working folder is an ordinary character, so "proj\\sub" is a
// single folder. The recursive MakeFolder must build under it, not under a new proj folder.
TEST(FileSystemTest, BackslashInTheWorkingFolderIsPartOfItsName) {
    TempFolder folder;
    const std::filesystem::path named = folder.Path() / "proj\\sub";
    std::filesystem::create_directory(named);
    WriteFile((named / "file").string(), "x");
    WorkingFolder here(named);
    EXPECT_EQ(TextToSystemPath(CurrentFolder()), named.string());
    EXPECT_EQ(PathType(CurrentFolder() + "/file"), 1);
    EXPECT_EQ(MakeFolder(CurrentFolder() + "/made/deeper", 1), 1);
    EXPECT_TRUE(std::filesystem::is_directory(named / "made" / "deeper"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "proj")) << "nothing under proj/sub";
}

// PathType gives 0 for missing or special entries, 1 for a plain file and 2 for a folder. A
// trailing slash and a followed symlink still count.
TEST(FileSystemTest, PathTypeTellsFilesFromFolders) {
    TempFolder folder;
    WriteFile(folder / "file", "x");
    std::filesystem::create_directory(folder / "dir");
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder / "file", folder / "link");

    EXPECT_EQ(PathType(PathText(folder / "missing")), 0);
    EXPECT_EQ(PathType(PathText(folder / "file")), 1);
    EXPECT_EQ(PathType(PathText(folder / "link")), 1) << "links are followed";
    EXPECT_EQ(PathType(PathText(folder / "dir")), 2);
    EXPECT_EQ(PathType(PathText(folder / "dir/")), 2);
    EXPECT_EQ(PathType(PathText(folder / "fifo")), 0) << "neither plain file nor folder";
    EXPECT_EQ(PathType(Text()), 0);

    // A path passed as Text with every separator written as a backslash still finds the folder.
    std::u16string backslashed = PathText(folder / "dir").Units();
    std::replace(backslashed.begin(), backslashed.end(), u'/', u'\\');
    EXPECT_EQ(PathType(Text(backslashed)), 2);
}

TEST(FileSystemTest, PathTypeRejectsAngleBracketsWithoutLooking) {
    TempFolder folder;
    // Such names exist on Linux, so a zero here shows that the system was not asked.
    WriteFile(folder / "a<b", "x");
    WriteFile(folder / "a>b", "x");
    EXPECT_EQ(PathType(PathText(folder / "a<b")), 0);
    EXPECT_EQ(PathType(PathText(folder / "a>b")), 0);
}

// Without recursion, only the last part is created. The errno checks show which system call's
// reason is left behind.
TEST(FileSystemTest, MakeFolderWithoutRecursion) {
    TempFolder folder;
    EXPECT_EQ(MakeFolder(PathText(folder / "output_16"), 0), 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "output_16"));

    WriteFile(folder / "output_16/kept", "x");
    EXPECT_EQ(MakeFolder(PathText(folder / "output_16/"), 0), 1) << "an existing folder";
    EXPECT_EQ(ReadFile(folder / "output_16/kept"), "x");

    EXPECT_EQ(MakeFolder(PathText(folder / "missing/child"), 0), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));

    WriteFile(folder / "file", "x");
    EXPECT_EQ(MakeFolder(PathText(folder / "file"), 0), 0);
    EXPECT_EQ(errno, EEXIST) << "the failed mkdir's reason";
    EXPECT_EQ(ReadFile(folder / "file"), "x");

    // Nothing to stat, yet mkdir fails ("File exists"): the link's own reason is given.
    std::filesystem::create_symlink("nowhere", folder / "dangling");
    // A dangling link makes mkdir fail, and errno then holds the link target's ENOENT.
    EXPECT_EQ(MakeFolder(PathText(folder / "dangling"), 0), 0);
    EXPECT_EQ(errno, ENOENT);
    // A self-referring link gives ELOOP.
    std::filesystem::create_symlink(folder / "loop", folder / "loop");
    EXPECT_EQ(MakeFolder(PathText(folder / "loop"), 0), 0);
    EXPECT_EQ(errno, ELOOP);
}

// With recursion, every missing parent is made, and repeating the call on an existing tree still
// returns 1.
TEST(FileSystemTest, MakeFolderWithRecursion) {
    TempFolder folder;
    EXPECT_EQ(MakeFolder(PathText(folder / "a/b/c"), 1), 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a/b/c"));
    EXPECT_EQ(MakeFolder(PathText(folder / "a/b/c"), 1), 1);

    {
        WorkingFolder here(folder / "a");
        // "." and ".." are resolved before folders are made: "x/./y/../z" creates a/x/z and never
        // a/x/y.
        EXPECT_EQ(MakeFolder("x/./y/../z", 1), 1);
        // Here the backslash acts as a separator, so "../up\\down/" makes up/down beside a.
        EXPECT_EQ(MakeFolder("../up\\down/", 1), 1);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a/x/z"));
    EXPECT_FALSE(std::filesystem::exists(folder / "a/x/y"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "up/down"));

    WriteFile(folder / "a/file", "x");
    // A plain file in the middle stops the walk with ENOTDIR and leaves the file untouched.
    EXPECT_EQ(MakeFolder(PathText(folder / "a/file/sub"), 1), 0);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(ReadFile(folder / "a/file"), "x");

    std::filesystem::create_symlink("nowhere", folder / "a/dangling");
    EXPECT_EQ(MakeFolder(PathText(folder / "a/dangling/sub"), 1), 0);
    EXPECT_EQ(errno, ENOENT);
}

// The names of a folder in the order the system enumerates them.
std::vector<std::string> SystemOrder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

TEST(FileSystemTest, ListFolderGivesEveryNameInSystemOrder) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "fonts");
    WriteFile(folder / "fonts/a.ttf", "");
    WriteFile(folder / "fonts/b.TTF", "");
    std::filesystem::create_directory(folder / "fonts/old.ttf");

    // A nonzero handle means the folder was opened. The trailing slash on the path is accepted.
    const int32_t listing = ListFolder(PathText(folder / "fonts/"));
    ASSERT_NE(listing, 0);
    std::vector<Text> names;
    // An empty Text marks the end of the listing.
    for (Text name = NextFolderEntry(listing); !name.Empty(); name = NextFolderEntry(listing)) {
        names.push_back(name);
    }
    std::vector<Text> expected;
    for (const std::string& name : SystemOrder(folder / "fonts"))
        expected.push_back(PathText(name));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.size(), 5u) << "a.ttf, b.TTF, old.ttf, \".\" and \"..\"";
    EXPECT_EQ(NextFolderEntry(listing), Text()) << "the end stays the end";
    EXPECT_EQ(CloseFolder(listing), 0);
    EXPECT_EQ(NextFolderEntry(listing), Text()) << "a closed listing gives nothing";
}

// Handle 0 means failure. An unknown handle reads as an empty listing, and closing handle 0 still
// returns 0.
TEST(FileSystemTest, ListFolderFailures) {
    TempFolder folder;
    WriteFile(folder / "file", "x");
    EXPECT_EQ(ListFolder(PathText(folder / "missing")), 0);
    EXPECT_EQ(ListFolder(PathText(folder / "file")), 0);
    EXPECT_EQ(NextFolderEntry(0), Text());
    EXPECT_EQ(NextFolderEntry(12345), Text());
    EXPECT_EQ(CloseFolder(0), 0);
}

// The folder is empty, so each listing holds just "." and "..". The third read on first is
// therefore the end.
TEST(FileSystemTest, ListingsAreIndependent) {
    TempFolder folder;
    const int32_t first = ListFolder(PathText(folder.Path().string()));
    const int32_t second = ListFolder(PathText(folder.Path().string()));
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_FALSE(NextFolderEntry(first).Empty());
    EXPECT_FALSE(NextFolderEntry(first).Empty());
    EXPECT_TRUE(NextFolderEntry(first).Empty());
    CloseFolder(first);
    EXPECT_FALSE(NextFolderEntry(second).Empty()) << "closing one leaves the other";
    CloseFolder(second);
}

// Each byte that is not part of valid UTF-8 comes back as the unit 0xDC00 plus that byte, for
// example 0xFF as 0xDCFF. TextToSystemPath turns those units back into the raw bytes.
TEST(FileSystemTest, NamesThatAreNotUtf8OpenAgain) {
    TempFolder folder;
    const std::string raw_name = "bad\xFF\xFE\xC3(.ttf";
    WriteFile(folder / raw_name, "font bytes");

    const int32_t listing = ListFolder(PathText(folder.Path().string()));
    ASSERT_NE(listing, 0);
    Text name;
    for (Text entry = NextFolderEntry(listing); !entry.Empty(); entry = NextFolderEntry(listing)) {
        if (entry != Text(".") && entry != Text("..")) name = entry;
    }
    CloseFolder(listing);
    EXPECT_EQ(name, Text(u"bad\xDCFF\xDCFE\xDCC3(.ttf"));
    EXPECT_EQ(TextToSystemPath(name), raw_name);

    const Text prefix = PathText(folder.Path().string()) + "/";
    EXPECT_EQ(PathType(prefix + name), 1);
    const std::vector<uint8_t> bytes = LoadBytes(prefix + name);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "font bytes");

    // An output named after the font keeps the font name's bytes.
    auto out = OpenWriteStream(prefix + LeftText(name, name.Length() - 4) + " - Settings.txt");
    ASSERT_TRUE(out);
    out->WriteLine("1");
    out->Close();
    // WriteLine ends the line with "\r\n".
    EXPECT_EQ(ReadFile(folder / "bad\xFF\xFE\xC3( - Settings.txt"), "1\r\n");
}

// StartFileSystem is expected to remember the folder it started in as StartFolder and then switch
// to the executable's folder. WorkingFolder puts the working folder back afterwards.
TEST(FileSystemTest, StartFileSystemMovesToTheExecutableFolder) {
    TempFolder folder;
    WorkingFolder elsewhere(folder.Path());
    StartFileSystem();
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(ExecutablePath(), PathText(exe.string()));
    EXPECT_EQ(ExecutableFolder(), PathText(exe.parent_path().string()));
    EXPECT_EQ(CurrentFolder(), ExecutableFolder());
    EXPECT_EQ(StartFolder(), PathText(folder.Path().string()));
}

}  // namespace
}  // namespace glyphgrid
