// The BMFont descriptor forms read back by readers in Python's standard library (the XML, binary
// and JSON forms), each compared field for field with the text records.
#include "export/bmfont.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "sample_descriptor.h"
#include "support/bmfont_records.h"
#include "support/python_script.h"
#include "support/xml_elements.h"

namespace glyphgrid {
namespace {

using testing::SampleFont;

// ---- The binary and JSON forms, read back independently ----

using glyphgrid::testing::BmfontRecord;
using Records = std::vector<BmfontRecord>;

// Reads the binary form with Python's struct module, strictly: the header, the blocks in their
// order with exact lengths, NUL-terminated names of one length. It prints the records of the
// text format (plus a "format" record listing the blocks and the binary-only fields), each
// value as the hex digits of its bytes.
constexpr const char* kBinaryReader = R"PY(import struct, sys

records = []

def hexed(v):
    return (v if isinstance(v, bytes) else str(v).encode()).hex()

def fail(why):
    sys.stderr.write('binary descriptor: ' + why + '\n')
    sys.exit(3)

def rec(tag, *pairs):
    records.append((tag, pairs))

def read(path):
    data = open(path, 'rb').read()
    if data[:4] != b'BMF\x03':
        fail('no BMF version 3 header')
    pos, blocks = 4, []
    while pos < len(data):
        if pos + 5 > len(data):
            fail('cut block header')
        kind, size = struct.unpack_from('<BI', data, pos)
        body = data[pos + 5:pos + 5 + size]
        if len(body) != size:
            fail('block %d cut short' % kind)
        blocks.append((kind, body))
        pos += 5 + size
    kinds = [k for k, _ in blocks]
    if kinds not in ([1, 2, 3, 4], [1, 2, 3, 4, 5]):
        fail('blocks %r' % kinds)
    block = dict(blocks)
    rec('format', ('blocks', ','.join(map(str, kinds))))
    info = block[1]
    if len(info) < 15:
        fail('info block too short')
    (size, bits, charset, stretch, aa, pu, pr, pd, pl, sh, sv,
     outline) = struct.unpack_from('<hBBHBBBBBBBB', info, 0)
    name = info[14:]
    if name[-1:] != b'\0' or b'\0' in name[:-1]:
        fail('face is not one NUL-terminated string')
    if bits & 0x0F:
        fail('fixedHeight or reserved bits set: %#x' % bits)
    rec('info', ('face', name[:-1]), ('size', size), ('bold', bits >> 4 & 1),
        ('italic', bits >> 5 & 1), ('charset', '' if charset == 0 else charset),
        ('unicode', bits >> 6 & 1), ('stretchH', stretch), ('smooth', bits >> 7 & 1), ('aa', aa),
        ('padding', '%d,%d,%d,%d' % (pu, pr, pd, pl)), ('spacing', '%d,%d' % (sh, sv)),
        ('outline', outline))
    common = block[2]
    if len(common) != 15:
        fail('common block of %d bytes' % len(common))
    (line, base, sw, shh, pages, packed, a, r, g, b) = struct.unpack('<HHHHHBBBBB', common)
    rec('common', ('lineHeight', line), ('base', base), ('scaleW', sw), ('scaleH', shh),
        ('pages', pages), ('packed', packed), ('alphaChnl', a), ('redChnl', r), ('greenChnl', g),
        ('blueChnl', b))
    names = block[3]
    if names and names[-1:] != b'\0':
        fail('page names not NUL-terminated')
    files = names[:-1].split(b'\0') if names else []
    if len(files) != pages:
        fail('%d page names for %d pages' % (len(files), pages))
    if len(set(map(len, files))) > 1:
        fail('page names of different lengths')
    for i, f in enumerate(files):
        rec('page', ('id', i), ('file', f))
    chars = block[4]
    if len(chars) % 20:
        fail('chars block of %d bytes' % len(chars))
    rec('chars', ('count', len(chars) // 20))
    for f in struct.iter_unpack('<IHHHHhhhBB', chars):
        rec('char', *zip(('id', 'x', 'y', 'width', 'height', 'xoffset', 'yoffset', 'xadvance',
                          'page', 'chnl'), f))
    pairs = block.get(5, b'')
    if len(pairs) % 10 or (5 in block and not pairs):
        fail('kerning block of %d bytes' % len(pairs))
    rec('kernings', ('count', len(pairs) // 10))
    for f in struct.iter_unpack('<IIh', pairs):
        rec('kerning', *zip(('first', 'second', 'amount'), f))

for path in sys.argv[1:]:
    records.clear()
    read(path)
    for tag, pairs in records:
        print(' '.join([tag] + ['%s=%s' % (k, hexed(v)) for k, v in pairs]))
    print('end')
)PY";

// Reads the JSON form with Python's json module: exactly the keys and shapes the web loaders'
// parsers give, numbers as integers, strings as strings; prints records as the binary reader
// does, each char's "char" as its code point ("none" for an empty string).
constexpr const char* kJsonReader = R"PY(import json, sys

records = []

def hexed(v):
    return (v if isinstance(v, bytes) else str(v).encode()).hex()

def fail(why):
    sys.stderr.write('JSON descriptor: ' + why + '\n')
    sys.exit(3)

def no_repeats(pairs):
    if len(set(k for k, _ in pairs)) != len(pairs):
        fail('a key repeats in %r' % (pairs,))
    return dict(pairs)

def no_constant(name):
    fail(name + ' is no JSON number')

def keys(obj, names, what):
    if not isinstance(obj, dict) or set(obj) != set(names):
        fail('%s has keys %r' % (what, sorted(obj) if isinstance(obj, dict) else obj))

def num(v):
    if type(v) is not int:
        fail('%r is not an integer' % (v,))
    return v

def string(v):
    if type(v) is not str:
        fail('%r is not a string' % (v,))
    return v.encode('utf-8')

def numbers(v, n):
    if not isinstance(v, list) or len(v) != n:
        fail('%r is not a list of %d numbers' % (v, n))
    return ','.join(str(num(x)) for x in v)

def read(path):
    text = open(path, 'rb').read().decode('utf-8')  # strict: the file must be UTF-8
    font = json.loads(text, object_pairs_hook=no_repeats, parse_constant=no_constant)
    top = ['pages', 'chars', 'info', 'common', 'kernings']
    keys(font, top + (['distanceField'] if 'distanceField' in font else []), 'the font')
    info = font['info']
    keys(info, ['face', 'size', 'bold', 'italic', 'charset', 'unicode', 'stretchH', 'smooth', 'aa',
                'padding', 'spacing'], 'info')
    records.append(('info', [(k, string(v) if k in ('face', 'charset') else
                              numbers(v, 4) if k == 'padding' else numbers(v, 2) if k == 'spacing'
                              else num(v)) for k, v in info.items()]))
    common = font['common']
    keys(common, ['lineHeight', 'base', 'scaleW', 'scaleH', 'pages', 'packed', 'alphaChnl',
                  'redChnl', 'greenChnl', 'blueChnl'], 'common')
    records.append(('common', [(k, num(v)) for k, v in common.items()]))
    if not isinstance(font['pages'], list):
        fail('pages is no list')
    for i, f in enumerate(font['pages']):
        records.append(('page', [('id', i), ('file', string(f))]))
    records.append(('chars', [('count', len(font['chars']))]))
    for c in font['chars']:
        keys(c, ['id', 'char', 'width', 'height', 'xoffset', 'yoffset', 'xadvance', 'chnl', 'x', 'y',
                 'page'], 'a char')
        ch = c['char']
        if type(ch) is not str or len(ch) > 1:
            fail('char %r is not one character' % (ch,))
        records.append(('char', [(k, ord(ch) if ch else 'none') if k == 'char' else (k, num(v))
                                 for k, v in c.items()]))
    records.append(('kernings', [('count', len(font['kernings']))]))
    for k in font['kernings']:
        keys(k, ['first', 'second', 'amount'], 'a kerning pair')
        records.append(('kerning', [(n, num(v)) for n, v in k.items()]))
    if 'distanceField' in font:
        d = font['distanceField']
        keys(d, ['fieldType', 'distanceRange'], 'distanceField')
        records.append(('distanceField', [('fieldType', string(d['fieldType'])),
                                          ('distanceRange', num(d['distanceRange']))]))

for path in sys.argv[1:]:
    records.clear()
    read(path)
    for tag, pairs in records:
        print(' '.join([tag] + ['%s=%s' % (k, hexed(v)) for k, v in pairs]))
    print('end')
)PY";

std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// The records a Python reader printed for each input, in order; nothing when it refused one.
std::optional<std::vector<Records>> ReadAllWith(const char* script,
                                                const std::vector<std::string>& inputs) {
    const auto out = glyphgrid::testing::RunPythonOn(script, inputs);
    if (!out) return std::nullopt;
    std::vector<Records> all(1);
    std::istringstream lines(*out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "end") {
            all.emplace_back();
            continue;
        }
        std::istringstream words(line);
        BmfontRecord record;
        words >> record.tag;
        std::string word;
        while (words >> word) {
            const size_t eq = word.find('=');
            record.fields[word.substr(0, eq)] = Unhex(word.substr(eq + 1));
        }
        all.back().push_back(record);
    }
    all.pop_back();  // what follows the last "end"
    EXPECT_EQ(all.size(), inputs.size());
    if (all.size() != inputs.size()) return std::nullopt;
    return all;
}

std::optional<Records> ReadWith(const char* script, const std::string& bytes) {
    auto all = ReadAllWith(script, {bytes});
    if (!all) return std::nullopt;
    return std::move(all->front());
}

enum class Form { Xml, Binary, Json };

const char* FormName(Form form) {
    return form == Form::Xml ? "Xml" : form == Form::Binary ? "Binary" : "Json";
}

// The descriptor written in the form and read back by its independent reader.
std::optional<Records> ReadBack(const BmfontDescriptor& font, Form form) {
    if (form == Form::Binary) return ReadWith(kBinaryReader, FormatBmfontBinary(font));
    if (form == Form::Json) return ReadWith(kJsonReader, FormatBmfontJson(font));
    const auto elements = glyphgrid::testing::ReadXmlElements(FormatBmfontXml(font));
    if (!elements) return std::nullopt;
    Records records;
    for (const auto& element : *elements) {
        const std::string tag = element.path.substr(element.path.rfind('/') + 1);
        // The containers stand for no record of the text format.
        if (tag != "font" && tag != "pages") records.push_back({tag, element.attributes});
    }
    return records;
}

bool IsCharacter(int64_t id) {
    return id >= 0 && id <= 0x10FFFF && !(id >= 0xD800 && id <= 0xDFFF);
}

// The fields a form carries beyond the text format's, and their values: the binary info
// block's outline, and the channels of the pages (0 is "glyph", 4 is "one"). The white pages
// of coverage and single-channel fields hold the glyph in alpha and are white throughout; a
// multi-channel field holds it in its colours, and a four-channel one in alpha too.
std::map<std::string, std::map<std::string, std::string>> ExtraFields(
    const BmfontDescriptor& font) {
    const bool field = font.distanceRange > 0;
    const std::string colour = field && font.fieldType != "sdf" ? "0" : "4";
    const std::string alpha = field && font.fieldType == "msdf" ? "4" : "0";
    return {
        {"info", {{"outline", "0"}}},
        {"common",
         {{"alphaChnl", alpha}, {"redChnl", colour}, {"greenChnl", colour}, {"blueChnl", colour}}},
    };
}

// Every record and field of the text form, in order, with the same value in the other form;
// a field the text form lacks must be a known extra with its value.
void ExpectSameFacts(const Records& text, const Records& other, const BmfontDescriptor& font) {
    const auto extraFields = ExtraFields(font);
    ASSERT_EQ(other.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i) + " (" + text[i].tag + ")");
        EXPECT_EQ(other[i].tag, text[i].tag);
        for (const auto& [key, value] : text[i].fields) {
            const auto it = other[i].fields.find(key);
            if (it == other[i].fields.end()) {
                ADD_FAILURE() << "no " << key;
            } else if (text[i].tag == "info" && key == "face") {
                // The text form has a space for each control character of the face name (see
                // TextFormFaceTest); the other forms carry the name as it is.
                EXPECT_EQ(it->second, font.face) << key;
            } else {
                EXPECT_EQ(it->second, value) << key;
            }
        }
        for (const auto& [key, value] : other[i].fields) {
            if (text[i].fields.count(key)) continue;
            if (key == "char") {
                const int64_t id = std::stoll(text[i].fields.at("id"));
                EXPECT_EQ(value, IsCharacter(id) ? std::to_string(id) : "none") << "char of " << id;
                continue;
            }
            const auto extras = extraFields.find(other[i].tag);
            const bool known = extras != extraFields.end() && extras->second.count(key);
            EXPECT_TRUE(known) << "unexpected field " << key;
            if (known) {
                EXPECT_EQ(value, extras->second.at(key)) << key;
            }
        }
    }
}

// Page names of one length, as the binary form needs them.
std::vector<std::string> PageNames(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Sheet_%03d.png", i);
        names.push_back(name);
    }
    return names;
}

