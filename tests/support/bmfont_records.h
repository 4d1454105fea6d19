// A reader of BMFont descriptors in the text format, independent of the tool's writer: the
// records in file order, each a tag and its named fields.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace glyphgrid::testing
