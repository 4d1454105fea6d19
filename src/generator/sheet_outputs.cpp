#include "generator/sheet_outputs.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <mutex>
#include <stdexcept>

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

// The most bytes of the back buffer that one grab reads at a time.
constexpr int64_t kGrabBandBytes = 16 << 20;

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

// The back buffer handed a band of rows at a time to the two encoders of a sheet's images,
// which take rows in order: the grabbing reader on this thread (the drawing surface is used
// from it only), which grabs each band as it first needs it, and the waiting reader on another
// thread, which waits for it. A band is let go once both have passed it, and no more than
// kHeldBands are held, the grabbing reader waiting for the other to catch up, so a large sheet
// is never held whole beside the back buffer.
class SharedBands {
  public:
    static constexpr int kGrabbing = 0;
    static constexpr int kWaiting = 1;

    // Bands of the back buffer, or the one band whole when given.
    SharedBands(int32_t width, int32_t height, const std::shared_ptr<TPixmap>& whole)
        : width_(width), height_(height), bandRows_(whole ? height : BandRows(width)) {
        if (whole) {
            bands_.push_back(whole);
            grabbed_ = 1;
        }
    }

    int32_t BandRows() const { return bandRows_; }

    // Band index for a reader, which is done with the bands before it.
    std::shared_ptr<TPixmap> Band(int reader, int32_t index) {
        std::unique_lock<std::mutex> lock(mutex_);
        Pass(reader, index);
        if (reader == kGrabbing) {
            while (index >= grabbed_) GrabNext(lock);
        } else {
            changed_.wait(lock, [&] { return index < grabbed_ || abandoned_; });
            // The grabbing side ended by an exception: this encode is abandoned too.
            if (index >= grabbed_) throw std::runtime_error("the sheet's grab was abandoned");
        }
        return bands_[static_cast<size_t>(index - first_)];
    }

    // The reader takes no more bands.
    void Done(int reader) {
        std::unique_lock<std::mutex> lock(mutex_);
        Pass(reader, std::numeric_limits<int32_t>::max());
    }

    // Grabs (on the grabbing thread, once its own reader is done) the bands the waiting reader
    // still needs, until it is done.
    void Feed() {
        std::unique_lock<std::mutex> lock(mutex_);
        Pass(kGrabbing, std::numeric_limits<int32_t>::max());
        while (passed_[kWaiting] != std::numeric_limits<int32_t>::max() &&
               static_cast<int64_t>(grabbed_) * bandRows_ < height_) {
            GrabNext(lock);
        }
    }

    // Lets a waiting reader out with an exception, once the grabbing side cannot go on.
    void Abandon() {
        std::unique_lock<std::mutex> lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
    }

  private:
    static constexpr int32_t kHeldBands = 4;

    static int32_t BandRows(int32_t width) {
        return std::max<int32_t>(1,
                                 static_cast<int32_t>(kGrabBandBytes / (std::max(width, 1) * 4)));
    }

    void Pass(int reader, int32_t index) {
        passed_[reader] = std::max(passed_[reader], index);
        const int32_t done = std::min(passed_[0], passed_[1]);
        while (first_ < done && !bands_.empty()) {
            bands_.pop_front();
            ++first_;
        }
        changed_.notify_all();
    }

    // Grabs the next band once fewer than kHeldBands are held (or the waiting reader is done),
    // with the lock let go meanwhile.
    void GrabNext(std::unique_lock<std::mutex>& lock) {
        changed_.wait(lock, [&] {
            return grabbed_ - first_ < kHeldBands ||
                   passed_[kWaiting] == std::numeric_limits<int32_t>::max();
        });
        const int32_t y = grabbed_ * bandRows_;
        lock.unlock();
        std::shared_ptr<TPixmap> band = GrabBand(y, width_, std::min(bandRows_, height_ - y));
        lock.lock();
        bands_.push_back(std::move(band));
        ++grabbed_;
        // Bands a reader already passed (the waiting one is done) go at once.
        Pass(kGrabbing, passed_[kGrabbing]);
    }

