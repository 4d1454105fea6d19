// Glyphs rendered on several threads: a distance field costs tens of times a coverage bitmap,
// and the glyphs of a sheet are independent of one another.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "font/freetype_face.h"
#include "font/freetype_font.h"

namespace glyphgrid {

namespace {

// A face of its own for a thread: its own library (whose renderer properties, such as the
// distance field's spread, are set per rendering), the same bytes (FreeType only reads them,
// and the original face outlives the thread), the same face index and asked size, and the
// same settings of the font. Null when FreeType cannot give one.
std::shared_ptr<TFreeTypeFace> OwnFace(const TFreeTypeFace& original) {
    FT_Library handle = nullptr;
    if (FT_Init_FreeType(&handle) != 0) return nullptr;
    auto face = std::make_shared<TFreeTypeFace>();
    face->library = std::make_shared<FreeTypeLibrary>(handle);
    FT_Face opened = nullptr;
    if (FT_New_Memory_Face(handle, original.buf.data(), static_cast<FT_Long>(original.buf.size()),
                           original.face->face_index, &opened) != 0) {
        return nullptr;
    }
    face->face = opened;
    if (!SetLargestPixelSize(opened, original.asked_size)) return nullptr;
    face->style = original.style;
    face->ascend = original.ascend;
    face->sdf_spread = original.sdf_spread;
    face->asked_size = original.asked_size;
    face->limited = original.limited;
    face->visible_x0 = original.visible_x0;
    face->visible_y0 = original.visible_y0;
    face->visible_x1 = original.visible_x1;
    face->visible_y1 = original.visible_y1;
    return face;
}

// Glyphs per thread below which another thread does not pay for opening its face.
constexpr size_t kGlyphsPerThread = 4;

}  // namespace

void ForEachOnOwnFaces(const std::shared_ptr<TFreeTypeFace>& face, size_t count, int32_t threads,
                       const GlyphWork& work) {
    const size_t helpers = std::min<size_t>(threads > 1 ? static_cast<size_t>(threads) - 1 : 0,
                                            count / kGlyphsPerThread);
    // The glyphs are handed out one at a time, so a thread that meets large glyphs does not
    // hold up the others.
    std::atomic<size_t> next{0};
    std::mutex failure;
    std::exception_ptr thrown;
    const auto run = [&](const std::shared_ptr<TFreeTypeFace>& own) {
        try {
            for (size_t i = next++; i < count; i = next++) work(own, i);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failure);
            if (!thrown) thrown = std::current_exception();
            next = count;
        }
    };
    std::vector<std::thread> started;
    started.reserve(helpers);
    for (size_t t = 0; t < helpers; ++t) {
        started.emplace_back([&] {
            // A face that cannot be opened leaves its share to the other threads.
            const std::shared_ptr<TFreeTypeFace> own = OwnFace(*face);
            if (own) run(own);
        });
    }
    // The calling thread works on the font's own face, which no other thread touches.
    run(face);
    for (std::thread& thread : started) thread.join();
    if (thrown) std::rethrow_exception(thrown);
}

void TFreeTypeFont::RenderGlyphs(const std::vector<int32_t>& indices, int32_t threads) {
    if ((_style & FontStyleSdf) == 0 || threads <= 1) return;
    // Each glyph once, and only those not rendered yet: two threads must never share one.
    std::vector<TFreeTypeGlyph*> glyphs;
    std::set<int32_t> seen;
    std::vector<std::shared_ptr<TGlyph>> held;
    for (const int32_t index : indices) {
        if (index < 0 || index >= CountGlyphs() || !seen.insert(index).second) continue;
        held.push_back(LoadGlyph(index));
        auto* glyph = static_cast<TFreeTypeGlyph*>(held.back().get());
        if (glyph->_state == TFreeTypeGlyph::State::New) glyphs.push_back(glyph);
    }
    const std::shared_ptr<TFreeTypeFace> own = _ft_face;
    ForEachOnOwnFaces(own, glyphs.size(), threads,
                      [&glyphs, &own](const std::shared_ptr<TFreeTypeFace>& face, size_t i) {
                          TFreeTypeGlyph& glyph = *glyphs[i];
                          // The glyph is measured and rendered from the thread's face, in the
                          // order a sheet asks for it, then keeps the font's face (unless it
                          // failed), which renders it again once its pixels are let go.
                          glyph._source = face;
                          glyph.Advance();
                          glyph.Pixels();
                          if (glyph._source) glyph._source = own;
                      });
}

}  // namespace glyphgrid
