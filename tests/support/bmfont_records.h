// Readers of BMFont descriptors in the text and XML formats, independent of the tool's writer:
// the records in file order, each a tag and its named fields.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/xml_elements.h"

namespace glyphgrid::testing {

struct BmfontRecord {
    std::string tag;
    std::map<std::string, std::string> fields;

    /// A numeric field; a missing one fails the test and reads as 0.
    int Int(const std::string& key) const {
        const auto it = fields.find(key);
        EXPECT_NE(it, fields.end()) << tag << " has no " << key;
        return it == fields.end() ? 0 : std::stoi(it->second);
    }
};

/// The text format: a tag, then key=value pairs separated by blanks; a value in double quotes
/// may hold blanks. A malformed line fails the test.
inline std::vector<BmfontRecord> ParseBmfontText(const std::string& file) {
    std::vector<BmfontRecord> records;
    std::istringstream lines(file);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        BmfontRecord record;
        size_t i = line.find(' ');
        record.tag = line.substr(0, i);
        while (i != std::string::npos && i < line.size()) {
            while (i < line.size() && line[i] == ' ') ++i;
            if (i >= line.size()) break;
            const size_t eq = line.find('=', i);
            EXPECT_NE(eq, std::string::npos) << line;
            if (eq == std::string::npos) break;
            const std::string key = line.substr(i, eq - i);
            std::string value;
            if (line[eq + 1] == '"') {
                const size_t close = line.find('"', eq + 2);
                EXPECT_NE(close, std::string::npos) << line;
                if (close == std::string::npos) break;
                value = line.substr(eq + 2, close - eq - 2);
                i = close + 1;
            } else {
                const size_t end = line.find(' ', eq + 1);
                value = line.substr(eq + 1, end == std::string::npos ? end : end - eq - 1);
                i = end;
            }
            EXPECT_EQ(record.fields.count(key), 0u) << "repeated field in " << line;
            record.fields[key] = value;
        }
        records.push_back(record);
    }
    return records;
}

/// The XML form, read by Python's standard parser, as the text format's records (the
/// containers "font" and "pages" stand for none). A document that is not well-formed fails the
/// test.
inline std::vector<BmfontRecord> ParseBmfontXml(const std::string& file) {
    std::vector<BmfontRecord> records;
    const auto elements = glyphgrid::testing::ReadXmlElements(file);
    EXPECT_TRUE(elements) << "the XML descriptor is not well-formed";
    if (!elements) return records;
    EXPECT_TRUE(!elements->empty() && elements->front().path == "/font");
    for (const auto& element : *elements) {
        BmfontRecord record;
        record.tag = element.path.substr(element.path.rfind('/') + 1);
        record.fields = element.attributes;
        // The containers stand for no record of the text format.
        if (record.tag != "font" && record.tag != "pages") records.push_back(record);
    }
    return records;
}

// The descriptor's records of one kind.
inline std::vector<BmfontRecord> Only(const std::vector<BmfontRecord>& records,
                                     const std::string& tag) {
    std::vector<BmfontRecord> out;
    for (const BmfontRecord& r : records) {
        if (r.tag == tag) out.push_back(r);
    }
    return out;
}

}  // namespace glyphgrid::testing
