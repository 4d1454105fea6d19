#include "settings/settings.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>

#include "io/filesystem.h"
#include "io/regular_file.h"
#include "io/stream.h"
#include "report/run_problems.h"
#include "settings/settings_keys.h"
#include "text/escape.h"

namespace glyphgrid {

namespace {

// What a key of settings.ini sets.
enum class SettingsKey {
    OutputWidth,
    OutputHeight,
    AddSize,
    FontFiles,
    SheetOption,  // read where the sheets are drawn and written, not here
};

struct KnownKey {
    const char* name;  // upper case, one space between words
    SettingsKey key;
};

// Every key settings.ini knows besides the sheet options (kSheetOptionKeys); a KEY=value line
// with any other key is warned about.
constexpr KnownKey kKnownKeys[] = {
    {"OUTPUT WIDTH", SettingsKey::OutputWidth},
    {"WIDTH", SettingsKey::OutputWidth},
    {"OUTPUT WIDE", SettingsKey::OutputWidth},
    {"WIDE", SettingsKey::OutputWidth},
    {"OUTPUT HEIGHT", SettingsKey::OutputHeight},
    {"HEIGHT", SettingsKey::OutputHeight},
    {"OUTPUT HIGH", SettingsKey::OutputHeight},
    {"HIGH", SettingsKey::OutputHeight},
    {"SIZE", SettingsKey::AddSize},
    {"ADD SIZE", SettingsKey::AddSize},
    {"INCLUDE SIZE", SettingsKey::AddSize},
    {"SIZES", SettingsKey::AddSize},
    {"FONT FILES", SettingsKey::FontFiles},
};

const KnownKey* FindKey(const Text& key) {
    for (const KnownKey& known : kKnownKeys) {
        if (TextIs(key, known.name)) return &known;
    }
    // The sheet options' keys are read by ReadSheetOption, from their own table.
    static const KnownKey kSheetOption = {"", SettingsKey::SheetOption};
    for (const char* name : kSheetOptionKeys) {
        if (TextIs(key, name)) return &kSheetOption;
    }
    return nullptr;
}

// The known key nearest to an unknown one, when it is within two edits; empty otherwise.
std::string NearestKey(const std::string& key) {
    std::string nearest;
    size_t best = 3;
    const auto consider = [&](const char* name) {
        const size_t distance = EditDistance(key, name);
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    };
    for (const KnownKey& known : kKnownKeys) consider(known.name);
    for (const char* name : kSheetOptionKeys) consider(name);
    return nearest;
}

int DigitOf(char16_t c, int base) {
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    return digit < base ? digit : -1;
}

// How much of a value TextToInt reads: the number of code units up to the end of its digits,
// or 0 when it finds no digit (and so reads 0).
int32_t NumberLength(const Text& value) {
    const int32_t length = value.Length();
    int32_t i = 0;
    while (i < length && (value[i] == u' ' || (value[i] >= 9 && value[i] <= 13))) ++i;
    if (i < length && (value[i] == u'+' || value[i] == u'-')) ++i;
    int base = 10;
    if (i < length && value[i] == u'%') {
        base = 2;
        ++i;
    } else if (i < length && value[i] == u'$') {
        base = 16;
        ++i;
    }
    const int32_t digits = i;
    while (i < length && DigitOf(value[i], base) >= 0) ++i;
    return i > digits ? i : 0;
}

std::string Shown(const Text& text) {
    return EscapeControls(TextToSystemPath(text));
}

// The warnings about one line's value: characters after its number, or no number at all.
void CheckNumber(const Text& path, int32_t lineNumber, const Text& value) {
    const int32_t used = NumberLength(value);
    if (used == 0) {
        ReportRunNotice(path, lineNumber,
                        "the value \"" + Shown(value) + "\" has no number; it is read as 0");
    } else if (used < value.Length()) {
        ReportRunNotice(path, lineNumber,
                        "the value \"" + Shown(value) + "\" is read as " +
                            std::to_string(TextToInt(value)) + "; \"" +
                            Shown(MidText(value, used + 1, -1)) + "\" after it is ignored");
    }
}

// True when the value's number is written with a minus sign, which the sizes drop.
bool HasMinusSign(const Text& value) {
    const Text t = TrimText(value);
    return !t.Empty() && t[0] == u'-';
}

// The font file endings of a FONT FILES value: "ttf", "otf" and "ttc" (a dot before one is
// allowed), comma separated, in any case. Any other entry is left out with a warning; a value
// that names none gives ".ttf".
std::vector<std::string> ReadFontEndings(const Text& original, const Text& path, int32_t line) {
    bool asked[3] = {false, false, false};
    static const char* const kKinds[3] = {"ttf", "otf", "ttc"};
    const std::string value = original.ToLatin1();
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        const Text part = TrimText(Text::FromLatin1(value.substr(start, comma - start)));
        Text kind = LowerText(part);
        if (!kind.Empty() && kind[0] == u'.') kind = MidText(kind, 2, -1);
        bool known = false;
        for (int i = 0; i < 3; ++i) {
            if (TextIs(kind, kKinds[i])) known = asked[i] = true;
        }
        if (!known) {
            ReportRunNotice(
                path, line,
                "FONT FILES entry \"" + Shown(part) + "\" is not ttf, otf or ttc; it is left out");
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<std::string> endings;
    for (int i = 0; i < 3; ++i) {
        if (asked[i]) endings.push_back(std::string(".") + kKinds[i]);
    }
    if (endings.empty()) {
        ReportRunNotice(path, line, "FONT FILES names no kind of font file; using ttf");
        endings.push_back(".ttf");
    }
    return endings;
}

bool IsCommentOrBlank(const Text& line) {
    const Text t = TrimText(line);
    return t.Empty() || t[0] == u';' || t[0] == u'#' || t[0] == u'[';
}

}  // namespace

// The most bytes of a --set line quoted where a notice names it: a long value (a CHARS list) is
// named by its start, as every notice about the line would otherwise repeat the whole value.
constexpr size_t kSetNameLimit = 64;

SettingsLine::SettingsLine(std::string keyValue, std::string option)
    : line(std::move(keyValue)), typed(std::move(option)) {}

SettingsLine::SettingsLine(std::string keyValue)
    : line(std::move(keyValue)), typed("--set " + ShellQuoted(CutForMessage(line, kSetNameLimit))) {}

RunSettings ReadSettingsFile() {
    return ReadSettingsFile("settings.ini");
}

RunSettings ReadSettingsFile(const Text& path, const std::vector<SettingsLine>& setLines,
                             bool optional) {
    std::vector<uint8_t> bytes;
    // Without a file the run goes on with the defaults, as it would for an empty file. Only a
    // regular file of bounded size is read: a FIFO or device would stall the run.
    errno = 0;
    const RegularFileResult result = ReadRegularFile(path, kSettingsFileLimit, bytes);
    const int error = errno;
    switch (result) {
        case RegularFileResult::Ok:
            return ReadSettingsStream(SettingsStreamFromBytes(std::move(bytes), path), path,
                                      setLines);
        case RegularFileResult::NotRegular:
            ReportRunNotice(path, "is not a regular file; using the default settings");
            break;
        case RegularFileResult::TooLarge:
            ReportRunNotice(path, "is larger than 1 MiB; using the default settings");
            break;
        case RegularFileResult::CannotOpen:
            if (optional && error == ENOENT) break;
            [[fallthrough]];
        case RegularFileResult::ReadError:
            ReportRunNotice(
                path, "cannot be opened" + SystemReason(error) + "; using the default settings");
            break;
    }
    return ReadSettingsStream(nullptr, path, setLines);
}

std::shared_ptr<TStream> SettingsStreamFromBytes(std::vector<uint8_t> bytes, const Text& path) {
    const auto starts_with = [&bytes](std::initializer_list<uint8_t> mark) {
        return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
    };
    if (starts_with({0xFF, 0xFE}) || starts_with({0xFE, 0xFF})) {
        ReportRunNotice(path,
                        "is saved as UTF-16; save it as plain text. Using the default settings");
        return nullptr;
    }
    // Editors may save a UTF-8 byte-order mark; it is not part of the first key.
    if (starts_with({0xEF, 0xBB, 0xBF})) bytes.erase(bytes.begin(), bytes.begin() + 3);
    return TMemoryStream::Create(std::move(bytes));
}

namespace {

// A line of the settings file, and the font section it is in (-1 for none).
struct FileLine {
    int32_t number = 0;
    Text text;
    int32_t section = -1;
};

}  // namespace

// What per-font settings are read again from: the file's lines, its font sections and the
// command line's lines.
struct SettingsSource {
    Text path;
    std::vector<FileLine> lines;
    std::vector<std::string> patterns;  ///< each font section's name, in file order
    bool readError = false;
    std::vector<SettingsLine> setLines;
};

namespace {

// A "[<font file name>]" line: a name (or * pattern) that ends in ".ttf", ".otf" or ".ttc" in
// any case, in pattern. Every other "[" line is a comment, as it always was.
bool FontSectionLine(const Text& line, std::string& pattern) {
    const Text t = TrimText(line);
    if (t.Length() < 3 || t[0] != u'[' || t[t.Length() - 1] != u']') return false;
    const std::string name = TrimText(MidText(t, 2, t.Length() - 2)).ToLatin1();
    if (name.size() < 4) return false;
    std::string ending = name.substr(name.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    if (ending != ".ttf" && ending != ".otf" && ending != ".ttc") return false;
    pattern = name;
    return true;
}

// True when a font section's name is the font file's name, or a pattern that matches it.
bool SectionMatches(const std::string& pattern, const Text& fileName) {
    return fnmatch(pattern.c_str(), TextToSystemPath(fileName).c_str(), FNM_CASEFOLD) == 0;
}

// Reads the lines: the file's own (those of font sections only for their warnings, in file
// order, when font is null), then the sections that match font (whose SIZE lines replace the
// sizes), then the command line's lines.
RunSettings ReadSettingsLines(const SettingsSource& source, const Text* font) {
    const Text& path = source.path;
    // Reads a line into settings; a font's section has settings of its own, read the same way.
    const auto readerFor = [&path](RunSettings& settings, SheetOptionLines& sheetLines,
                                   bool& warned_full) {
        return [&path, &settings, &sheetLines, &warned_full](const Text& line, int32_t lineNumber,
                                                             bool commandLine) {
            const Text key = UpperText(TrimText(SplitField(line, "=", 1, 0)));
            const Text original = TrimText(SplitField(line, "=", 2, 0));
            const Text value = UpperText(original);
            ReadSheetOption(key, value, original, path, lineNumber, settings.sheet, sheetLines);
            const KnownKey* known = FindKey(key);
            if (!known && !IsCommentOrBlank(line)) {
                // A key typed on the command line is most likely a typo of a known one.
                const std::string nearest =
                    commandLine ? NearestKey(key.ToLatin1()) : std::string();
                ReportRunNotice(
                    path, lineNumber,
                    FindText(line, "=", 1) > 0
                        ? "unknown key \"" + Shown(TrimText(SplitField(line, "=", 1, 0))) + "\"" +
                              (nearest.empty() ? "" : " (did you mean " + nearest + "?)") +
                              "; the line is ignored"
                        : std::string("not a KEY=value line; it is ignored"));
            }
            const SettingsKey what = known ? known->key : SettingsKey::SheetOption;
            if (known && what != SettingsKey::SheetOption && what != SettingsKey::FontFiles) {
                CheckNumber(path, lineNumber, original);
            }
            if (known && what == SettingsKey::FontFiles) {
                settings.font_endings = ReadFontEndings(original, path, lineNumber);
            }
            if (known && what == SettingsKey::OutputWidth) {
                settings.output_width = Abs(TextToInt(value));
                settings.output_width_line = lineNumber;
                if (settings.output_width < 32) {
                    ReportRunNotice(
                        path, lineNumber,
                        "width " + std::to_string(settings.output_width) + " is raised to 32");
                }
            }
            if (known && what == SettingsKey::OutputHeight) {
                settings.output_height = Abs(TextToInt(value));
                settings.output_height_line = lineNumber;
                if (settings.output_height < 32) {
                    ReportRunNotice(
                        path, lineNumber,
                        "height " + std::to_string(settings.output_height) + " is raised to 32");
                }
            }
            if (known && what == SettingsKey::AddSize) {
                const int32_t size = Abs(TextToInt(value));
                if (HasMinusSign(value) && size > 0) {
                    ReportRunNotice(path, lineNumber,
                                    "size -" + std::to_string(size) + " is read as " +
                                        std::to_string(size) + "; the minus sign is dropped");
                }
                if (size <= 2) {
                    ReportRunNotice(
                        path, lineNumber,
                        "size " + std::to_string(size) + " is ignored; sizes must be 3 or more");
                } else if (settings.size_count < kSizeListSlots - 1) {
                    // The table has 99 usable slots; later sizes are dropped with one warning.
                    settings.size_list[static_cast<size_t>(++settings.size_count)] = size;
                } else if (!warned_full) {
                    warned_full = true;
                    ReportRunNotice(path, lineNumber,
                                    "more than 99 sizes; the sizes after the 99th are ignored");
                }
            }
            if (settings.output_width < 32) settings.output_width = 32;
            if (settings.output_height < 32) settings.output_height = 32;
        };
    };
    RunSettings settings;
    settings.path = path;
    SheetOptionLines sheetLines;
    bool warned_full = false;
    const auto readLine = readerFor(settings, sheetLines, warned_full);
    RunSettings scratch;
    SheetOptionLines scratchLines;
    bool scratchFull = false;
    const auto readSectionLine = readerFor(scratch, scratchLines, scratchFull);
    for (const FileLine& line : source.lines) {
        if (line.section < 0) {
            readLine(line.text, line.number, false);
        } else if (!font) {
            readSectionLine(line.text, line.number, false);
        }
    }
    if (source.readError) {
        ReportRunNotice(path, "cannot be read to its end; the rest is ignored");
    }
    if (font) {
        bool sizesReplaced = false;
        for (const FileLine& line : source.lines) {
            if (line.section < 0 ||
                !SectionMatches(source.patterns[static_cast<size_t>(line.section)], *font)) {
                continue;
            }
            const KnownKey* known = FindKey(UpperText(TrimText(SplitField(line.text, "=", 1, 0))));
            if (!sizesReplaced && known && known->key == SettingsKey::AddSize) {
                settings.size_count = 0;
                sizesReplaced = true;
            }
            readLine(line.text, line.number, false);
        }
    }
    // The command line's lines come after the file's, numbered on from its last line so that
    // the sheet options' "last line wins" and line order hold for them too, and each is named
    // as the option that gave it. What would be a warning about one of them is held as a usage
    // error of the run instead: a value typed for this run that cannot be used is a mistake.
    int32_t lineNumber = source.lines.empty() ? 0 : source.lines.back().number;
    for (const SettingsLine& set : source.setLines) {
        ++lineNumber;
        NameFileLine(path, lineNumber, set.typed);
        HeldRunNotices held;
        readLine(Text::FromLatin1(set.line), lineNumber, true);
        for (const auto& notice : held.Notices()) settings.line_errors.push_back(notice);
    }
    FinishSheetOptions(sheetLines, path, settings.sheet);
    if (settings.size_count == 0) {
        settings.size_count = 1;
        settings.size_list[1] = 16;
    }
    return settings;
}
}  // namespace

RunSettings ReadSettingsStream(const std::shared_ptr<TStream>& stream, const Text& path,
                               const std::vector<SettingsLine>& setLines) {
    auto source = std::make_shared<SettingsSource>();
    source->path = path;
    source->setLines = setLines;
    int32_t lineNumber = 0;
    int32_t section = -1;
    while (stream) {
        const int32_t before = stream->Pos();
        const Text line = stream->ReadLine();
        ++lineNumber;
        std::string pattern;
        if (FontSectionLine(line, pattern)) {
            source->patterns.push_back(pattern);
            section = static_cast<int32_t>(source->patterns.size()) - 1;
        } else if (TrimText(line).Length() > 0 && TrimText(line)[0] == u'[') {
            section = -1;  // any other [...] line ends a font's section
        }
        source->lines.push_back({lineNumber, line, section});
        if (stream->Eof()) break;
        // A read error stops the reading short of the end; without this test the loop would
        // handle empty lines for ever.
        if (stream->Pos() == before) {
            source->readError = true;
            break;
        }
    }
    if (stream) stream->Close();
    RunSettings settings = ReadSettingsLines(*source, nullptr);
    if (!source->patterns.empty()) settings.source = source;
    return settings;
}

std::vector<std::string> FontSections(const RunSettings& settings) {
    return settings.source ? settings.source->patterns : std::vector<std::string>();
}

RunSettings ReadSettingsForFont(const RunSettings& settings, const Text& fileName) {
    if (!settings.source) return settings;
    return ReadSettingsLines(*settings.source, &fileName);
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
    int32_t length = FindText(t, separator, start) - start;
    if (spaceMode == 1) {
        const int32_t q = FindText(t, " ", start);
        if (q > 0 && q - start < length) length = q - start;
    }
    Text result = MidText(t, start, length);
    if (field == 2) result = RightText(t, t.Length() - start + 1);
    if (failed) result = "-+-";
    return result;
}

}  // namespace glyphgrid
