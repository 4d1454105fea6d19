// The files of a sheet: each written whole into a temporary file beside its path first, and
// renamed into place only once every file of the sheet is complete and can replace what is in
// its place; and the two images a drawn page of the back buffer becomes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/png_writer.h"
#include "text/text.h"

namespace glyphgrid {

class TPixmap;
class TSafeFileStream;

/// One output file: written into a temporary file beside its path, which CommitSheetOutputs
/// renames into place with the sheet's other files once every one of them is complete. A file
/// that could not be written whole is discarded (its temporary file removed with the stream)
/// rather than left truncated.
struct PendingOutput {
    Text path;
    std::shared_ptr<TSafeFileStream> file;
    /// True once the whole content was written, flushed and closed without an error.
    bool complete = false;
    int error = 0;  ///< the system's reason for the first failure, 0 when none is known

    /// Creates the temporary file. The first output of a run in a folder first removes the
    /// temporary files an interrupted earlier run left there (with a notice).
    explicit PendingOutput(Text outputPath);

    /// Records the outcome of writing the file's contents; a whole file is flushed and closed
    /// here, and only counts as complete when both succeed.
    void Written(bool whole);
    /// Writes a pixmap as PNG at compression level 5, with libpng's row filters limited to
    /// filters (a PNG_FILTER_ mask; -1 for libpng's own choice among all).
    void Encode(const std::shared_ptr<TPixmap>& image, int32_t filters = -1);
    /// Writes an image made row by row by fill (see SavePngRows).
    void EncodeRows(const PngRowsFormat& format, const PngRowFill& fill);
    /// Writes bytes as they are.
    void Write(const std::string& bytes);
};

/// Puts the files of a sheet in place (null entries are skipped), all of them or, where that
/// can be known beforehand, none:
/// - when any file is not complete (a write, flush or close failed, or it could not be
///   created), each such file is reported with the system's reason and none is renamed; when
///   one of them was created but not written whole, a TStreamWriteException then ends the run
///   as any write error does;
/// - when any target cannot be replaced by a rename (a folder in its place, a name longer than
///   the folder allows), each is reported and none is renamed;
/// - otherwise they are renamed in order; should a rename still fail, it is reported with the
///   number of the sheet's files already replaced, and the later ones are not renamed.
/// Every temporary file is gone afterwards. True when every file is in place.
bool CommitSheetOutputs(const std::vector<PendingOutput*>& outputs);

/// A copy of the area (0, 0, width, height) of the back buffer as FORMAT_BGRA32 pixels, read a
/// band of rows at a time so that a large sheet is held only once beside the back buffer.
/// Without a drawing surface (the window could not be opened) there is nothing to read back,
/// and the area is taken as black.
std::shared_ptr<TPixmap> GrabSheet(int32_t width, int32_t height);

/// The white image of a grabbed sheet: alpha the drawn intensity (the blue channel), colour
/// white. Rewritten in place.
void MakeWhiteSheet(TPixmap& sheet);

/// Grabs the area (0, 0, width, height) of the back buffer once and encodes it as the white
/// image (colour white, alpha the drawn intensity: the blue channel) and the aliased one (every
/// channel the intensity), each PNG row made from the grab as libpng asks for it, so that no
/// full-size copy of either image is made. The two encodes are nearly all of a sheet's cost,
/// so they run side by side: the aliased image on a second thread, the white one on this
/// thread, which then runs alongside (the sheet's other outputs). Both threads only read the
/// grab, and the drawing surface is used from this thread only. Should anything here raise,
/// the second thread is waited for before the exception leaves. When coverage is given it
/// receives the white image (alpha = coverage) for later use, made from the grab in place.
/// Without sideBySide both are encoded on this thread, one after the other, and alongside runs
/// after them: for a sheet that is to use one CPU.
void EncodeSheetImages(int32_t width, int32_t height, PendingOutput& white, PendingOutput& aliased,
                       const std::function<void()>& alongside = {},
                       std::shared_ptr<TPixmap>* coverage = nullptr, int32_t filters = -1,
                       bool sideBySide = true);

/// Grabs the area (0, 0, width, height) of the back buffer once and encodes it as the white and
/// the aliased image of an engine page. Every pixel of those images is grey (white, or all four
/// channels alike), so they are written as grey-and-alpha PNGs, which decode to the same
/// pixels in half the bytes: the white image's grey is 255 and its alpha the drawn intensity
/// (the blue channel), the aliased image's grey and alpha both the intensity. Each PNG row is
/// made from the grab as libpng asks for it, the aliased image on a second thread. When
/// coverage is given it receives the intensity as a FORMAT_ALPHA8 pixmap. Without aliased, only
/// the white image is made. Without sideBySide both images are encoded on this thread.
void EncodePageImages(int32_t width, int32_t height, PendingOutput& white, PendingOutput* aliased,
                      int32_t filters, std::shared_ptr<TPixmap>* coverage = nullptr,
                      bool sideBySide = true);

/// Encodes a composed page, straight-alpha FORMAT_RGBA32 pixels, as the white image (the page as
/// it is, RGBA) and the aliased one (the same colours premultiplied by their alpha, alpha kept).
/// Without aliased, only the white image is made.
void EncodeComposedPage(const TPixmap& page, PendingOutput& white, PendingOutput* aliased,
                        int32_t filters);

struct BmfontDescriptor;

/// Writes the preview beside a sheet when the options ask for one: the options' text (or a
/// sample of the sheet's characters) drawn from the pages' coverage and the descriptor as an
/// engine draws it. Null when no preview is asked for.
std::optional<PendingOutput> WritePreview(const Text& path, const BmfontDescriptor& descriptor,
                                          const std::vector<std::shared_ptr<TPixmap>>& pages,
                                          bool asked, const std::u32string& text);

}  // namespace glyphgrid
