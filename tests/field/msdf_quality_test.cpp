// The multi-channel field's quality: over the characters 33 to 126 of two fonts at 32 px with a
// range of 4, the shape rebuilt from each glyph's field at 8 x is compared with FreeType's
// coverage of the glyph's outline at 8 x. The mismatching pixels, summed over the glyphs, must
// be at most 1.1 x those of msdfgen's own field in the same boxes, and fewer than those of the
// single-channel field (FreeType's SDF) at the same range.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>

#include "field/field_quality.h"
#include "font/freetype_font.h"
#include "font/reference_face.h"
#include "io/filesystem.h"

namespace glyphgrid {
namespace {

using testing::FieldBox;

constexpr int32_t kSize = 32;
constexpr int32_t kSpread = 2;  // a range of 4
constexpr int32_t kZoom = 8;

struct QualityCase {
    const char* name;
    std::string path;
};

// A glyph's field from one of the tool's fonts: its bytes (rows top first), its box and its
// offset from the pen.
struct Field {
    std::shared_ptr<TPixmap> pixels;
    int32_t x = 0, y = 0, w = 0, h = 0;
};

Field GlyphField(TFreeTypeFont& font, uint32_t code) {
    Field field;
    const std::shared_ptr<TGlyph> glyph =
        font.LoadGlyph(font.CharToGlyph(static_cast<int32_t>(code)));
    field.pixels = glyph->Pixels();
    glyph->GetRect(field.x, field.y, field.w, field.h);
    return field;
}

FieldBox BoxOf(const Field& field, int32_t ascend) {
    return {field.w, field.h, field.x, ascend - field.y - field.h};
}

void PrintTo(const QualityCase& c, std::ostream* os) {
    *os << c.name;
}

class MsdfQualityTest : public ::testing::TestWithParam<QualityCase> {};

TEST_P(MsdfQualityTest, FewerMismatchesThanTheSingleChannelFieldAndNearMsdfgen) {
    const QualityCase& c = GetParam();
    const auto msdf = TFreeTypeFont::Load(SystemPathToText(c.path), kSize,
                                          FontStyleSmooth | FontStyleSdf | FontStyleMsdf, kSpread);
    const auto sdf = TFreeTypeFont::Load(SystemPathToText(c.path), kSize,
                                         FontStyleSmooth | FontStyleSdf, kSpread);
    ASSERT_TRUE(msdf && sdf);
    testing::ReferenceFace reference(c.path, kSize);
    ASSERT_TRUE(reference.Sized());
    FT_Face face = reference.Face();
    std::string why;
    const std::string msdfgen = testing::Msdfgen(GLYPHGRID_BUILD_DIR, why);

    int64_t ours = 0, single = 0, theirs = 0;
    std::string perGlyph;
    for (uint32_t code = 33; code <= 126; ++code) {
        const uint32_t glyph = reference.GlyphOf(code);
        ASSERT_NE(glyph, 0u) << code;
        // The multi-channel field and its reference: the unhinted outline it was made from.
        const Field field = GlyphField(*msdf, code);
        ASSERT_TRUE(field.pixels) << code;
        ASSERT_EQ(field.pixels->format, FORMAT_RGB24);
        const FieldBox box = BoxOf(field, msdf->Ascend());
        const auto truth =
            testing::OutlineInside(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, box, kZoom);
        const int64_t mine =
            testing::Mismatches(testing::FieldInside(field.pixels->pixels, field.w, field.h, 3,
                                                     field.pixels->pitch, kZoom),
                                truth);
        ours += mine;
        perGlyph += " " + std::to_string(code) + ":" + std::to_string(mine);

        // FreeType's field of the hinted outline it renders, in its own box.
        const Field flat = GlyphField(*sdf, code);
        ASSERT_TRUE(flat.pixels) << code;
        const FieldBox flatBox = BoxOf(flat, sdf->Ascend());
        single += testing::Mismatches(
            testing::FieldInside(flat.pixels->pixels, flat.w, flat.h, 1, flat.pixels->pitch, kZoom),
            testing::OutlineInside(face, glyph, FT_LOAD_DEFAULT, flatBox, kZoom));

        if (!msdfgen.empty()) {
            const std::vector<uint8_t> other =
                testing::MsdfgenField(msdfgen, c.path, code, kSize, face->units_per_EM,
                                      msdf->Ascend(), field.x, field.y, box, 2.0 * kSpread);
            ASSERT_FALSE(other.empty()) << "msdfgen failed for " << code;
            theirs += testing::Mismatches(
                testing::FieldInside(other.data(), box.width, box.height, 3, box.width * 3, kZoom),
                truth);
        }
    }
    std::cout << c.name << ": mismatching pixels: MSDF " << ours << ", SDF " << single
              << ", msdfgen " << (msdfgen.empty() ? std::string("not run") : std::to_string(theirs))
              << "\n";
    RecordProperty("msdf", static_cast<int>(ours));
    RecordProperty("sdf", static_cast<int>(single));
    EXPECT_LT(ours, single) << "per glyph:" << perGlyph;
    if (msdfgen.empty()) GTEST_SKIP() << why;
    EXPECT_LE(static_cast<double>(ours), 1.1 * static_cast<double>(theirs))
        << "per glyph:" << perGlyph;
}

INSTANTIATE_TEST_SUITE_P(Fonts, MsdfQualityTest,
                         ::testing::Values(QualityCase{"DejaVuSans", testing::kDejaVuSans},
                                           QualityCase{"LiberationSerifItalic",
                                                       testing::kLiberationSerifItalic}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glyphgrid
