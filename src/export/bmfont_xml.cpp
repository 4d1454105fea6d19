// The XML form of a descriptor: the text form's records as elements.
#include <initializer_list>
#include <string>

#include "export/bmfont.h"
#include "export/bmfont_records.h"

namespace glyphgrid {

using namespace bmfont_records;

namespace {

// An XML attribute value: markup characters as entities, control characters XML cannot carry
// dropped, and bytes that are not UTF-8 taken as Latin-1 characters.
std::string XmlAttribute(const std::string& value) {
    std::string out;
    ForEachByteOrCharacter(value, out, [&](unsigned char b, bool latin1) {
        if (latin1) {
            out += "&#" + std::to_string(b) + ";";
        } else if (b == '&') {
            out += "&amp;";
        } else if (b == '<') {
            out += "&lt;";
        } else if (b == '>') {
            out += "&gt;";
        } else if (b == '"') {
            out += "&quot;";
        } else if (b == '\'') {
            out += "&apos;";
        } else if (b == '\t' || b == '\n' || b == '\r') {
            out += "&#" + std::to_string(b) + ";";
        } else if (b >= 0x20) {
            out += static_cast<char>(b);
        }
    });
    return out;
}

}  // namespace

std::string FormatBmfontXml(const BmfontDescriptor& font) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<font>\n";
    // Records of one kind sit inside a parent element named for the kind ("pages", "chars",
    // "kernings"); "chars" and "kernings" carry the count.
    std::string open;  // the parent element now open, if any
    ForEachRecord(font, [&](const char* name, std::initializer_list<Field> fields) {
        const std::string record = name;
        if (record == "chars" || record == "kernings") {
            if (!open.empty()) out += "  </" + open + ">\n";
            open = record;
            out += "  <" + record + " count=\"" + XmlAttribute(fields.begin()->value) + "\">\n";
            return;
        }
        std::string indent = "  ";
        if (record == "page") {
            if (open != "pages") {
                if (!open.empty()) out += "  </" + open + ">\n";
                open = "pages";
                out += "  <pages>\n";
            }
            indent = "    ";
        } else if (record == "char" || record == "kerning") {
            indent = "    ";
        } else if (!open.empty()) {
            out += "  </" + open + ">\n";
            open.clear();
        }
        out += indent + "<" + record;
        for (const Field& field : fields) {
            out += " ";
            out += field.name;
            out += "=\"" + XmlAttribute(field.value) + "\"";
        }
        out += "/>\n";
    });
    if (!open.empty()) out += "  </" + open + ">\n";
    out += "</font>\n";
    return out;
}

}  // namespace glyphgrid
