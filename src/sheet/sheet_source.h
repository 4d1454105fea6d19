// Where one sheet's font comes from and where its outputs go: the run driver decides both (a
// file of the fonts folder or one named on the command line, the face of a collection, the
// output folder under the working folder or --output), and the sheet draws and writes them.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace glyphgrid {

struct SheetSource {
    /// The font file as it is opened and named in messages.
    Text fontPath;
    /// The face of a collection; 0 for a file of one font.
    int32_t face = 0;
    /// True for a face of a collection, which messages name with its face.
    bool collection = false;
    /// The outputs' base name: the font file's name less its ending, and "_<face>" for a face
    /// of a collection; a grid sheet of few tiles adds "_[N]" to it.
    Text baseName;
    /// The sheet's output folder, output_<size>, with a trailing "/".
    Text outputFolder;
};

}  // namespace glyphgrid
