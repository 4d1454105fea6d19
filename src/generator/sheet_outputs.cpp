#include "generator/sheet_outputs.h"

#include <cerrno>
#include <future>

#include "generator/preview.h"
#include "generator/run_problems.h"
#include "gfx/draw.h"
#include "gfx/graphics.h"
#include "image/pixmap.h"
#include "image/png_writer.h"
#include "io/stream.h"

namespace glyphgrid {

namespace {

constexpr int32_t kPngCompression = 5;

}  // namespace

PendingOutput::PendingOutput(Text outputPath) : path(std::move(outputPath)) {
    errno = 0;
    file = TSafeFileStream::Create(path);
    if (!file) error = errno;
}

void PendingOutput::Written(bool whole) {
    complete = file && whole;
    if (file && !whole) error = errno;
    // A complete file is closed now and only renamed at Commit, so a sheet of many pages does
    // not hold a descriptor per file.
    if (complete) file->Finish();
}

void PendingOutput::Encode(const std::shared_ptr<TPixmap>& image, int32_t filters) {
    if (!file) return;
    errno = 0;
    Written(SavePixmapAsPNG(image, std::shared_ptr<TStream>(file), kPngCompression, filters) !=
            0);
}

void PendingOutput::EncodeGreyAlpha(const std::vector<uint8_t>& pixels, int32_t width,
                                    int32_t height, int32_t filters) {
    if (!file) return;
    errno = 0;
    Written(SaveGreyAlphaAsPNG(pixels.data(), width, height, std::shared_ptr<TStream>(file),
                               kPngCompression, filters) != 0);
}

void PendingOutput::Write(const std::string& bytes) {
    if (!file) return;
    errno = 0;
    Written(file->Write(bytes.data(), static_cast<int32_t>(bytes.size())) ==
            static_cast<int32_t>(bytes.size()));
}

bool PendingOutput::Commit() {
    if (complete) {
        errno = 0;
        if (file->Commit()) return true;
        error = errno;
    }
    ReportRunProblem(path, "cannot be written" + SystemReason(error));
    return false;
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

void EncodeSheetImages(int32_t width, int32_t height, PendingOutput& white,
                       PendingOutput& aliased, const std::function<void()>& alongside,
                       std::shared_ptr<TPixmap>* coverage, int32_t filters) {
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
