/*
 * Reads settings.ini into RunSettings. The file is read only when it is a bounded regular file,
 * and its byte-order mark is checked. Each line is then split at its first "=" into a trimmed,
 * upper-cased key and value. Every line goes to ReadSheetOption first and is then tested against
 * the output-size and size keys. Any failure to read falls back to the defaults through notices,
 * which leave the exit status at 0, and the result always lists at least one size.
 */
#include "generator/settings.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "generator/run_problems.h"
#include "io/regular_file.h"
#include "io/stream.h"

namespace glyphgrid {

namespace {

// Compares the key with each name in turn through TextIs, so each spelling of a key has to be
// listed.
bool IsOneOf(const Text& key, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (TextIs(key, name)) return true;
    }
    return false;
}

}  // namespace

// The path is relative, so the file is looked for in the working folder.
RunSettings ReadSettingsFile() {
    return ReadSettingsFile("settings.ini");
}

RunSettings ReadSettingsFile(const Text& path) {
    std::vector<uint8_t> bytes;
    // Without a file the run goes on with the defaults, as it would for an empty file. Only a
    // regular file of bounded size is read: a FIFO or device would stall the run.
    switch (ReadRegularFile(path, kSettingsFileLimit, bytes)) {
        case RegularFileResult::Ok:
            // SettingsStreamFromBytes returns null for a UTF-16 file, and ReadSettingsStream then
            // gives the defaults just as for a missing file.
            return ReadSettingsStream(SettingsStreamFromBytes(std::move(bytes), path), path);
        case RegularFileResult::NotRegular:
            ReportRunNotice(path, "is not a regular file; using the default settings");
            break;
        case RegularFileResult::TooLarge:
            ReportRunNotice(path, "is larger than 1 MiB; using the default settings");
            break;
        case RegularFileResult::CannotOpen:
        case RegularFileResult::ReadError:
            ReportRunNotice(path, "cannot be opened; using the default settings");
            break;
    }
    // With a null stream the loop is skipped, so the result holds the default fields and the
    // single size 16.
    return ReadSettingsStream(nullptr, path);
}

std::shared_ptr<TStream> SettingsStreamFromBytes(std::vector<uint8_t> bytes, const Text& path) {
    const auto starts_with = [&bytes](std::initializer_list<uint8_t> mark) {
        return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
    };
    // Both UTF-16 byte orders are refused, because splitting the text at "=" would not work on
    // two-byte units.
    if (starts_with({0xFF, 0xFE}) || starts_with({0xFE, 0xFF})) {
        ReportRunNotice(path,
                        "is saved as UTF-16; save it as plain text. Using the default settings");
        return nullptr;
    }
    // Editors may save a UTF-8 byte-order mark; it is not part of the first key.
    if (starts_with({0xEF, 0xBB, 0xBF})) bytes.erase(bytes.begin(), bytes.begin() + 3);
    return TMemoryStream::Create(std::move(bytes));
}

RunSettings ReadSettingsStream(const std::shared_ptr<TStream>& stream, const Text& path) {
    RunSettings settings;
    bool warned_full = false;
    int32_t lineNumber = 0;
    // The loop ends only through the end-of-file or no-progress breaks below.
    while (stream) {
        const int32_t before = stream->Pos();
        const Text line = stream->ReadLine();
        // Field 1 is the text before the first "=", and field 2 is everything after it. For
        // example, "Size = 24" gives the key "SIZE" and the value "24".
        const Text key = UpperText(TrimText(SplitField(line, "=", 1, 0)));
        const Text value = UpperText(TrimText(SplitField(line, "=", 2, 0)));
        // Lines are counted from 1 for the notices. The result is ignored, so every line is also
        // tested against the keys below, and no key appears in both places.
        ReadSheetOption(key, value, path, ++lineNumber, settings.sheet);
        if (IsOneOf(key, {"OUTPUT WIDTH", "WIDTH", "OUTPUT WIDE", "WIDE"})) {
            // Abs accepts a signed value, so "WIDTH=-800" gives 800.
            settings.output_width = Abs(TextToInt(value));
        }
        if (IsOneOf(key, {"OUTPUT HEIGHT", "HEIGHT", "OUTPUT HIGH", "HIGH"})) {
            settings.output_height = Abs(TextToInt(value));
        }
        // Sizes of 2 or less are skipped, while "SIZE=-12" adds 12.
        if (IsOneOf(key, {"SIZE", "ADD SIZE", "INCLUDE SIZE", "SIZES"}) &&
            Abs(TextToInt(value)) > 2) {
            // The table has 99 usable slots; later sizes are dropped with one warning.
            if (settings.size_count < kSizeListSlots - 1) {
                // The count is incremented before it is used, so slot 0 is never written and sizes
                // fill slots 1 to size_count, the same as the default at slot 1 below.
                settings.size_list[static_cast<size_t>(++settings.size_count)] =
                    Abs(TextToInt(value));
            } else if (!warned_full) {
                warned_full = true;
                ReportRunNotice(path, "more than 99 sizes; the sizes after the 99th are ignored");
            }
        }
        // The clamp runs after every line, so "WIDTH=10" ends as 32.
        if (settings.output_width < 32) settings.output_width = 32;
        if (settings.output_height < 32) settings.output_height = 32;
        // End of file is tested after the line is handled, so a last line without a line break
        // still counts.
        if (stream->Eof()) break;
        // A read error stops the reading short of the end; without this test the loop would
        // handle empty lines for ever.
        if (stream->Pos() == before) {
            ReportRunNotice(path, "cannot be read to its end; the rest is ignored");
            break;
        }
    }
    if (stream) stream->Close();
    // A file without any usable size still yields one sheet, at size 16.
    if (settings.size_count == 0) {
        settings.size_count = 1;
        settings.size_list[1] = 16;
    }
    return settings;
}

Text SplitField(const Text& text, const Text& separator, int32_t field, int32_t spaceMode) {
    const Text t = TrimText(text);
    int32_t start = 1;
    int32_t next = 0;
    bool failed = false;
    for (int32_t i = 1; i < field; ++i) {
        const int32_t p = FindText(t, separator, start) + 1;
        if (p <= next)
            failed = true;
        else
            next = p;
        if (spaceMode == 1) {
            const int32_t q = FindText(t, " ", start);
            if (q > 0 && q + 1 < next) next = q + 1;
        }
        start = next;
    }
    // Each field runs from start to the next separator. A space can end it sooner in space mode 1;
    // the callers here pass 0.
    int32_t length = FindText(t, separator, start) - start;
    if (spaceMode == 1) {
        const int32_t q = FindText(t, " ", start);
        if (q > 0 && q - start < length) length = q - start;
    }
    Text result = MidText(t, start, length);
    // Field 2 takes the whole rest of the line, so a value may itself contain "=".
    if (field == 2) result = RightText(t, t.Length() - start + 1);
    // "-+-" is returned when a separator search gave a position that was not past the previous
    // one.
    if (failed) result = "-+-";
    return result;
}

}  // namespace glyphgrid
