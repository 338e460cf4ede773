// embedded_file - the one checked reader for files carried inside a file-kind string parameter.
//
// Layout of the string bytes: name length n, n name bytes, byte count m, then m bytes of which
// the first m - 1 are the file (the last byte is not part of it). Images, meshes, video and camera
// paths all read through here; an inconsistent block yields "no file", never an overrun.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace drux {

struct KEmbeddedFile {
  std::string_view name;           // as the authoring tool saw it; never used for reading
  std::span<const uint8_t> bytes;  // the file: the first m - 1 of the m stored bytes
};

std::optional<KEmbeddedFile> ReadEmbeddedFile(std::string_view stringBytes);

}  // namespace drux
