#include "app/sheet_names.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "io/filesystem.h"
#include "report/run_problems.h"

namespace glyphgrid {

// The name template of a sheet's options: NAME, or engine mode's own; empty for the classic
// output_<size>/<font>.
std::string NameTemplate(const SheetOptions& sheet) {
    if (!sheet.name_template.empty()) return sheet.name_template;
    return sheet.engine_mode ? "{font}_{size}" : std::string();
}

// A template's name for a font at a size. A face of a collection is told apart by "_<face>"
// after {font} unless the template places {face} itself.
Text ExpandName(const std::string& name, const SheetSource& font, int32_t size) {
    const bool placesFace = name.find("{face}") != std::string::npos;
    Text fontName = font.baseName;
    if (placesFace && font.collection) {
        fontName = LeftText(fontName, fontName.Length() - 1 - IntToText(font.face).Length());
    }
    Text expanded;
    size_t at = 0;
    while (at < name.size()) {
        const size_t open = name.find('{', at);
        expanded = expanded + SystemPathToText(name.substr(at, open - at));
        if (open == std::string::npos) break;
        const size_t close = name.find('}', open);
        const std::string field = name.substr(open, close - open + 1);
        if (field == "{font}") expanded = expanded + fontName;
        if (field == "{size}") expanded = expanded + IntToText(size);
        if (field == "{face}") expanded = expanded + IntToText(font.face);
        at = close + 1;
    }
    return expanded;
}

// Names each sheet by its template under the output root. False, with the usage error
// reported, when two different sheets would get one name; the same font at the same size asked
// for twice is made once.
bool NameSheets(std::vector<PlannedSheet>& sheets, const Text& outputRoot) {
    std::map<std::u16string, const PlannedSheet*> names;
    std::vector<PlannedSheet> kept;
    for (PlannedSheet& sheet : sheets) {
        if (!sheet.named) {
            kept.push_back(sheet);
            continue;
        }
        const Text path = outputRoot + sheet.source.outputFolder;
        const auto [found, added] = names.emplace(path.Units(), &sheet);
        if (added) {
            const int32_t slash = [&path] {
                int32_t last = 0;
                for (int32_t i = 0; i < path.Length(); ++i) {
                    if (path[i] == u'/') last = i + 1;
                }
                return last;
            }();
            sheet.source.outputFolder = LeftText(path, slash);
            sheet.source.baseName = MidText(path, slash + 1, -1);
            kept.push_back(sheet);
            continue;
        }
        const PlannedSheet& earlier = *found->second;
        if (earlier.source.fontPath.Units() == sheet.source.fontPath.Units() &&
            earlier.source.face == sheet.source.face && earlier.size == sheet.size) {
            continue;
        }
        ReportRunNotice(path, "is the name of the sheets of " + ShownPath(earlier.source.fontPath) +
                                  " at size " + std::to_string(earlier.size) + " and of " +
                                  ShownPath(sheet.source.fontPath) + " at size " +
                                  std::to_string(sheet.size) +
                                  "; no sheets are made (NAME tells them apart with {font}, "
                                  "{size} and {face})");
        return false;
    }
    sheets = std::move(kept);
    return true;
}

}  // namespace glyphgrid
