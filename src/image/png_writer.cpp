// PNG encoding through libpng's write callbacks onto a TStream.
#include "image/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

#include "io/stream.h"

namespace glyphgrid {

namespace {

// What the callbacks reach through libpng's io pointer: the stream, and the C++ exception a
// stream operation raised, kept here because it must not unwind through libpng's C frames.
struct PngWriteTarget {
    TStream* stream;
    std::exception_ptr failure;
};

// libpng's own handlers print to stderr; these jump back to EncodePng silently instead.
[[noreturn]] void OnPngError(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void OnPngWrite(png_structp png, png_bytep data, size_t length) {
    auto* target = static_cast<PngWriteTarget*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        while (length > 0) {
            const auto n =
                static_cast<int32_t>(std::min<size_t>(length, std::numeric_limits<int32_t>::max()));
            target->stream->WriteBytes(data, n);
            data += n;
            length -= static_cast<size_t>(n);
        }
    } catch (...) {
        target->failure = std::current_exception();
        failed = true;
    }
    // Outside the handler, so the jump leaves no exception or C++ object half-finished.
    if (failed) png_error(png, "PNG ERROR");
}

void OnPngFlush(png_structp png) {
    auto* target = static_cast<PngWriteTarget*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        target->stream->Flush();
    } catch (...) {
        target->failure = std::current_exception();
        failed = true;
    }
    if (failed) png_error(png, "PNG ERROR");
}

// Owns a libpng write structure and its info structure.
class PngWriteStruct {
  public:
    PngWriteStruct()
        : png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning)) {
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    ~PngWriteStruct() {
        if (png_ != nullptr) png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
    }
    PngWriteStruct(const PngWriteStruct&) = delete;
    PngWriteStruct& operator=(const PngWriteStruct&) = delete;

    bool Ok() const { return png_ != nullptr && info_ != nullptr; }
    png_structp Png() const { return png_; }
    png_infop Info() const { return info_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// Everything one encoding needs, made before libpng is entered: a longjmp back to the setjmp
// in WriteWithLibpng must find every C++ object complete and unchanged.
struct PngJob {
    std::shared_ptr<TPixmap> converted;  // keeps a format conversion alive while it is written
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int transforms = PNG_TRANSFORM_IDENTITY;
    int level = 0;
    int filters = -1;
    int strategy = -1;  // zlib's; -1 for libpng's default
    std::vector<png_bytep> rows;
    // Set for a row-by-row encode: rows stays empty, and each row is made in row before
    // libpng takes it.
    const PngRowFill* fill = nullptr;
    std::vector<uint8_t> row;
    PngWriteTarget target{};
};

// Runs libpng over a prepared job; false after a libpng error. Nothing here is modified
// between setjmp and a jump back to it.
bool WriteWithLibpng(const PngWriteStruct& png, PngJob& job) {
    if (setjmp(png_jmpbuf(png.Png())) != 0) return false;
    png_set_write_fn(png.Png(), &job.target, OnPngWrite, OnPngFlush);
    png_set_compression_level(png.Png(), job.level);
    if (job.filters >= 0) png_set_filter(png.Png(), PNG_FILTER_TYPE_BASE, job.filters);
    if (job.strategy >= 0) png_set_compression_strategy(png.Png(), job.strategy);
    png_set_IHDR(png.Png(), png.Info(), job.width, job.height, 8, job.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job.fill == nullptr) {
        png_set_rows(png.Png(), png.Info(), job.rows.data());
        png_write_png(png.Png(), png.Info(), job.transforms, nullptr);
        return true;
    }
    // What png_write_png does without transforms, one row at a time.
    png_write_info(png.Png(), png.Info());
    for (png_uint_32 y = 0; y < job.height; ++y) {
        (*job.fill)(static_cast<int32_t>(y), job.row.data());
        png_write_row(png.Png(), job.row.data());
    }
    png_write_end(png.Png(), png.Info());
    return true;
}

// Runs a prepared job into the stream; false after a libpng error, failure then holding the
// exception a stream operation raised, if that was the cause.
bool RunJob(PngJob& job, TStream& stream, std::exception_ptr& failure) {
    job.target.stream = &stream;
    PngWriteStruct png;
    const bool written = png.Ok() && WriteWithLibpng(png, job);
    failure = job.target.failure;
    return written;
}

// Encodes the pixmap into the stream. Returns false after a libpng error; failure then holds
// the exception a stream operation raised, if that was the cause.
bool EncodePng(const TPixmap& pixmap, TStream& stream, int32_t level, std::exception_ptr& failure,
               int32_t filters = -1) {
    PngJob job;
    job.filters = filters;
    const TPixmap* image = &pixmap;
    switch (pixmap.format) {
        case FORMAT_GREY8:
            job.colourType = PNG_COLOR_TYPE_GRAY;
            break;
        case FORMAT_RGB24:
            job.colourType = PNG_COLOR_TYPE_RGB;
            break;
        case FORMAT_BGR24:
            job.colourType = PNG_COLOR_TYPE_RGB;
            job.transforms = PNG_TRANSFORM_BGR;
            break;
        case FORMAT_RGBA32:
            break;
        case FORMAT_BGRA32:
            job.transforms = PNG_TRANSFORM_BGR;
            break;
        default:
            job.converted = pixmap.Convert(FORMAT_RGBA32);
            image = job.converted.get();
            break;
    }
    job.width = static_cast<png_uint_32>(image->width);
    job.height = static_cast<png_uint_32>(image->height);
    job.level = level;
    // libpng reads only width x bytes per pixel from each row, so padding never reaches the
    // file, and it copies a row before reordering it, so the pixmap is left as it was.
    job.rows.resize(static_cast<size_t>(std::max(image->height, 0)));
    for (int32_t y = 0; y < image->height; ++y) {
        job.rows[static_cast<size_t>(y)] = image->PixelPtr(0, y);
    }
    return RunJob(job, stream, failure);
}

int32_t ClampLevel(int32_t compression) {
    return std::min(std::max(compression, 0), 9);
}

}  // namespace

int32_t SavePixmapAsPNG(const std::shared_ptr<TPixmap>& pixmap,
                        const std::shared_ptr<TStream>& stream, int32_t compression,
                        int32_t filters) {
    if (stream == nullptr) return 0;
    std::exception_ptr failure;
    const bool encoded = EncodePng(*pixmap, *stream, ClampLevel(compression), failure, filters);
    if (failure) std::rethrow_exception(failure);
    return encoded ? 1 : 0;
}

int32_t SaveGreyAlphaAsPNG(const uint8_t* pixels, int32_t width, int32_t height,
                           const std::shared_ptr<TStream>& stream, int32_t compression,
                           int32_t filters) {
    if (stream == nullptr || width <= 0 || height <= 0) return 0;
    PngJob job;
    job.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    job.width = static_cast<png_uint_32>(width);
    job.height = static_cast<png_uint_32>(height);
    job.level = ClampLevel(compression);
    job.filters = filters;
    // Filtered glyph pages are long runs of one byte (a black page, a white grey channel, rows
    // repeating their neighbours): run-length matching finds those in a third of the time of
    // the default search, with files no larger.
    job.strategy = Z_RLE;
    job.rows.resize(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        // libpng only reads the rows.
        job.rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 2);
    }
    std::exception_ptr failure;
    const bool encoded = RunJob(job, *stream, failure);
    if (failure) std::rethrow_exception(failure);
    return encoded ? 1 : 0;
}

