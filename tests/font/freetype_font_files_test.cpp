// Opening FreeType fonts from files and urls: files that are no font, collections, paths with
// odd bytes, urls of the stream layer, fifos, files changed after loading, and huge sizes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "font/freetype_font.h"
#include "font/freetype_font_checks.h"
#include "font/reference_face.h"
#include "io/filesystem.h"
#include "io/stream.h"
#include "support/font_files.h"
#include "support/temp_folder.h"
#include "support/text_printer.h"

namespace glyphgrid {
namespace {

using testing::ExpectGlyphMatches;
using testing::FileBytes;
using testing::Floor64;
using testing::LargestAcceptedSize;
using testing::Open;
using testing::ReferenceFace;
using testing::ReferenceGlyph;
using testing::TempFolder;
using testing::WriteFile;

struct BadFileCase {
    const char* name;
    // Makes the file in the folder and returns its path.
    std::string (*make)(const TempFolder& folder);
};

void PrintTo(const BadFileCase& c, std::ostream* out) {
    *out << c.name;
}

class UnopenableFontTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(UnopenableFontTest, GivesNull) {
    TempFolder folder;
    const std::string path = GetParam().make(folder);
    EXPECT_EQ(Open(path, 16, 4), nullptr);
    auto loader = std::make_shared<TFreeTypeFontLoader>();
    EXPECT_EQ(loader->LoadFont(SystemPathToText(path), 16, 4), nullptr);
    EXPECT_EQ(CountFontFaces(SystemPathToText(path)).count, 0) << "no face to count either";
}

std::string Truncated(const TempFolder& folder, size_t count) {
    std::vector<uint8_t> bytes = FileBytes(testing::kDejaVuSans);
    bytes.resize(count);
    const std::string path = folder / "truncated.ttf";
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnopenableFontTest,
    ::testing::Values(
        BadFileCase{"Missing", [](const TempFolder& f) { return f / "missing.ttf"; }},
        BadFileCase{"Empty",
                    [](const TempFolder& f) {
                        WriteFile(f / "empty.ttf", "");
                        return f / "empty.ttf";
                    }},
        BadFileCase{"NotAFont",
                    [](const TempFolder& f) {
                        WriteFile(f / "text.ttf", "This is not a font at all.\n");
                        return f / "text.ttf";
                    }},
        BadFileCase{"TruncatedHeader", [](const TempFolder& f) { return Truncated(f, 40); }},
        BadFileCase{"TruncatedTables", [](const TempFolder& f) { return Truncated(f, 600); }},
        BadFileCase{"Folder", [](const TempFolder& f) { return f.Path().string(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Each face of a collection opens as a font of its own, the same font its source file gives.
TEST(FreeTypeFont, FacesOfACollectionAreCountedAndOpened) {
    TempFolder folder;
    const std::string ttc = folder / "pair.ttc";
    ASSERT_TRUE(
        testing::MakeFontCollection(ttc, {testing::kDejaVuSans, testing::kLiberationSerifItalic}));
    const FontFileFaces faces = CountFontFaces(SystemPathToText(ttc));
    EXPECT_EQ(faces.count, 2);
    EXPECT_TRUE(faces.collection);
    EXPECT_EQ(faces.error, 0);
    const std::vector<std::string> sources = {testing::kDejaVuSans,
                                              testing::kLiberationSerifItalic};
    for (int32_t face = 0; face < 2; ++face) {
        const auto font = TFreeTypeFont::LoadFace(SystemPathToText(ttc), face, 20, 4);
        const auto source = Open(sources[static_cast<size_t>(face)], 20, 4);
        ASSERT_TRUE(font && source) << face;
        EXPECT_EQ(font->FamilyName(), source->FamilyName());
        EXPECT_EQ(font->Italic(), source->Italic());
        EXPECT_EQ(font->CountGlyphs(), source->CountGlyphs());
        EXPECT_EQ(font->CharToGlyph(0x416), source->CharToGlyph(0x416));
    }
    EXPECT_EQ(TFreeTypeFont::LoadFace(SystemPathToText(ttc), 2, 20, 4), nullptr);
    EXPECT_EQ(TFreeTypeFont::LoadFace(SystemPathToText(ttc), -1, 20, 4), nullptr);
    TFreeTypeFontLoader loader;
    const auto second = loader.LoadFontFace(SystemPathToText(ttc), 1, 20, 4);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(dynamic_cast<TFreeTypeFont&>(*second).FamilyName(), "Liberation Serif");

    const FontFileFaces single = CountFontFaces(SystemPathToText(testing::kDejaVuSans));
    EXPECT_EQ(single.count, 1);
    EXPECT_FALSE(single.collection);
    EXPECT_EQ(TFreeTypeFont::LoadFace(SystemPathToText(testing::kDejaVuSans), 1, 20, 4), nullptr);
    EXPECT_EQ(CountFontFaces(SystemPathToText(folder / "missing.ttc")).error, ENOENT);
}

TEST(FreeTypeFontLoader, EmptyUrlGivesNull) {
    TFreeTypeFontLoader loader;
    EXPECT_EQ(loader.LoadFont(Text(), 16, 4), nullptr);
}

TEST(FreeTypeFont, PathsKeepTheirBytes) {
    // A UTF-8 name and a name with a byte that is not UTF-8 both open.
    TempFolder folder;
    const std::vector<uint8_t> bytes = FileBytes(testing::kDejaVuSans);
    for (const std::string name : {"f\xC3\xB6nt.ttf", "f\xF6nt.ttf"}) {
        const std::string path = folder / name;
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
        EXPECT_NE(Open(path, 16, 4), nullptr) << path;
    }
}

// Serves named byte blocks under the protocol "fonttest", counting the requests.
class MemoryFontFactory : public TStreamFactory {
  public:
    std::shared_ptr<TStream> CreateStream(const Text& /*url*/, const Text& protocol,
                                          const Text& path, int32_t readable,
                                          int32_t /*writeable*/) override {
        ++requests;
        if (!(protocol == Text("fonttest")) || !readable) return nullptr;
        const auto found = blocks.find(path.ToLatin1());
        if (found == blocks.end()) return nullptr;
        return TMemoryStream::Create(found->second);
    }

    std::map<std::string, std::vector<uint8_t>> blocks;
    int requests = 0;
};

TEST(FreeTypeFont, UrlsWithAProtocolAreReadThroughTheStreamLayer) {
    MemoryFontFactory factory;
    factory.blocks["dejavu"] = FileBytes(testing::kDejaVuSans);
    factory.blocks["empty"] = {};
    factory.blocks["junk"] = std::vector<uint8_t>(5000, 0x5A);

    const auto font = TFreeTypeFont::Load("fonttest::dejavu", 30, 4);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(factory.requests, 1);
    // The font keeps its own copy of the bytes: the served block may change or go.
    std::fill(factory.blocks["dejavu"].begin(), factory.blocks["dejavu"].end(), 0);
    factory.blocks.erase("dejavu");

    ReferenceFace ref(testing::kDejaVuSans, 30);
    ExpectGlyphMatches(*font, ref, 'G', true);
    ExpectGlyphMatches(*font, ref, 0xE6, true);
    EXPECT_EQ(font->Height(), Floor64(ref.Metrics().height));

    EXPECT_EQ(TFreeTypeFont::Load("fonttest::empty", 30, 4), nullptr);
    EXPECT_EQ(TFreeTypeFont::Load("fonttest::junk", 30, 4), nullptr);
    EXPECT_THROW(TFreeTypeFont::Load("fonttest::absent", 30, 4), TStreamReadException);
    EXPECT_THROW(TFreeTypeFont::Load("noprotocol::x", 30, 4), TStreamReadException);
}

TEST(FreeTypeFont, AUrlStartingWithTheSeparatorIsAPath) {
    MemoryFontFactory factory;
    factory.blocks["f.ttf"] = FileBytes(testing::kDejaVuSans);
    TempFolder folder;
    std::filesystem::create_directory(folder.Path() / "::");
    const std::vector<uint8_t> bytes = FileBytes(testing::kDejaVuSans);
    WriteFile((folder.Path() / "::" / "f.ttf").string(), std::string(bytes.begin(), bytes.end()));

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    const auto font = TFreeTypeFont::Load("::/f.ttf", 16, 4);
    const auto missing = TFreeTypeFont::Load("::f.ttf", 16, 4);
    std::filesystem::current_path(previous);

    EXPECT_NE(font, nullptr);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(factory.requests, 0);
}

TEST(FreeTypeFont, PathsWithTheSeparatorInTheirNamesArePlainFiles) {
    // The sheet generator's paths are absolute: "::" in a folder or file name never makes them
    // a stream-layer address, even with a stream factory registered.
    MemoryFontFactory factory;
    TempFolder folder;
    const std::filesystem::path inner = folder.Path() / "work::dir" / "fonts";
    std::filesystem::create_directories(inner);
    const std::vector<uint8_t> bytes = FileBytes(testing::kDejaVuSans);
    ReferenceFace ref(testing::kDejaVuSans, 20);
    for (const std::string name : {"plain.ttf", "a::b.ttf", "::c.ttf"}) {
        SCOPED_TRACE(name);
        const std::string path = (inner / name).string();
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
        const auto font = Open(path, 20, 4);
        ASSERT_NE(font, nullptr);
        ExpectGlyphMatches(*font, ref, 'Q', true);
    }
    EXPECT_EQ(Open((inner / "missing::x.ttf").string(), 20, 4), nullptr);
    EXPECT_EQ(factory.requests, 0);
}

// Opens a FIFO for writing without waiting, so that a reader blocked in open() goes on.
void ReleaseFifoReader(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
}

TEST(FreeTypeFont, AFifoIsNotAFont) {
    TempFolder folder;
    const std::string path = folder / "fifo.ttf";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    auto load = std::async(std::launch::async, [&path] { return Open(path, 16, 4); });
    // Opening a FIFO without a writer would wait for ever; give it ample time, then let it go.
    if (load.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ReleaseFifoReader(path);
        ADD_FAILURE() << "loading a FIFO blocked";
    }
    EXPECT_EQ(load.get(), nullptr);
}

TEST(FreeTypeFont, AFontFileChangedAfterLoadingCannotFaultItsGlyphs) {
    // The font's bytes are read once at load: truncating or overwriting the file afterwards
    // (cp over it during a run) changes nothing about the glyphs still to be rasterised.
    TempFolder folder;
    const std::string path = folder / "changing.ttf";
    const std::vector<uint8_t> bytes = FileBytes(testing::kDejaVuSans);
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
    const auto font = Open(path, 24, 4);
    ASSERT_NE(font, nullptr);
    std::filesystem::resize_file(path, 0);
    ReferenceFace ref(testing::kDejaVuSans, 24);
    for (uint32_t code = 33; code < 256; ++code) {
        if (ref.GlyphOf(code) != 0) ExpectGlyphMatches(*font, ref, code, true);
    }
    WriteFile(path, "overwritten with something else entirely");
    const auto again = Open(path, 24, 4);
    EXPECT_EQ(again, nullptr) << "a later load reads the file as it is then";
}

TEST(FreeTypeFont, BitmapOnlyFontAtAHugeSizeOpensAtItsLargestStrike) {
    // The face accepts only its strike's size; every larger request, up to the largest size
    // settings can give, opens at that size with the same metrics and glyphs.
    ReferenceFace ref(testing::kMisc9x15, 0);
    const int32_t strike = LargestAcceptedSize(ref, 40);
    ASSERT_GT(strike, 0);
    ASSERT_TRUE(ref.SetSize(strike));
    for (const int32_t size : {strike, strike + 1, 100, 65534, 65535, 65536, 1 << 20, INT32_MAX}) {
        SCOPED_TRACE(size);
        const auto font = Open(testing::kMisc9x15, size, 4);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->Height(), Floor64(ref.Metrics().height));
        EXPECT_EQ(font->Ascend(), Floor64(ref.Metrics().ascender));
        ExpectGlyphMatches(*font, ref, 'W', true);
    }
}

}  // namespace
}  // namespace glyphgrid
