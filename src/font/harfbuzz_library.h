// HarfBuzz, loaded when the kerning of a descriptor first needs it. Only kerning uses HarfBuzz,
// and the library brings GLib, Graphite and PCRE with it, whose loading and constructors cost
// more than a run that kerns nothing takes as a whole; so the tool is not linked with it and
// opens it with dlopen instead. HarfBuzz's headers still give every type and prototype: the
// table below holds pointers of exactly the declared types, so a call through it is checked
// as a direct call would be.
#pragma once

#include <hb-ot.h>
#include <hb.h>

#include <memory>
#include <string>

namespace glyphgrid {

/// The soname the library is opened by: the one the Debian package depends on.
inline constexpr const char kHarfBuzzLibraryName[] = "libharfbuzz.so.0";

// The HarfBuzz functions the kerning calls. Each X(name) becomes a member of HarfBuzzApi of
// the function's own pointer type, resolved by its own name.
#define GLYPHGRID_HARFBUZZ_FUNCTIONS(X)    \
    X(hb_blob_create_or_fail)              \
    X(hb_blob_destroy)                     \
    X(hb_blob_get_data)                    \
    X(hb_blob_get_empty)                   \
    X(hb_blob_get_length)                  \
    X(hb_buffer_add)                       \
    X(hb_buffer_clear_contents)            \
    X(hb_buffer_create)                    \
    X(hb_buffer_destroy)                   \
    X(hb_buffer_get_glyph_infos)           \
    X(hb_buffer_get_glyph_positions)       \
    X(hb_buffer_set_content_type)          \
    X(hb_buffer_set_direction)             \
    X(hb_buffer_set_script)                \
    X(hb_face_collect_unicodes)            \
    X(hb_face_create)                      \
    X(hb_face_destroy)                     \
    X(hb_face_get_glyph_count)             \
    X(hb_face_reference_table)             \
    X(hb_font_create)                      \
    X(hb_font_destroy)                     \
    X(hb_font_get_glyph_h_advance)         \
    X(hb_font_get_nominal_glyph)           \
    X(hb_font_set_ppem)                    \
    X(hb_font_set_scale)                   \
    X(hb_ot_layout_collect_lookups)        \
    X(hb_ot_layout_lookup_collect_glyphs)  \
    X(hb_ot_layout_table_get_feature_tags) \
    X(hb_set_create)                       \
    X(hb_set_destroy)                      \
    X(hb_set_next)                         \
    X(hb_set_union)                        \
    X(hb_shape_plan_create_cached2)        \
    X(hb_shape_plan_destroy)               \
    X(hb_shape_plan_execute)               \
    X(hb_unicode_funcs_get_default)        \
    X(hb_unicode_script)

/// The HarfBuzz functions the kerning calls, each named as in HarfBuzz.
struct HarfBuzzApi {
#define GLYPHGRID_HARFBUZZ_MEMBER(name) decltype(&::name) name = nullptr;
    GLYPHGRID_HARFBUZZ_FUNCTIONS(GLYPHGRID_HARFBUZZ_MEMBER)
#undef GLYPHGRID_HARFBUZZ_MEMBER
};

/// An opened HarfBuzz with every function of HarfBuzzApi resolved. The handle is closed with
/// the last owner; the library itself stays mapped (RTLD_NODELETE) so that the next font of a
/// batch finds it loaded, and so that nothing HarfBuzz or GLib left registered (exit handlers,
/// cached function tables) can point into an unmapped library.
class HarfBuzzLibrary {
  public:
    /// Opens kHarfBuzzLibraryName and resolves its functions. Null when the library cannot be
    /// opened or lacks a function; problem then says why in a few words ("libharfbuzz.so.0
    /// cannot be loaded: ..." or "libharfbuzz.so.0 lacks hb_...").
    static std::shared_ptr<const HarfBuzzLibrary> Open(std::string& problem);

    ~HarfBuzzLibrary();
    HarfBuzzLibrary(const HarfBuzzLibrary&) = delete;
    HarfBuzzLibrary& operator=(const HarfBuzzLibrary&) = delete;

    const HarfBuzzApi& Api() const { return api_; }

  private:
    explicit HarfBuzzLibrary(void* handle) : handle_(handle) {}

    void* handle_;
    HarfBuzzApi api_;
};

}  // namespace glyphgrid
