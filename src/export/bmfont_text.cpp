// The text form of a descriptor: one record per line.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "export/bmfont.h"
#include "export/bmfont_records.h"

namespace glyphgrid {

using namespace bmfont_records;

std::string FormatBmfontText(const BmfontDescriptor& font) {
    std::string out;
    ForEachRecord(font, [&](const char* name, std::initializer_list<Field> fields) {
        out += name;
        for (const Field& field : fields) {
            out += ' ';
            out += field.name;
            out += '=';
            if (field.text) {
                std::string value = field.value;
                std::replace(value.begin(), value.end(), '"', '\'');
                // A line break (or a vertical tab, a form feed) in a name read from the font
                // would split the record: each becomes a space. Page names holding a line break
                // are refused before this, as they must name their files exactly.
                std::replace_if(
                    value.begin(), value.end(),
                    [](char c) { return c == '\n' || c == '\r' || c == '\v' || c == '\f'; }, ' ');
                out += '"' + value + '"';
            } else {
                out += field.value;
            }
        }
        out += '\n';
    });
    return out;
}

}  // namespace glyphgrid
