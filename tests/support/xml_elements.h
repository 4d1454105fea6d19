// Reads an XML document with Python's standard parser, a reader independent of the tool's own
// writer, and hands back its elements.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace glyphgrid::testing {

/// One element: its path from the root ("/font/info") and its attributes.
struct XmlElement {
    std::string path;
    std::map<std::string, std::string> attributes;
};

/// The elements of the document in document order, or nothing when it is not well-formed.
inline std::optional<std::vector<XmlElement>> ReadXmlElements(const std::string& xml) {
    // Unit and record separators cannot occur in an XML 1.0 document, not even as character
    // references, so they delimit the fields safely.
    static const char* const kScript =
        "import sys, xml.etree.ElementTree as E\n"
        "try:\n"
        "    root = E.parse(sys.argv[1]).getroot()\n"
        "except E.ParseError:\n"
        "    sys.exit(3)\n"
        "out = []\n"
        "def walk(e, parent):\n"
        "    p = parent + '/' + e.tag\n"
        "    out.append('\\x1f'.join([p] + [x for kv in e.attrib.items() for x in kv]))\n"
        "    for c in e:\n"
        "        walk(c, p)\n"
        "walk(root, '')\n"
        "sys.stdout.buffer.write('\\x1e'.join(out).encode('utf-8'))\n";
    TempFolder folder;
    WriteFile(folder / "document.xml", xml);
    WriteFile(folder / "read.py", kScript);
    const std::string command =
        "python3 '" + (folder / "read.py") + "' '" + (folder / "document.xml") + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pclose(pipe) != 0) return std::nullopt;

    std::vector<XmlElement> elements;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\x1e', start);
        if (end == std::string::npos) end = out.size();
        std::vector<std::string> fields;
        size_t f = start;
        for (;;) {
            const size_t sep = out.find('\x1f', f);
            if (sep == std::string::npos || sep > end) {
                fields.push_back(out.substr(f, end - f));
                break;
            }
            fields.push_back(out.substr(f, sep - f));
            f = sep + 1;
        }
        XmlElement element;
        element.path = fields[0];
        for (size_t i = 1; i + 1 < fields.size(); i += 2) {
            element.attributes[fields[i]] = fields[i + 1];
        }
        elements.push_back(std::move(element));
        start = end + 1;
    }
    return elements;
}

}  // namespace glyphgrid::testing
