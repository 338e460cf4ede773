// color - packed ARGB colour parameters as floats.
#include "foundation/color.h"

namespace drux {

KVector4 ColorToRGBA(uint32_t argb) {
  // A true division, so that a full byte is exactly 1 (blending and alpha tests rely on it).
  auto channel = [argb](int shift) { return static_cast<float>((argb >> shift) & 0xffu) / 255.0f; };
  return {channel(16), channel(8), channel(0), channel(24)};
}

}  // namespace drux
