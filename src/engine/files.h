// files - the small file helpers of the entry routine and the loader.
//
// Paths are plain byte strings; "\" is accepted as a separator and turned into "/". ListFiles
// sorts each directory's entries by name (the enumeration order of the file system is not
// stable across machines) and never follows a symbolic link into a directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drux {

// The process's current directory with every "\" replaced by "/".
std::string CurrentDirectory();

// The path with "\" turned into "/", cut after its last "/" (kept); empty if there is none.
std::string DirectoryOf(std::string_view path);

// From the last "." (included) to the end, lower-cased; empty if the path has no ".".
std::string ExtensionOf(std::string_view path);

// True if `path` names something that is not a directory and can be opened for reading.
bool FileExists(const std::string& path);

// The whole file; nullopt for an empty path, a file that cannot be read, or an empty file.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);

// Appends every file matching `pattern` (its last component may hold "*" and "?", matched
// without regard to case) as DirectoryOf(pattern) + name. A matching directory other than
// ".", ".." and ".svn" is searched with DirectoryOf(pattern) + name + "/*" in its place.
// Returns the number of entries in `list` afterwards.
int ListFiles(const std::string& pattern, std::vector<std::string>& list);

}  // namespace drux