struct FontCase {
    const char* name;
    BmfontDescriptor font;
};

std::vector<FontCase> FontCases() {
    std::vector<FontCase> cases;
    cases.push_back({"Sample", SampleFont()});

    BmfontDescriptor pages = SampleFont();
    pages.pageFiles = PageNames(3);
    pages.paddingUp = 1, pages.paddingRight = 2, pages.paddingDown = 3, pages.paddingLeft = 4;
    pages.spacingH = 5, pages.spacingV = 6;
    pages.chars = {{65, 3, 4, 9, 11, -2, -5, 10, 0},
                   {66, 900, 300, 12, 14, 0, -1, -3, 1},
                   {0x4E2D, 1, 2, 15, 16, -7, 3, 16, 2}};
    pages.kernings = {{65, 66, -2}, {66, 0x4E2D, 3}};
    cases.push_back({"PagesPaddingSpacingNegativeOffsets", pages});

    BmfontDescriptor unkerned = SampleFont();
    unkerned.kernings.clear();
    cases.push_back({"NoKerning", unkerned});

    BmfontDescriptor empty = SampleFont();
    empty.chars.clear();
    empty.kernings.clear();
    cases.push_back({"NoChars", empty});

    BmfontDescriptor field = SampleFont();
    field.distanceRange = 16;
    field.smooth = false;
    field.italic = true;
    cases.push_back({"DistanceField", field});

    BmfontDescriptor multi = SampleFont();
    multi.distanceRange = 4;
    multi.fieldType = "msdf";
    cases.push_back({"MultiChannelField", multi});

    BmfontDescriptor four = SampleFont();
    four.distanceRange = 6;
    four.fieldType = "mtsdf";
    four.kernings.clear();
    cases.push_back({"FourChannelField", four});

    // Characters a JSON string must escape or spell with several bytes, and ids that are no
    // character at all.
    BmfontDescriptor characters = SampleFont();
    characters.face = "Odd\\Face\t\xC3\xA9";
    characters.chars = {{0, 0, 0, 1, 1, 0, 0, 1},        {9, 1, 0, 1, 1, 0, 0, 1},
                        {34, 2, 0, 1, 1, 0, 0, 1},       {92, 3, 0, 1, 1, 0, 0, 1},
                        {127, 4, 0, 1, 1, 0, 0, 1},      {0xE9, 5, 0, 1, 1, 0, 0, 1},
                        {0x2028, 6, 0, 1, 1, 0, 0, 1},   {0x1F600, 7, 0, 1, 1, 0, 0, 1},
                        {0x10FFFF, 8, 0, 1, 1, 0, 0, 1}, {0xD800, 9, 0, 1, 1, 0, 0, 1}};
    cases.push_back({"Characters", characters});

    // Every binary field at the ends of its range.
    BmfontDescriptor widest = SampleFont();
    widest.size = 32767;
    widest.paddingUp = 255, widest.paddingLeft = 255, widest.spacingV = 255;
    widest.lineHeight = 65535, widest.base = 0, widest.scaleW = 65535, widest.scaleH = 65535;
    widest.pageFiles = PageNames(256);
    widest.chars = {{0, 65535, 65535, 65535, 65535, -32768, 32767, -32768, 255},
                    {0x10FFFF, 0, 0, 0, 0, 32767, -32768, 32767, 0}};
    widest.kernings = {{0, 0x10FFFF, -32768}, {0x10FFFF, 0, 32767}};
    cases.push_back({"WidestValues", widest});
    return cases;
}

