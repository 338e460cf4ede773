// string_hash - StringHash64, the key of the outline-font cache.
#pragma once

#include <cstdint>

namespace drux {

// h = h * 31 + c over the bytes, each a sign-extended signed byte; null hashes to 0. Cached
// fonts are found by this key, so it must not change.
uint64_t StringHash64(const char* text);

}  // namespace drux
