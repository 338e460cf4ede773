// color - packed ARGB colour parameters as floats.
#include "foundation/color.h"

namespace drux {

KVector4 ColorToRGBA(uint32_t argb) {
  // Each byte times 0.003921569 (1/255) in double precision, then rounded to a single.
  auto channel = [argb](int shift) {
    return static_cast<float>(static_cast<double>((argb >> shift) & 0xffu) * 0.003921569);
  };
  return {channel(16), channel(8), channel(0), channel(24)};
}

}  // namespace drux
