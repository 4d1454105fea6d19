#include "io/filesystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <vector>

namespace glyphgrid {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Open listings by handle. Handles are never reused, so a stale handle finds nothing rather
// than another listing.
struct Listings {
    std::map<int32_t, DirHandle> open;
    int32_t last_handle = 0;
};

Listings& OpenListings() {
    static Listings listings;
    return listings;
}

Text g_executable_folder;
Text g_executable_path;
Text g_start_folder;

Text WithSlashes(const Text& path) {
    std::u16string units = path.Units();
    std::replace(units.begin(), units.end(), u'\\', u'/');
    return Text(std::move(units));
}

bool IsRoot(const Text& path) {
    return !path.Empty() && path == RootOfPath(path);
}

// The working folder as the system reports it, without a length limit. A "\" in it is a
// character of a folder's name, never a separator.
Text SystemWorkingFolder() {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? SystemPathToLiteralText(cwd.get()) : Text();
}

// Makes a path absolute against the working folder and resolves its "." and ".." parts.
std::vector<Text> AbsoluteParts(const Text& path) {
    const Text absolute = (!path.Empty() && path[0] == u'/') ? path : CurrentFolder() + "/" + path;
    std::vector<Text> parts;
    const std::u16string& units = absolute.Units();
    size_t begin = 0;
    while (begin <= units.size()) {
        size_t end = units.find(u'/', begin);
        if (end == std::u16string::npos) end = units.size();
        const std::u16string part = units.substr(begin, end - begin);
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.emplace_back(part);
        }
        begin = end + 1;
    }
    return parts;
}

}  // namespace

Text FixPath(const Text& path, bool dropTrailingSlash) {
    Text fixed = WithSlashes(path);
    if (LeftText(fixed, 2) == "//") {
        if (FindText(fixed, "/", 3) == 0) fixed = fixed + "/";
    } else {
        const int32_t colon = FindText(fixed, ":", 1);
        if (colon > 0) {
            const bool lone_colon = colon == fixed.Length() || fixed[colon] != u':';
            const int32_t slash = FindText(fixed, "/", 1);
            if (lone_colon && (slash == 0 || slash > colon + 1)) {
                fixed = LeftText(fixed, colon) + "/" + MidText(fixed, colon + 1, -1);
            }
        }
    }
    if (dropTrailingSlash && RightText(fixed, 1) == "/" && !IsRoot(fixed)) {
        fixed = LeftText(fixed, fixed.Length() - 1);
    }
    return fixed;
}

Text RootOfPath(const Text& path) {
    if (LeftText(path, 2) == "//") {
        const int32_t slash = FindText(path, "/", 3);
        return slash > 0 ? LeftText(path, slash) : Text();
    }
    const int32_t colon = FindText(path, ":", 1);
    if (colon > 0 && MidText(path, colon + 1, 1) == "/") return LeftText(path, colon + 1);
    if (LeftText(path, 1) == "/") return Text("/");
    return Text();
}

Text CurrentFolder() {
    return FixPath(SystemWorkingFolder(), false);
}

int32_t PathType(const Text& path) {
    const Text fixed = FixPath(path, false);
    if (FindText(fixed, "<", 1) > 0 || FindText(fixed, ">", 1) > 0) return 0;
    struct stat info {};
    if (stat(TextToSystemPath(fixed).c_str(), &info) != 0) return 0;
    if (S_ISREG(info.st_mode)) return 1;
    if (S_ISDIR(info.st_mode)) return 2;
    return 0;
}

namespace {

// The reason a mkdir of path failed with error. A symbolic link that leads nowhere (dangling,
// or a loop) makes mkdir say "File exists"; following it tells the real reason.
int MakeFolderError(const Text& path, int error) {
    struct stat info {};
    if (error == EEXIST && stat(TextToSystemPath(path).c_str(), &info) != 0) return errno;
    return error;
}

}  // namespace

int32_t MakeFolder(const Text& path, int32_t recurse) {
    const Text fixed = FixPath(path, true);
    // A failed mkdir's errno is kept for the caller's message: the PathType that follows would
    // replace a "Permission denied" with its own "No such file or directory".
    if (!recurse) {
        const int made = mkdir(TextToSystemPath(fixed).c_str(), 0777);
        const int error = made != 0 ? MakeFolderError(fixed, errno) : 0;
        if (PathType(fixed) == 2) return 1;
        errno = made != 0 ? error : ENOTDIR;
        return 0;
    }
    Text prefix;
    for (const Text& part : AbsoluteParts(fixed)) {
        prefix = prefix + "/" + part;
        switch (PathType(prefix)) {
            case 2:
                continue;
            case 1:
                errno = ENOTDIR;
                return 0;
            default: {
                const int made = mkdir(TextToSystemPath(prefix).c_str(), 0777);
                const int error = made != 0 ? MakeFolderError(prefix, errno) : 0;
                if (PathType(prefix) != 2) {
                    errno = made != 0 ? error : ENOTDIR;
                    return 0;
                }
            }
        }
    }
    return 1;
}

int32_t ListFolder(const Text& path) {
    const Text fixed = FixPath(path, true);
    DirHandle dir(opendir(TextToSystemPath(fixed).c_str()));
    if (!dir) return 0;
    Listings& listings = OpenListings();
    const int32_t handle = ++listings.last_handle;
    listings.open.emplace(handle, std::move(dir));
    return handle;
}

Text NextFolderEntry(int32_t listing) {
    Listings& listings = OpenListings();
    const auto found = listings.open.find(listing);
    if (found == listings.open.end()) return Text();
    const dirent* entry = readdir(found->second.get());
    return entry ? SystemPathToText(entry->d_name) : Text();
}

int32_t CloseFolder(int32_t listing) {
    OpenListings().open.erase(listing);
    return 0;
}

void StartFileSystem() {
    g_start_folder = SystemWorkingFolder();

    std::vector<char> buffer(4096);
    ssize_t length = 0;
    for (;;) {
        length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0 || static_cast<size_t>(length) < buffer.size()) break;
        buffer.resize(buffer.size() * 2);
    }
    const std::string exe =
        length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
    g_executable_path = SystemPathToLiteralText(exe);

    // The path comes straight from the kernel, where "\" is an ordinary character of a name,
    // so it is cut at its last "/" as it stands. An executable in the root folder keeps the
    // "/", as one at a drive root would keep it after its colon.
    const size_t slash = exe.rfind('/');
    std::string folder;
    if (slash == 0)
        folder = "/";
    else if (slash != std::string::npos)
        folder = exe.substr(0, slash);
    g_executable_folder = SystemPathToLiteralText(folder);
    if (!folder.empty()) {
        [[maybe_unused]] const int ignored = chdir(folder.c_str());
    }
}

Text ExecutableFolder() {
    return g_executable_folder;
}

Text ExecutablePath() {
    return g_executable_path;
}

Text StartFolder() {
    return g_start_folder;
}

}  // namespace glyphgrid
