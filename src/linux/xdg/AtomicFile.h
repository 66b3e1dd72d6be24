// Whole-file writes that never leave a half-written file behind, for the files the Linux back
// end puts into the user's folders (desktop entries, launchers, mimeapps.list).
#pragma once

#include <sys/types.h>

#include <string>

namespace wisplets {

// Writes `content` to a new temporary file in the folder of `path`, gives it `mode`, flushes it
// and renames it over `path`. A reader sees either the old file or the whole new one. An
// existing symbolic link at `path` is replaced, not followed. On failure nothing at `path`
// changes, the temporary file is removed and `error` holds the errno value.
bool WriteFileAtomically(const std::string& path, const std::string& content, mode_t mode,
                         int& error);

enum class ReadResult { Read, Missing, Failed };

// Reads a whole file. Missing when nothing exists at `path`; Failed (with the errno value) when
// something exists but cannot be read, so a caller never mistakes an unreadable file for an
// absent one and overwrites it.
ReadResult ReadWholeFile(const std::string& path, std::string& content, int& error);

// Removes a file; a missing file counts as removed. `existed` tells which of the two it was.
bool RemoveFileIfPresent(const std::string& path, bool& existed, int& error);

// The folder part of a path ("." when it has none) and the part after the last "/".
std::string FolderOfPath(const std::string& path);
std::string LastPathComponent(const std::string& path);

}  // namespace wisplets
