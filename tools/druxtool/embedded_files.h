// embedded_files - files built into druxtool (the starter that `druxtool new` writes).
//
// The sources live as ordinary files under tools/druxtool/starter/; cmake/embed_files.cmake
// turns them into byte arrays at build time, so the starter is edited, packed and tested as
// the files a user gets.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace drux::tool {

struct KEmbeddedFile {
  std::string_view path;  // relative, with "/" between folders
  const char* bytes;
  size_t size;
};

// The starter project: presentation.json and the files beside it.
std::span<const KEmbeddedFile> StarterFiles();

}  // namespace drux::tool
