// The outputs an earlier run left under a sheet's name that the new run does not make again:
// the pages an existing descriptor of that name names (in any of the forms), and that
// descriptor itself when the new one has another form. Only those are ever removed, once the
// new files are in place.
#pragma once

#include <string>
#include <vector>

#include "text/text.h"

namespace glyphgrid {

/// The page file names a descriptor's bytes name, in any form (text, XML, binary, JSON);
/// names with a folder ("/") in them are left out, as the tool writes its pages beside the
/// descriptor. Empty for bytes that are no descriptor.
std::vector<std::string> DescriptorPageFiles(const std::string& bytes);

/// The files of an earlier run under the name base (a path without its ending) that the new
/// outputs (full paths) do not include: the pages named by base.fnt and base.json, and
/// whichever of those two descriptors is not among the new outputs.
std::vector<Text> StaleOutputs(const Text& base, const std::vector<Text>& newOutputs);

/// Removes the files, each named on standard output; one that cannot be removed is a notice.
void RemoveStaleOutputs(const std::vector<Text>& files);

}  // namespace glyphgrid
