// color - packed ARGB colour helpers shared by bitmaps, materials and lights.
#pragma once

#include <cstdint>

#include "foundation/math.h"

namespace drux {

// An 0xAARRGGBB parameter as four floats in [0, 1], each byte / 255.
KVector4 ColorToRGBA(uint32_t argb);

}  // namespace drux