void PrintTo(const FontCase& c, std::ostream* os) {
    *os << c.name;
}

void PrintTo(Form form, std::ostream* os) {
    *os << FormName(form);
}

class BmfontFormsTest : public ::testing::TestWithParam<std::tuple<FontCase, Form>> {};

TEST_P(BmfontFormsTest, SameFactsAsTheText) {
    const auto& [fontCase, form] = GetParam();
    const BmfontDescriptor& font = fontCase.font;
    if (form == Form::Binary) {
        ASSERT_EQ(BmfontBinaryProblem(font), "");
    }
    auto read = ReadBack(font, form);
    ASSERT_TRUE(read) << FormName(form) << " form refused by its reader";

    if (form == Form::Binary) {
        ASSERT_FALSE(read->empty());
        EXPECT_EQ(read->front().tag, "format");
        // The kerning block is left out when there are no pairs.
        EXPECT_EQ(read->front().fields["blocks"], font.kernings.empty() ? "1,2,3,4" : "1,2,3,4,5");
        read->erase(read->begin());
    }
    // Every form but the binary one ends in the field's record when the pages are a field.
    auto text = glyphgrid::testing::ParseBmfontText(FormatBmfontText(font));
    const bool field = !read->empty() && read->back().tag == "distanceField";
    EXPECT_EQ(field, form != Form::Binary && font.distanceRange > 0);
    if (field) {
        const std::map<std::string, std::string> expected = {
            {"fieldType", font.fieldType}, {"distanceRange", std::to_string(font.distanceRange)}};
        EXPECT_EQ(read->back().fields, expected);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back().tag, "distanceField");
        EXPECT_EQ(text.back().fields, expected);
    }
    if (form == Form::Binary && font.distanceRange > 0) {
        // The binary form has no record for it: compared with the text form less that line.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back().tag, "distanceField");
        text.pop_back();
    }
    ExpectSameFacts(text, *read, font);
}

