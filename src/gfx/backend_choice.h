// The back-end choice of GLYPHGRID_BACKEND: a named back end leaves every other one reporting
// itself unusable at its usability test, so the start-up order picks the named one.
#pragma once

#include <string>

namespace glyphgrid {

/// The names GLYPHGRID_BACKEND accepts.
namespace BackEndName {
constexpr const char* D3D9 = "d3d9";
constexpr const char* D3D7 = "d3d7";
constexpr const char* GL = "gl";
}  // namespace BackEndName

/// False when GLYPHGRID_BACKEND names a back end other than `name`; true when it is unset,
/// empty, names this one, or holds an unknown value (which is warned about once, on standard
/// error, with the known names).
bool BackEndAllowed(const char* name);

/// When GLYPHGRID_BACKEND is set, writes "glyphgrid: drawing with " and the description on
/// standard error, once per process; otherwise does nothing.
void AnnounceBackEnd(const std::string& description);

}  // namespace glyphgrid
