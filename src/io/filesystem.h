// The file system: path normalisation, the working folder, path kinds, folder creation and
// folder listings. Paths are texts with "/" separators; "\" is turned into "/" (not the
// U+DC5C that stands for a "\" inside a name, see SystemPathToLiteralText).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/text.h"

namespace glyphgrid {

/// Normalises a path: "\" to "/", roots completed, one trailing "/" dropped when asked.
Text FixPath(const Text& path, bool dropTrailingSlash);
/// The root part of a path ("//server/", "C:/", "/" or empty).
Text RootOfPath(const Text& path);
/// The working folder, without a trailing "/" except at a root.
Text CurrentFolder();
/// 0 when nothing is there (or not a plain file or folder), 1 for a file, 2 for a folder.
int32_t PathType(const Text& path);
/// Creates a folder (recurse non-zero: with its missing parents); 1 when it is a folder after,
/// 0 with errno giving the failed mkdir's reason (ENOTDIR for a file in the way).
int32_t MakeFolder(const Text& path, int32_t recurse);
/// Opens a listing of a folder; 0 when it cannot be opened.
int32_t ListFolder(const Text& path);
/// The next entry name of a listing in the system's order; the empty text at the end.
Text NextFolderEntry(int32_t listing);
/// Releases a listing; returns 0.
int32_t CloseFolder(int32_t listing);

/// Makes the executable's folder the working folder; runs once at start-up.
void StartFileSystem();
/// The executable's folder as computed by StartFileSystem.
Text ExecutableFolder();
/// The executable's full path as StartFileSystem read it.
Text ExecutablePath();
/// The working folder the process started in, before StartFileSystem changed it.
Text StartFolder();

/// A text as a system path: UTF-8, with U+DC80..U+DCFF turned back into the raw bytes they
/// stand for and U+DC5C into "\".
std::string TextToSystemPath(const Text& path);
/// A system path as text: UTF-8 decoded, every byte that is not valid UTF-8 mapped to
/// U+DC80..U+DCFF, so the name opens again and keeps its bytes.
Text SystemPathToText(std::string_view bytes);
/// As SystemPathToText, for a path the system gave as a whole (the working folder, the
/// executable's): every "\" in it is a character of a name, kept as U+DC5C, which the path
/// layer does not turn into "/" and TextToSystemPath turns back into "\".
Text SystemPathToLiteralText(std::string_view bytes);

}  // namespace glyphgrid