INSTANTIATE_TEST_SUITE_P(Cases, BmfontFormsTest,
                         ::testing::Combine(::testing::ValuesIn(FontCases()),
                                            ::testing::Values(Form::Xml, Form::Binary, Form::Json)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    FormName(std::get<1>(info.param));
                         });

// Reads XML documents as a strict reader must: each file must decode as UTF-8 as it stands (no
// overlong forms, no encoded surrogates, no cut sequences) before the parser sees it; prints
// the face and the page file of each, hexed, as the other readers print their records.
constexpr const char* kXmlNameReader = R"PY(import sys, xml.etree.ElementTree as E

for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    data.decode('utf-8')  # strict: raises on any ill-formed sequence
    root = E.fromstring(data)
    print('info face=' + root.find('info').get('face').encode('utf-8').hex())
    print('page file=' + root.find('pages/page').get('file').encode('utf-8').hex())
    print('end')
)PY";

struct TextFaceCase {
    const char* name;
    std::string face;
    std::string written;  // the face field as the text form carries it
};

void PrintTo(const TextFaceCase& c, std::ostream* out) {
    *out << c.name;
}

class TextFormFaceTest : public ::testing::TestWithParam<TextFaceCase> {};

// A face name holding line breaks (a bitmap font's family may), tabs or other control
// characters keeps the text form one record a line and one field a value: each control
// character becomes a space, and the records are those of a plain name.
TEST_P(TextFormFaceTest, ControlCharactersDoNotSplitTheInfoRecord) {
    BmfontDescriptor plain = SampleFont();
    plain.face = "Plain";
    BmfontDescriptor font = SampleFont();
    font.face = GetParam().face;
    const auto records = glyphgrid::testing::ParseBmfontText(FormatBmfontText(font));
    const auto expected = glyphgrid::testing::ParseBmfontText(FormatBmfontText(plain));
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].tag, expected[i].tag) << i;
    EXPECT_EQ(records[0].fields.at("face"), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TextFormFaceTest,
    ::testing::Values(TextFaceCase{"LineFeed", "Two\nLines", "Two Lines"},
                      TextFaceCase{"CarriageReturnLineFeed", "Two\r\nLines", "Two  Lines"},
                      TextFaceCase{"VerticalTabAndFormFeed", "a\vb\fc", "a b c"},
                      TextFaceCase{"Tab", "Tab\tName", "Tab Name"},
                      TextFaceCase{"OtherControlsAndDelete", "a\001b\033c\177d", "a b c d"},
                      TextFaceCase{"QuoteAsApostrophe", "My \"Best\"", "My 'Best'"}),
    [](const ::testing::TestParamInfo<TextFaceCase>& info) { return std::string(info.param.name); });

