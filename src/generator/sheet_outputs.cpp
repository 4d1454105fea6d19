#include "generator/sheet_outputs.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <mutex>
#include <set>

#include "generator/preview.h"
#include "generator/run_problems.h"
#include "gfx/draw.h"
#include "gfx/graphics.h"
#include "image/pixmap.h"
#include "image/png_writer.h"
#include "io/filesystem.h"
#include "io/stream.h"
#include "io/temporary_files.h"

namespace glyphgrid {

namespace {

constexpr int32_t kPngCompression = 5;

// Removes, once per run and folder, the temporary files of outputs that an earlier run ended
// by a signal or a crash left in the folder of path.
void RemoveStaleTemporaryFilesBeside(const Text& path) {
    static std::mutex guard;
    static std::set<std::u16string> swept;
    const std::u16string& units = path.Units();
    const size_t slash = units.find_last_of(u"/\\");
    const Text folder(slash == std::u16string::npos ? std::u16string() : units.substr(0, slash));
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (!swept.insert(folder.Units()).second) return;
    }
    std::u16string system = folder.Units();
    std::replace(system.begin(), system.end(), u'\\', u'/');
    const int removed =
        RemoveStaleTemporaryFiles(system.empty() ? "." : TextToSystemPath(Text(system)));
    if (removed > 0) {
        ReportRunNotice(folder, "removed " + std::to_string(removed) +
                                    (removed == 1 ? " temporary file" : " temporary files") +
                                    " left by an interrupted earlier run");
    }
}

}  // namespace

PendingOutput::PendingOutput(Text outputPath) : path(std::move(outputPath)) {
    RemoveStaleTemporaryFilesBeside(path);
    errno = 0;
    file = TSafeFileStream::Create(path);
    if (!file) error = errno;
}

void PendingOutput::Written(bool whole) {
    if (!file) return;
    // A complete file is flushed and closed now, and only renamed with the sheet's others, so
    // a sheet of many pages does not hold a descriptor per file, and a full disk shows before
    // any of the sheet's files is put in place.
    complete = whole && file->Finish();
    if (!complete) {
        error = file->Error() ? file->Error() : errno;
        file->Close();
    }
}

void PendingOutput::Encode(const std::shared_ptr<TPixmap>& image, int32_t filters) {
    if (!file) return;
    errno = 0;
    try {
        Written(SavePixmapAsPNG(image, std::shared_ptr<TStream>(file), kPngCompression, filters) !=
                0);
    } catch (const TStreamWriteException&) {
        Written(false);
    }
}

void PendingOutput::EncodeGreyAlpha(const std::vector<uint8_t>& pixels, int32_t width,
                                    int32_t height, int32_t filters) {
    if (!file) return;
    errno = 0;
    try {
        Written(SaveGreyAlphaAsPNG(pixels.data(), width, height, std::shared_ptr<TStream>(file),
                                   kPngCompression, filters) != 0);
    } catch (const TStreamWriteException&) {
        Written(false);
    }
}

void PendingOutput::Write(const std::string& bytes) {
    if (!file) return;
    errno = 0;
    Written(file->Write(bytes.data(), static_cast<int32_t>(bytes.size())) ==
            static_cast<int32_t>(bytes.size()));
}

bool CommitSheetOutputs(const std::vector<PendingOutput*>& outputs) {
    std::vector<PendingOutput*> files;
    for (PendingOutput* output : outputs) {
        if (output) files.push_back(output);
    }
    // Everything that can be known before a rename is checked for every file first, so that a
    // sheet is put in place whole or not at all.
    bool ready = true;
    for (PendingOutput* output : files) {
        if (!output->complete) {
            ReportRunProblem(output->path, "cannot be written" + SystemReason(output->error));
            ready = false;
        }
    }
    if (ready) {
        for (PendingOutput* output : files) {
            if (const int problem = output->file->ReplaceProblem()) {
                ReportRunProblem(output->path, "cannot be written" + SystemReason(problem));
                ready = false;
            }
        }
    }
    if (!ready) {
        for (PendingOutput* output : files) {
            if (output->file) output->file->Close();
        }
        return false;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        errno = 0;
        if (files[i]->file->Commit()) continue;
        const int error = errno;
        for (size_t j = i + 1; j < files.size(); ++j) files[j]->file->Close();
        std::string what = "cannot be written" + SystemReason(error);
        if (i > 0) {
            what += " (after " + std::to_string(i) + " of the sheet's " +
                    std::to_string(files.size()) + " files were replaced)";
        }
        ReportRunProblem(files[i]->path, what);
        return false;
    }
    return true;
}