int32_t SavePngRows(const PngRowsFormat& format, const PngRowFill& fill,
                    const std::shared_ptr<TStream>& stream) {
    if (stream == nullptr || format.width <= 0 || format.height <= 0 || !fill) return 0;
    PngJob job;
    job.colourType = format.greyAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGB_ALPHA;
    job.width = static_cast<png_uint_32>(format.width);
    job.height = static_cast<png_uint_32>(format.height);
    job.level = ClampLevel(format.compression);
    job.filters = format.filters;
    if (format.runLength) job.strategy = Z_RLE;
    job.fill = &fill;
    job.row.resize(static_cast<size_t>(format.width) * (format.greyAlpha ? 2 : 4));
    std::exception_ptr failure;
    const bool encoded = RunJob(job, *stream, failure);
    if (failure) std::rethrow_exception(failure);
    return encoded ? 1 : 0;
}

int32_t SavePixmapAsPNG(const std::shared_ptr<TPixmap>& pixmap, const Text& url,
                        int32_t compression) {
    const int32_t level = ClampLevel(compression);
    std::exception_ptr failure;
    if (!url.Empty() && FindText(url, "::", 1) == 0) {
        // A plain path goes through a temporary file that replaces the target only when
        // complete, so a failed save never leaves a truncated PNG or destroys the old one.
        auto file = TSafeFileStream::Create(url);
        if (file == nullptr) return 0;
        const bool encoded = EncodePng(*pixmap, *file, level, failure);
        if (failure) {
            file->Close();
            std::rethrow_exception(failure);
        }
        if (!encoded) {
            file->Close();
            return 0;
        }
        return file->Commit() ? 1 : 0;
    }
    auto stream = OpenUrlStream(url, 0, 1);
    if (stream == nullptr) return 0;
    const bool encoded = EncodePng(*pixmap, *stream, level, failure);
    stream->Close();
    if (failure) std::rethrow_exception(failure);
    return encoded ? 1 : 0;
}

}  // namespace glyphgrid