// A face or page name as each form carries it: the binary form as the bytes are (less a NUL,
// which would end the name), JSON and XML as text with everything escaped that must be, and
// bytes that are not UTF-8 (among them ill-formed sequences) as Latin-1 characters; XML
// leaves out the control characters it cannot carry.
TEST(BmfontNamesTest, OddNamesInEveryForm) {
    struct Case {
        std::string name, binary, json, xml;
    };
    const std::vector<Case> cases = {
        {"My \"Best\" \\ Font", "My \"Best\" \\ Font", "My \"Best\" \\ Font",
         "My \"Best\" \\ Font"},
        {"Tab\tLine\nReturn\r\x01\x1F\x7F", "Tab\tLine\nReturn\r\x01\x1F\x7F",
         "Tab\tLine\nReturn\r\x01\x1F\x7F", "Tab\tLine\nReturn\r\x7F"},
        {"S\xC3\xA4ns \xE2\x9C\x93 \xF0\x9F\x98\x80", "S\xC3\xA4ns \xE2\x9C\x93 \xF0\x9F\x98\x80",
         "S\xC3\xA4ns \xE2\x9C\x93 \xF0\x9F\x98\x80", "S\xC3\xA4ns \xE2\x9C\x93 \xF0\x9F\x98\x80"},
        {"raw\xFF\xE9", "raw\xFF\xE9", "raw\xC3\xBF\xC3\xA9", "raw\xC3\xBF\xC3\xA9"},
        {"cut\xE2\x9C", "cut\xE2\x9C", "cut\xC3\xA2\xC2\x9C", "cut\xC3\xA2\xC2\x9C"},
        {"cut\xF0\x9F\x98 x", "cut\xF0\x9F\x98 x", "cut\xC3\xB0\xC2\x9F\xC2\x98 x",
         "cut\xC3\xB0\xC2\x9F\xC2\x98 x"},
        {"over\xC0\xAF", "over\xC0\xAF", "over\xC3\x80\xC2\xAF", "over\xC3\x80\xC2\xAF"},
        {"nul\xC0\x80", "nul\xC0\x80", "nul\xC3\x80\xC2\x80", "nul\xC3\x80\xC2\x80"},
        {"sur\xED\xA0\x80", "sur\xED\xA0\x80", "sur\xC3\xAD\xC2\xA0\xC2\x80",
         "sur\xC3\xAD\xC2\xA0\xC2\x80"},
        {std::string("nul\0byte", 8), "nulbyte", std::string("nul\0byte", 8), "nulbyte"},
        {"", "", "", ""},
    };
    std::vector<std::string> binaries, jsons, xmls;
    for (const Case& c : cases) {
        BmfontDescriptor font = SampleFont();
        font.face = c.name;
        font.pageFiles = {c.name + ".png"};
        binaries.push_back(FormatBmfontBinary(font));
        jsons.push_back(FormatBmfontJson(font));
        xmls.push_back(FormatBmfontXml(font));
    }
    const auto binary = ReadAllWith(kBinaryReader, binaries);
    const auto json = ReadAllWith(kJsonReader, jsons);
    const auto xml = ReadAllWith(kXmlNameReader, xmls);
    ASSERT_TRUE(binary && json && xml);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("name " + ::testing::PrintToString(c.name));
        const Records& b = (*binary)[i];
        const Records& j = (*json)[i];
        const Records& x = (*xml)[i];
        ASSERT_TRUE(b.size() > 3 && j.size() > 2 && x.size() == 2);
        EXPECT_EQ(b[1].fields.at("face"), c.binary);
        EXPECT_EQ(b[3].fields.at("file"), c.binary + ".png");
        EXPECT_EQ(j[0].fields.at("face"), c.json);
        EXPECT_EQ(j[2].fields.at("file"), c.json + ".png");
        EXPECT_EQ(x[0].fields.at("face"), c.xml);
        EXPECT_EQ(x[1].fields.at("file"), c.xml + ".png");
    }
}

TEST(BmfontBinaryTest, ValuesBeyondTheirFieldsAreClamped) {
    BmfontDescriptor font = SampleFont();
    font.chars[1] = {65, 70000, -5, 20, 30, -40000, 40000, 12, 300};
    font.kernings[0].amount = 99999;
    const auto read = ReadWith(kBinaryReader, FormatBmfontBinary(font));
    ASSERT_TRUE(read && read->size() == 9);
    const std::map<std::string, std::string> expected = {
        {"id", "65"},     {"x", "65535"},        {"y", "0"},           {"width", "20"},
        {"height", "30"}, {"xoffset", "-32768"}, {"yoffset", "32767"}, {"xadvance", "12"},
        {"page", "255"},  {"chnl", "15"}};
    EXPECT_EQ((*read)[6].fields, expected);
    EXPECT_EQ((*read)[8].fields.at("amount"), "32767");
}

// Which page names each form refuses to write (a mark per form: T text, X XML, J JSON, B
}  // namespace
}  // namespace glyphgrid