    const int32_t width_;
    const int32_t height_;
    const int32_t bandRows_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<TPixmap>> bands_;  // bands first_ to grabbed_ - 1
    int32_t first_ = 0;
    int32_t grabbed_ = 0;
    int32_t passed_[2] = {0, 0};
    bool abandoned_ = false;
};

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

// Encodes the white image on this thread and the aliased one on a second thread, side by side,
// both made row by row from the back buffer (or from whole, when given), then runs alongside
// here. Should anything here raise, the second thread is let out and waited for before the
// exception leaves.
void EncodeTwoImages(const PngRowsFormat& format, const std::shared_ptr<TPixmap>& whole,
                     PendingOutput& white, RowMaker whiteRow, PendingOutput& aliased,
                     RowMaker aliasedRow, const std::function<void()>& alongside) {
    SharedBands bands(format.width, format.height, whole);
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
    Written(SavePixmapAsPNG(image, std::shared_ptr<TStream>(file), kPngCompression, filters) != 0);
}

void PendingOutput::EncodeRows(const PngRowsFormat& format, const PngRowFill& fill) {
    if (!file) return;
    errno = 0;
    Written(SavePngRows(format, fill, std::shared_ptr<TStream>(file)) != 0);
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
    const int32_t bandRows =
        std::max<int32_t>(1, static_cast<int32_t>(kGrabBandBytes / (std::max(width, 1) * 4)));
    if (bandRows >= height) return GrabBand(0, width, height);
    std::shared_ptr<TPixmap> sheet = TPixmap::Create(width, height, FORMAT_BGRA32, 4);
    for (int32_t y = 0; y < height; y += bandRows) {
        sheet->Paste(*GrabBand(y, width, std::min(bandRows, height - y)), 0, y);
    }
    return sheet;
}

void EncodeSheetImages(int32_t width, int32_t height, PendingOutput& white, PendingOutput& aliased,
                       const std::function<void()>& alongside, std::shared_ptr<TPixmap>* coverage,
                       int32_t filters) {
    PngRowsFormat format;
    format.width = width;
    format.height = height;
    format.compression = kPngCompression;
    format.filters = filters;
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
        alongside);
    if (coverage) {
        // Nothing reads the grab any more: it becomes the white image in place.
        MakeWhiteSheet(*whole);
        *coverage = whole;
    }
}

void EncodePageImages(int32_t width, int32_t height, PendingOutput& white, PendingOutput& aliased,
                      int32_t filters, std::shared_ptr<TPixmap>* coverage) {
    PngRowsFormat format;
    format.width = width;
    format.height = height;
    format.greyAlpha = true;
    format.compression = kPngCompression;
    format.filters = filters;
    format.runLength = true;
    const std::shared_ptr<TPixmap> whole = coverage ? GrabSheet(width, height) : nullptr;
    // grey, alpha = 255, a for the white image; a, a for the aliased one.
    EncodeTwoImages(
        format, whole, white,
        [](const uint8_t* in, int32_t count, uint8_t* row) {
            for (int32_t x = 0; x < count; ++x, in += 4, row += 2) {
                row[0] = 255;
                row[1] = in[0];
            }
        },
        aliased,
        [](const uint8_t* in, int32_t count, uint8_t* row) {
            for (int32_t x = 0; x < count; ++x, in += 4, row += 2) row[0] = row[1] = in[0];
        },
        {});
    if (coverage) {
        *coverage = TPixmap::Create(width, height, FORMAT_ALPHA8, 1);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = whole->PixelPtr(0, y);
            uint8_t* out = (*coverage)->PixelPtr(0, y);
            for (int32_t x = 0; x < width; ++x) out[x] = in[4 * x];
        }
    }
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
