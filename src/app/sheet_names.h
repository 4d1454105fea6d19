// The sheets a run makes and the names of their outputs: a NAME template (or engine mode's own)
// expanded for each font and size, and two different sheets refused one name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/sheet_options.h"
#include "sheet/sheet_source.h"
#include "text/text.h"

namespace glyphgrid {

// One sheet the run makes: its font and size, and where its outputs go.
struct PlannedSheet {
    SheetSource source;
    int32_t size = 0;
    /// True when the outputs are named by a NAME template or engine mode rather than the
    /// classic output_<size>/<font>.
    bool named = false;
    /// The font's sheet options (its section's, when the settings file has one for it).
    SheetOptions options;
};

/// The name template of a sheet's options: NAME, or engine mode's own; empty for the classic
/// output_<size>/<font>.
std::string NameTemplate(const SheetOptions& sheet);

/// A template's name for a font at a size. A face of a collection is told apart by "_<face>"
/// after {font} unless the template places {face} itself.
Text ExpandName(const std::string& name, const SheetSource& font, int32_t size);

/// Names each sheet by its template under the output root. False, with the usage error
/// reported, when two different sheets would get one name; the same font at the same size asked
/// for twice is made once.
bool NameSheets(std::vector<PlannedSheet>& sheets, const Text& outputRoot);

}  // namespace glyphgrid
