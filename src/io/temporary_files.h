// The temporary files output streams write before renaming them into place: their names, the
// table of those being written (so that a run ended by a signal removes them), and the removal
// of ones an earlier run left behind.
#pragma once

#include <string>

namespace glyphgrid {

/// The mkstemps() template of a temporary file for the file name in folder (folder empty or
/// ending in "/"): "." and the name (cut to 200 bytes, so the whole stays within a 255-byte
/// name), ".", this process's id, ".XXXXXX.tmp". The process id tells a file of a run that
/// has ended from one still being written.
std::string TemporaryFileTemplate(const std::string& folder, const std::string& name);

/// True when name is a temporary file name of that pattern for one of the tool's outputs (a
/// name ending in ".png", ".fnt", ".json" or " - Settings.txt", or cut at 200 bytes) whose
/// process id is that of no running process on this machine.
bool IsStaleTemporaryFileName(const std::string& name);

/// Removes the regular files of folder whose names IsStaleTemporaryFileName accepts; the
/// number removed.
int RemoveStaleTemporaryFiles(const std::string& folder);

/// Creates a temporary file from a mkstemps() template with the given suffix length and enters
/// it in the table of files to remove on an interrupting signal, as one step as far as the
/// signal handler can tell: the interrupting signals are blocked on this thread meanwhile, and
/// a handler running on another thread waits for the step to end. Returns the open descriptor
/// (-1 with errno on failure); path becomes the file's name and slot its entry (see
/// RegisterTemporaryFile).
int CreateRegisteredTemporaryFile(std::string& path, int suffixLength, int& slot);

/// Enters the path of a temporary file being written into the table of those to remove on an
/// interrupting signal. The slot to give UnregisterTemporaryFile, or -1 when the table is full
/// or the path too long for it (the file is then not removed on a signal, and the next run in
/// its folder removes it).
int RegisterTemporaryFile(const std::string& path);
/// Takes a slot out of the table once its file was renamed into place or removed.
void UnregisterTemporaryFile(int slot);
/// Removes every file in the table. Async-signal-safe: meant for a signal handler.
void RemoveRegisteredTemporaryFiles();

}  // namespace glyphgrid
