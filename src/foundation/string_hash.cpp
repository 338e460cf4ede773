// string_hash - see string_hash.h.
#include "foundation/string_hash.h"

namespace drux {

// Each byte is read as a signed char, so byte 0xE9 adds -23, which wraps modulo 2^64.
uint64_t StringHash64(const char* text) {
  uint64_t h = 0;
  if (text == nullptr) return 0;
  for (const char* p = text; *p != 0; ++p) {
    int64_t c = static_cast<signed char>(*p);
    h = h * 31u + static_cast<uint64_t>(c);
  }
  return h;
}

}  // namespace drux