// The pixel rewrites of the two sheet images. The drawn intensity is the blue channel of the
// grabbed pixel; the sheet is white on black, so every channel carries the same value.
void MakeWhiteSheet(TPixmap& sheet) {
    for (int32_t y = 0; y < sheet.height; ++y) {
        for (int32_t x = 0; x < sheet.width; ++x) {
            const uint32_t a = static_cast<uint32_t>(sheet.ReadPixel(x, y)) & 255u;
            sheet.WritePixel(x, y, static_cast<int32_t>((a << 24) + 16777215u));
        }
    }
}

void MakeAliasedSheet(TPixmap& sheet) {
    for (int32_t y = 0; y < sheet.height; ++y) {
        for (int32_t x = 0; x < sheet.width; ++x) {
            const uint32_t a = static_cast<uint32_t>(sheet.ReadPixel(x, y)) & 255u;
            sheet.WritePixel(x, y, static_cast<int32_t>(a * 16843009u));
        }
    }
}

std::shared_ptr<TPixmap> GrabSheet(int32_t width, int32_t height) {
    std::shared_ptr<TPixmap> sheet = GrabPixmap(0, 0, width, height);
    if (!sheet) {
        sheet = TPixmap::Create(width, height, FORMAT_BGRA32, 4);
        sheet->ClearPixels(static_cast<int32_t>(0xFF000000u));
    } else if (sheet->format != FORMAT_BGRA32) {
        // The outputs carry the intensity in their alpha channel: a grab in a format without
        // one (Direct3D 7's 24-bit grab) or in another byte order (OpenGL's) is widened to the
        // format the Direct3D 9 grab gives, so every back end writes the same files.
        sheet = sheet->Convert(FORMAT_BGRA32);
    }
    return sheet;
}

void EncodeSheetImages(int32_t width, int32_t height, PendingOutput& white, PendingOutput& aliased,
                       const std::function<void()>& alongside, std::shared_ptr<TPixmap>* coverage,
                       int32_t filters) {
    const std::shared_ptr<TPixmap> aliasedImage = GrabSheet(width, height);
    std::future<void> aliasedDone = std::async(std::launch::async, [&] {
        MakeAliasedSheet(*aliasedImage);
        aliased.Encode(aliasedImage, filters);
    });
    const std::shared_ptr<TPixmap> whiteImage = GrabSheet(width, height);
    MakeWhiteSheet(*whiteImage);
    white.Encode(whiteImage, filters);
    if (alongside) alongside();
    aliasedDone.get();
    if (coverage) *coverage = whiteImage;
}

void EncodePageImages(int32_t width, int32_t height, PendingOutput& white, PendingOutput& aliased,
                      int32_t filters, std::shared_ptr<TPixmap>* coverage) {
    const std::shared_ptr<TPixmap> grab = GrabSheet(width, height);
    // grey, alpha = 255, a for the white image; a, a for the aliased one.
    const auto greyAlpha = [&](bool whiteImage) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
        uint8_t* out = pixels.data();
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = grab->PixelPtr(0, y);
            for (int32_t x = 0; x < width; ++x, in += 4, out += 2) {
                out[0] = whiteImage ? 255 : in[0];
                out[1] = in[0];
            }
        }
        return pixels;
    };
    std::future<void> aliasedDone = std::async(std::launch::async, [&] {
        aliased.EncodeGreyAlpha(greyAlpha(false), width, height, filters);
    });
    white.EncodeGreyAlpha(greyAlpha(true), width, height, filters);
    if (coverage) {
        *coverage = TPixmap::Create(width, height, FORMAT_ALPHA8, 1);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = grab->PixelPtr(0, y);
            uint8_t* out = (*coverage)->PixelPtr(0, y);
            for (int32_t x = 0; x < width; ++x) out[x] = in[4 * x];
        }
    }
    aliasedDone.get();
}

std::optional<PendingOutput> WritePreview(const Text& path, const BmfontDescriptor& descriptor,
                                          const std::vector<std::shared_ptr<TPixmap>>& pages,
                                          bool asked, const std::u32string& text) {
    if (!asked) return std::nullopt;
    std::optional<PendingOutput> preview;
    preview.emplace(path);
    preview->Encode(ComposePreview(descriptor, pages, text, 0));
    return preview;
}

}  // namespace glyphgrid
