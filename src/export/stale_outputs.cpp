/*
 * Finds and deletes files that an earlier export left under a sheet's base name and that the
 * current run does not write again. StaleOutputs reads any existing base.fnt and base.json and
 * gets the page names inside each from DescriptorPageFiles. It resolves those names against the
 * base's folder and keeps the ones that exist and are not new outputs. RemoveStaleOutputs then
 * deletes that list and reports each result.
 */
#include "export/stale_outputs.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <regex>

#include "io/filesystem.h"
#include "io/regular_file.h"
#include "report/run_problems.h"
#include "report/sheet_progress.h"

namespace glyphgrid {

namespace {

// An earlier descriptor larger than this is not looked into; the tool's own are far smaller.
constexpr uint64_t kDescriptorLimit = 64 * 1024 * 1024;

// Assembles four bytes from at, least significant first; the caller keeps at + 4 within the bytes.
// For example, bytes 01 02 00 00 give 513.
uint32_t LittleEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// The pages block (3) of the binary form: names, each ended by a zero byte.
std::vector<std::string> BinaryPages(const std::string& bytes) {
    std::vector<std::string> pages;
    // Past the four-byte header, each block is a one-byte type followed by a four-byte size.
    size_t at = 4;
    while (at + 5 <= bytes.size()) {
        const char type = bytes[at];
        const uint32_t size = LittleEndian32(bytes, at + 1);
        at += 5;
        // Comparing against the bytes left, rather than computing at + size, cannot overflow; a
        // block claiming more than remains ends the scan.
        if (size > bytes.size() - at) break;
        if (type == 3) {
            const std::string block = bytes.substr(at, size);
            for (size_t start = 0; start < block.size();) {
                const size_t end = block.find('\0', start);
                // With no zero byte left, end is npos and substr takes the rest, so an
                // unterminated last name is kept; empty names between zeros are dropped later by
                // DescriptorPageFiles.
                pages.push_back(block.substr(start, end - start));
                if (end == std::string::npos) break;
                start = end + 1;
            }
        }
        at += size;
    }
    return pages;
}

// Every match of the pattern's first group.
std::vector<std::string> Matches(const std::string& bytes, const std::regex& pattern) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1].str());
    }
    return found;
}

}  // namespace

std::vector<std::string> DescriptorPageFiles(const std::string& bytes) {
    std::vector<std::string> pages;
    if (bytes.starts_with("BMF")) {
        pages = BinaryPages(bytes);
    } else if (bytes.starts_with("{")) {
        // The JSON form's "pages" list of strings (the common block's "pages" is a number).
        std::smatch list;
        static const std::regex kList("\"pages\"\\s*:\\s*\\[([^\\]]*)\\]");
        if (std::regex_search(bytes, list, kList)) {
            static const std::regex kString("\"((?:[^\"\\\\]|\\\\.)*)\"");
            // Escapes inside a name are not decoded, so a name containing one has a backslash and
            // is then dropped by the filter below.
            pages = Matches(list[1].str(), kString);
        }
    } else {
        // The text and XML forms: each page record's file="...".
        static const std::regex kPage("<?page\\s[^\\n]*?file=\"([^\"]*)\"");
        pages = Matches(bytes, kPage);
    }
    std::vector<std::string> plain;
    for (const std::string& page : pages) {
        // Only bare file names pass, so joining one to the folder cannot leave that folder.
        if (!page.empty() && page.find('/') == std::string::npos &&
            page.find('\\') == std::string::npos && page != "." && page != "..") {
            plain.push_back(page);
        }
    }
    return plain;
}

std::vector<Text> StaleOutputs(const Text& base, const std::vector<Text>& newOutputs) {
    const auto isNew = [&newOutputs](const Text& path) {
        for (const Text& output : newOutputs) {
            if (output.Units() == path.Units()) return true;
        }
        return false;
    };
    // The folder of the outputs, with its "/".
    const std::u16string& units = base.Units();
    // "out/sheet" gives the folder "out/"; a base with no "/" gives an empty folder, and its pages
    // are relative to the current directory.
    const size_t slash = units.find_last_of(u'/');
    const Text folder(slash == std::u16string::npos ? std::u16string()
                                                    : units.substr(0, slash + 1));
    std::vector<Text> stale;
    for (const char* ending : {".fnt", ".json"}) {
        const Text descriptor = base + ending;
        std::vector<uint8_t> bytes;
        // A missing, unreadable or oversized descriptor adds nothing: neither its pages nor
        // itself.
        if (ReadRegularFile(descriptor, kDescriptorLimit, bytes) != RegularFileResult::Ok) continue;
        for (const std::string& page :
             DescriptorPageFiles(std::string(bytes.begin(), bytes.end()))) {
            const Text path = folder + SystemPathToText(page);
            bool listed = isNew(path);
            // A page named by both descriptors is listed only once.
            for (const Text& earlier : stale) listed = listed || earlier.Units() == path.Units();
            if (!listed && PathType(path) == 1) stale.push_back(path);
        }
        // Only a descriptor that was read can get here, so one that does not exist is never
        // listed.
        if (!isNew(descriptor)) stale.push_back(descriptor);
    }
    return stale;
}

void RemoveStaleOutputs(const std::vector<Text>& files) {
    for (const Text& file : files) {
        // Cleared so that SystemReason sees the error of this remove only.
        errno = 0;
        if (std::remove(TextToSystemPath(file).c_str()) != 0) {
            ReportRunNotice(
                file, "is left from an earlier run but cannot be removed" + SystemReason(errno));
            continue;
        }
        const std::string line = ShownPath(file) + ": removed (left from an earlier run)\n";
        // Holds the returned lock across the write and the flush; it is released at the end of
        // each pass.
        const std::unique_lock<std::mutex> keepOff = EndSheetProgressLine();
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace glyphgrid
