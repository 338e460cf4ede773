// text_file - LoadTextFile: a whole file read into one zero-terminated buffer.
//
// Reports a missing or empty file through PrintMessage (diagnostics.h) in the texts the player
// has always logged for them ("%s failed to load.", "%s is empty."), once for each path: the
// player looks for the same missing shader files again and again.
#pragma once

#include <cstdint>
#include <memory>

namespace drux {

// Reads a whole file in binary mode. On success `buffer` holds size + 1 bytes, the last one
// zero (the file is usable as text), and `size` its length. A file that cannot be opened gives
// a null buffer and size -1 ("%s failed to load.\n"), an empty one a null buffer and size 0
// ("%s is empty.\n").
void LoadTextFile(const char* path, std::unique_ptr<char[]>& buffer, int64_t& size);

}  // namespace drux
