#include "export/sheet_outputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <set>

#include "export/preview.h"
#include "export/shared_bands.h"
#include "gfx/draw.h"
#include "gfx/graphics.h"
#include "image/pixmap.h"
#include "image/png_writer.h"
#include "io/filesystem.h"
#include "io/stream.h"
#include "io/temporary_files.h"
#include "report/run_problems.h"

namespace glyphgrid {

namespace {

constexpr int32_t kPngCompression = 5;

// The PNG rows of a sheet image of width x height, at the sheets' compression level.
PngRowsFormat SheetRowsFormat(int32_t width, int32_t height, int32_t filters) {
    PngRowsFormat format;
    format.width = width;
    format.height = height;
    format.compression = kPngCompression;
    format.filters = filters;
    return format;
}

// The most bytes of the back buffer that one grab reads at a time.
constexpr int64_t kGrabBandBytes = 16 << 20;

// The rows of a band of the grab: as many as kGrabBandBytes hold, at least one.
int32_t GrabBandRows(int32_t width) {
    return std::max<int32_t>(1, static_cast<int32_t>(kGrabBandBytes / (std::max(width, 1) * 4)));
}

// Rows y to y + rows - 1 of the back buffer as FORMAT_BGRA32 pixels; black without a drawing
// surface.
std::shared_ptr<TPixmap> GrabBand(int32_t y, int32_t width, int32_t rows) {
    std::shared_ptr<TPixmap> band = GrabPixmap(0, y, width, rows);
    if (!band) {
        band = TPixmap::Create(width, rows, FORMAT_BGRA32, 4);
        band->ClearPixels(static_cast<int32_t>(0xFF000000u));
    } else if (band->format != FORMAT_BGRA32) {
        // The outputs carry the intensity in their alpha channel: a grab in a format without
        // one (Direct3D 7's 24-bit grab) or in another byte order (OpenGL's) is widened to the
        // format the Direct3D 9 grab gives, so every back end writes the same files.
        band = band->Convert(FORMAT_BGRA32);
    }
    return band;
}

// Makes count pixels of an image row from count grabbed FORMAT_BGRA32 pixels.
using RowMaker = void (*)(const uint8_t* in, int32_t count, uint8_t* row);

// The fill of one encode: each row made from the band that holds it.
PngRowFill BandRowFill(SharedBands& bands, int reader, int32_t width, RowMaker make) {
    struct Held {
        int32_t index = -1;
        std::shared_ptr<TPixmap> band;
    };
    auto held = std::make_shared<Held>();
    return [&bands, reader, width, make, held](int32_t y, uint8_t* row) {
        const int32_t index = y / bands.BandRows();
        if (index != held->index) {
            held->band.reset();
            held->band = bands.Band(reader, index);
            held->index = index;
        }
        make(held->band->PixelPtr(0, y - index * bands.BandRows()), width, row);
    };
}

// The fill of an encode that is the only reader of the back buffer: each row made from the band
// that holds it, grabbed when first needed (or from whole, when given) and let go once passed.
PngRowFill OwnBandRowFill(const std::shared_ptr<TPixmap>& whole, int32_t width, int32_t height,
                          RowMaker make) {
    struct Held {
        int32_t index = -1;
        std::shared_ptr<TPixmap> band;
    };
    auto held = std::make_shared<Held>();
    const int32_t bandRows = whole ? std::max(height, 1) : GrabBandRows(width);
    return [whole, width, height, bandRows, make, held](int32_t y, uint8_t* row) {
        const int32_t index = y / bandRows;
        if (index != held->index) {
            held->band.reset();
            held->band = whole ? whole
                               : GrabBand(index * bandRows, width,
                                          std::min(bandRows, height - index * bandRows));
            held->index = index;
        }
        make(held->band->PixelPtr(0, y - index * bandRows), width, row);
    };
}

// Encodes the white image and the aliased one, both made row by row from the back buffer (or
// from whole, when given), then runs alongside. Side by side, the aliased image is encoded on a
// second thread while this one encodes the white image and runs alongside; should anything here
// raise, the second thread is let out and waited for before the exception leaves. Otherwise
// (a sheet drawn beside others, a run asked to use one CPU, or a page too small to be worth a
// thread) one after the other on this thread, each grabbing the bands it reads: the files are
// the same either way.
void EncodeTwoImages(const PngRowsFormat& format, const std::shared_ptr<TPixmap>& whole,
                     PendingOutput& white, RowMaker whiteRow, PendingOutput& aliased,
                     RowMaker aliasedRow, const std::function<void()>& alongside, bool sideBySide) {
    const int32_t width = format.width;
    // A second thread costs milliseconds of CPU to start and to fault in its allocator's
    // memory: more than encoding a small page takes, so small pages go one after the other.
    constexpr int64_t kPixelsWorthASecondThread = int64_t{512} * 512;
    if (!sideBySide || int64_t{width} * format.height < kPixelsWorthASecondThread) {
        white.EncodeRows(format, OwnBandRowFill(whole, width, format.height, whiteRow));
        aliased.EncodeRows(format, OwnBandRowFill(whole, width, format.height, aliasedRow));
        if (alongside) alongside();
        return;
    }
    // Bands of at most kGrabBandBytes, or the one whole grab when given.
    SharedBands bands =
        whole ? SharedBands(whole)
              : SharedBands(format.height, GrabBandRows(width),
                            [width](int32_t y, int32_t rows) { return GrabBand(y, width, rows); });
    std::future<void> aliasedDone = std::async(std::launch::async, [&] {
        struct DoneWith {
            SharedBands& bands;
            ~DoneWith() { bands.Done(SharedBands::kWaiting); }
        } doneWith{bands};
        aliased.EncodeRows(format,
                           BandRowFill(bands, SharedBands::kWaiting, format.width, aliasedRow));
    });
    // Destroyed before the future, whose destructor waits for the second thread.
    struct AbandonOnRaise {
        SharedBands& bands;
        ~AbandonOnRaise() {
            if (std::uncaught_exceptions() > 0) bands.Abandon();
        }
    } abandonOnRaise{bands};
    white.EncodeRows(format, BandRowFill(bands, SharedBands::kGrabbing, format.width, whiteRow));
    if (alongside) alongside();
    bands.Feed();
    aliasedDone.get();
}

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

void PendingOutput::EncodeRows(const PngRowsFormat& format, const PngRowFill& fill) {
    if (!file) return;
    errno = 0;
    try {
        Written(SavePngRows(format, fill, std::shared_ptr<TStream>(file)) != 0);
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
    bool writeFailed = false;
    for (PendingOutput* output : files) {
        if (!output->complete) {
            ReportRunProblem(output->path, "cannot be written" + SystemReason(output->error));
            ready = false;
            // The file was made but its bytes did not all reach the disk (a full disk, a size
            // limit): a write error, which ends the run as it always has, only now with none of
            // the sheet's files put in place. A file that could not even be made is the
            // sheet's problem alone, and the run goes on.
            if (output->file) writeFailed = true;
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
        if (writeFailed) throw TStreamWriteException();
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

// The drawn intensity is the blue channel of the grabbed pixel; the sheet is white on black, so
// every channel carries the same value.
void MakeWhiteSheet(TPixmap& sheet) {
    for (int32_t y = 0; y < sheet.height; ++y) {
        for (int32_t x = 0; x < sheet.width; ++x) {
            const uint32_t a = static_cast<uint32_t>(sheet.ReadPixel(x, y)) & 255u;
            sheet.WritePixel(x, y, static_cast<int32_t>((a << 24) + 16777215u));
        }
    }
}

std::shared_ptr<TPixmap> GrabSheet(int32_t width, int32_t height) {
    // A back end's grab holds the pixels twice for a moment (its copy of the surface and the
    // pixmap made from it, or the pixmap and its conversion), so a large sheet is grabbed a
    // band of rows at a time into the one pixmap that is kept. A default sheet is one band.
    const int32_t bandRows = GrabBandRows(width);
    if (bandRows >= height) return GrabBand(0, width, height);
    std::shared_ptr<TPixmap> sheet = TPixmap::Create(width, height, FORMAT_BGRA32, 4);
    for (int32_t y = 0; y < height; y += bandRows) {
        sheet->Paste(*GrabBand(y, width, std::min(bandRows, height - y)), 0, y);
    }
    return sheet;
}

void EncodeSheetImages(int32_t width, int32_t height, PendingOutput& white, PendingOutput& aliased,
                       const std::function<void()>& alongside, std::shared_ptr<TPixmap>* coverage,
                       int32_t filters, bool sideBySide) {
    const PngRowsFormat format = SheetRowsFormat(width, height, filters);
    // The preview needs the whole white image afterwards: the sheet is then grabbed whole.
    const std::shared_ptr<TPixmap> whole = coverage ? GrabSheet(width, height) : nullptr;
    EncodeTwoImages(
        format, whole, white,
        [](const uint8_t* in, int32_t count, uint8_t* row) {
            for (int32_t x = 0; x < count; ++x, in += 4, row += 4) {
                row[0] = row[1] = row[2] = 255;
                row[3] = in[0];
            }
        },
        aliased,
        [](const uint8_t* in, int32_t count, uint8_t* row) {
            for (int32_t x = 0; x < count; ++x, in += 4, row += 4) std::memset(row, in[0], 4);
        },
        alongside, sideBySide);
    if (coverage) {
        // Nothing reads the grab any more: it becomes the white image in place.
        MakeWhiteSheet(*whole);
        *coverage = whole;
    }
}

void EncodePageImages(int32_t width, int32_t height, PendingOutput& white, PendingOutput* aliased,
                      int32_t filters, std::shared_ptr<TPixmap>* coverage, bool sideBySide) {
    PngRowsFormat format = SheetRowsFormat(width, height, filters);
    format.greyAlpha = true;
    format.runLength = true;
    const std::shared_ptr<TPixmap> whole =
        coverage || !aliased ? GrabSheet(width, height) : nullptr;
    if (!aliased) {
        // The white image alone: one grab, encoded here, with no second thread to feed.
        white.EncodeRows(format, [&whole, width](int32_t y, uint8_t* row) {
            const uint8_t* in = whole->PixelPtr(0, y);
            for (int32_t x = 0; x < width; ++x, in += 4, row += 2) {
                row[0] = 255;
                row[1] = in[0];
            }
        });
    } else {
        // grey, alpha = 255, a for the white image; a, a for the aliased one.
        EncodeTwoImages(
            format, whole, white,
            [](const uint8_t* in, int32_t count, uint8_t* row) {
                for (int32_t x = 0; x < count; ++x, in += 4, row += 2) {
                    row[0] = 255;
                    row[1] = in[0];
                }
            },
            *aliased,
            [](const uint8_t* in, int32_t count, uint8_t* row) {
                for (int32_t x = 0; x < count; ++x, in += 4, row += 2) row[0] = row[1] = in[0];
            },
            {}, sideBySide);
    }
    if (coverage) {
        *coverage = TPixmap::Create(width, height, FORMAT_ALPHA8, 1);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = whole->PixelPtr(0, y);
            uint8_t* out = (*coverage)->PixelPtr(0, y);
            for (int32_t x = 0; x < width; ++x) out[x] = in[4 * x];
        }
    }
}

void EncodeComposedPage(const TPixmap& page, PendingOutput& white, PendingOutput* aliased,
                        int32_t filters) {
    // Pages are mostly runs of the background: zlib's run-length strategy compresses them
    // nearly as well as its default one, in a fraction of the time.
    PngRowsFormat format = SheetRowsFormat(page.width, page.height, filters);
    format.runLength = true;
    white.EncodeRows(format, [&page](int32_t y, uint8_t* row) {
        std::copy_n(page.PixelPtr(0, y), static_cast<size_t>(page.width) * 4, row);
    });
    if (!aliased) return;
    aliased->EncodeRows(format, [&page](int32_t y, uint8_t* row) {
        const uint8_t* in = page.PixelPtr(0, y);
        for (int32_t x = 0; x < page.width; ++x, in += 4, row += 4) {
            const uint32_t a = in[3];
            for (int c = 0; c < 3; ++c) row[c] = static_cast<uint8_t>((in[c] * a + 127u) / 255u);
            row[3] = in[3];
        }
    });
}

std::optional<PendingOutput> WritePreview(const Text& path, const BmfontDescriptor& descriptor,
                                          const std::vector<std::shared_ptr<TPixmap>>& pages,
                                          bool asked, const std::u32string& text) {
    if (!asked) return std::nullopt;
    // The preview is an extra: one that cannot be made is reported and left out, and the
    // sheet's own files are written all the same.
    try {
        size_t leftOut = 0;
        std::shared_ptr<TPixmap> image = ComposePreview(descriptor, pages, text, 0, &leftOut);
        if (leftOut > 0) {
            ReportRunNotice(path,
                            std::to_string(leftOut) +
                                (leftOut == 1 ? " line of the text is" : " lines of the text are") +
                                " left out, to keep the preview within " +
                                std::to_string(kPreviewMaxHeight) + " pixels of height");
        }
        std::optional<PendingOutput> preview;
        preview.emplace(path);
        preview->Encode(std::move(image));
        return preview;
    } catch (const std::bad_alloc&) {
        ReportRunProblem(path, "cannot be made: out of memory; the sheet is written without it");
        return std::nullopt;
    }
}

}  // namespace glyphgrid
