// Rendering a glyph as a multi-channel signed distance field: FreeType gives the outline, read
// into the field stage's shape model, coloured and measured there.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "field/edge_colouring.h"
#include "field/field_generators.h"
#include "field/shape.h"
#include "font/freetype_face.h"

namespace glyphgrid {

namespace {

using field::EdgeSegment;
using field::Vec2;

// The outline walked by FT_Outline_Decompose into contours of edges, in pixels (FreeType's
// points are 26.6 fixed point).
struct OutlineReader {
    field::Shape shape;
    Vec2 pen;

    static Vec2 Pixels(const FT_Vector* v) {
        return {static_cast<double>(v->x) / 64.0, static_cast<double>(v->y) / 64.0};
    }
    // Adds an edge unless every point of it is the pen: FreeType closes each contour with a
    // line back to its start, which has no length when the contour ends there already.
    void Add(const EdgeSegment& edge) {
        bool degenerate = true;
        for (int i = 1; i <= static_cast<int>(edge.kind) + 1; ++i) {
            if (!(edge.p[i] == edge.p[0])) degenerate = false;
        }
        if (!degenerate) shape.contours.back().edges.push_back(edge);
        pen = edge.End();
    }

    static OutlineReader& Of(void* user) { return *static_cast<OutlineReader*>(user); }
    static int MoveTo(const FT_Vector* to, void* user) {
        OutlineReader& r = Of(user);
        r.shape.contours.emplace_back();
        r.pen = Pixels(to);
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* user) {
        OutlineReader& r = Of(user);
        r.Add(EdgeSegment::Line(r.pen, Pixels(to)));
        return 0;
    }
    static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        OutlineReader& r = Of(user);
        r.Add(EdgeSegment::Quadratic(r.pen, Pixels(control), Pixels(to)));
        return 0;
    }
    static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        OutlineReader& r = Of(user);
        r.Add(EdgeSegment::Cubic(r.pen, Pixels(c1), Pixels(c2), Pixels(to)));
        return 0;
    }
};

}  // namespace

// Loads the glyph twice: hinted as every other style loads it, for the advance and FreeType's
// refusals (so advances agree across styles), then unhinted for the outline. A field is drawn
// at many sizes, where one size's grid fitting only bends the shape; the unhinted outline is
// the shape the font designed.
void TFreeTypeGlyph::RenderMultiChannelField(const TFreeTypeFace& source) {
    FT_Face face = source.face;
    const auto nothing = [this] {
        _pixmap.reset();
        _x = _y = _w = _h = 0;
    };
    const FT_UInt glyphIndex = static_cast<FT_UInt>(_index) + 1;
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT | HintingTarget(source.style)) != 0) {
        nothing();
        return;
    }
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && !OutlineWouldRender(slot)) {
        nothing();
        return;
    }
    _advance = static_cast<float>(WholePixels(slot->advance.x));
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        slot->format != FT_GLYPH_FORMAT_OUTLINE) {
        // No outline to measure: FreeType's own field of the glyph in every channel.
        RenderDistanceField(source);
        if (_pixmap) {
            const bool alpha = (source.style & FontStyleMtsdf) != 0;
            const std::shared_ptr<TPixmap> grey = _pixmap;
            _pixmap =
                TPixmap::Create(grey->width, grey->height, alpha ? FORMAT_RGBA32 : FORMAT_RGB24, 4);
            const int32_t channels = alpha ? 4 : 3;
            for (int32_t y = 0; y < grey->height; ++y) {
                const uint8_t* in = grey->PixelPtr(0, y);
                uint8_t* out = _pixmap->PixelPtr(0, y);
                for (int32_t x = 0; x < grey->width; ++x) {
                    std::fill_n(out + x * channels, channels, in[x]);
                }
            }
        }
        return;
    }
    const int32_t spread = source.sdf_spread;
    const int64_t width = slot->bitmap.width;
    const int64_t rows = slot->bitmap.rows;
    if (width == 0 || rows == 0) {
        nothing();
        return;
    }
    // The field's box in pen coordinates (y down from the top of the line).
    const int64_t left = int64_t{slot->bitmap_left} - spread;
    const int64_t top = int64_t{source.ascend} - slot->bitmap_top - spread;
    const int64_t boxWidth = width + 2 * spread;
    const int64_t boxHeight = rows + 2 * spread;
    if (source.limited &&
        (left < source.visible_x0 || top < source.visible_y0 ||
         left + boxWidth > source.visible_x1 || top + boxHeight > source.visible_y1)) {
        _pixmap.reset();
        _x = static_cast<int32_t>(left);
        _y = static_cast<int32_t>(top);
        _w = static_cast<int32_t>(boxWidth);
        _h = static_cast<int32_t>(boxHeight);
        _withheld = true;
        return;
    }

    OutlineReader reader;
    FT_Outline_Funcs funcs{};
    funcs.move_to = &OutlineReader::MoveTo;
    funcs.line_to = &OutlineReader::LineTo;
    funcs.conic_to = &OutlineReader::ConicTo;
    funcs.cubic_to = &OutlineReader::CubicTo;
    if (FT_Outline_Decompose(&slot->outline, &funcs, &reader) != 0) {
        nothing();
        return;
    }
    // The model fills the right of each edge (TrueType's clockwise outer contours); PostScript
    // outlines run the other way.
    if (FT_Outline_Get_Orientation(&slot->outline) == FT_ORIENTATION_POSTSCRIPT) {
        for (field::Contour& contour : reader.shape.contours) contour.Reverse();
    }
    std::erase_if(reader.shape.contours, [](const field::Contour& c) { return c.edges.empty(); });
    field::ColourEdges(reader.shape);

    field::FieldGrid grid;
    grid.width = static_cast<int32_t>(boxWidth);
    grid.height = static_cast<int32_t>(boxHeight);
    grid.left = static_cast<double>(slot->bitmap_left - spread);
    grid.top = static_cast<double>(int64_t{slot->bitmap_top} + spread);
    grid.range = 2.0 * spread;
    const bool alpha = (source.style & FontStyleMtsdf) != 0;
    const std::vector<uint8_t> bytes =
        alpha ? field::GenerateMtsdf(reader.shape, grid) : field::GenerateMsdf(reader.shape, grid);
    const int32_t channels = alpha ? 4 : 3;
    _pixmap = TPixmap::Create(grid.width, grid.height, alpha ? FORMAT_RGBA32 : FORMAT_RGB24, 4);
    for (int32_t y = 0; y < grid.height; ++y) {
        std::copy_n(bytes.data() + static_cast<size_t>(y) * grid.width * channels,
                    static_cast<size_t>(grid.width) * channels, _pixmap->PixelPtr(0, y));
    }
    _x = static_cast<int32_t>(left);
    _y = static_cast<int32_t>(top);
    _w = grid.width;
    _h = grid.height;
}

}  // namespace glyphgrid
