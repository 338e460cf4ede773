// embedded_file - see embedded_file.h.
#include "engine/embedded_file.h"

#include <cstring>

namespace drux {

namespace {
// The size check comes before the subtraction so that size - at cannot wrap. memcpy copies the
// four bytes in host byte order and needs no alignment.
bool ReadInt32(std::string_view s, uint64_t at, int32_t& out) {
  if (at > s.size() || s.size() - at < 4) return false;
  std::memcpy(&out, s.data() + at, 4);
  return true;
}
}  // namespace

std::optional<KEmbeddedFile> ReadEmbeddedFile(std::string_view s) {
  int32_t nameLength = 0;
  if (!ReadInt32(s, 0, nameLength) || nameLength < 0) return std::nullopt;
  // This is computed in 64 bits, so a name length up to 2^31-1 cannot wrap. ReadInt32 then refuses
  // a nameEnd past the end.
  const uint64_t nameEnd = 4 + static_cast<uint64_t>(nameLength);
  int32_t count = 0;
  if (!ReadInt32(s, nameEnd, count) || count < 1) return std::nullopt;
  const uint64_t dataAt = nameEnd + 4;
  // The count read at nameEnd succeeded, so dataAt <= size and this subtraction cannot wrap. For
  // example, a name length of 3 and a count of 5 need at least 16 bytes.
  if (s.size() - dataAt < static_cast<uint64_t>(count)) return std::nullopt;
  KEmbeddedFile file;
  file.name = s.substr(4, static_cast<size_t>(nameLength));
  // Because count >= 1, the span has count - 1 >= 0 bytes. With a count of 5 it covers four bytes.
  file.bytes = {reinterpret_cast<const uint8_t*>(s.data() + dataAt),
                static_cast<size_t>(count) - 1};
  return file;
}

}  // namespace drux
