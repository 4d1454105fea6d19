// The text form of a descriptor: one record per line.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "export/bmfont.h"
#include "export/bmfont_records.h"

namespace glyphgrid {

using namespace bmfont_records;

std::string FormatBmfontText(const BmfontDescriptor& font) {
    std::string out;
    ForEachRecord(font, [&](const char* name, std::initializer_list<Field> fields) {
        // A page name must name its file exactly: those holding a quote or a line break are
        // refused before this, and the other controls it may hold stay as they are, inside
        // the quotes.
        const bool exact = std::string_view(name) == "page";
        out += name;
        for (const Field& field : fields) {
            out += ' ';
            out += field.name;
            out += '=';
            if (field.text) {
                std::string value = field.value;
                std::replace(value.begin(), value.end(), '"', '\'');
                // A line break in a name read from the font (a bitmap font's family may hold
                // one) would split the record, and a tab or another control character (DEL
                // too) would split the field for a reader that takes white space as the end of
                // a value: each becomes a space.
                if (!exact) {
                    std::replace_if(
                        value.begin(), value.end(),
                        [](char c) {
                            const auto byte = static_cast<unsigned char>(c);
                            return byte < 0x20 || byte == 0x7F;
                        },
                        ' ');
                }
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
