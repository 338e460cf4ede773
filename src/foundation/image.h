// image - KImage, 8-bit RGBA pixels with the top row first, as a viewer shows them: what a frame
// read back from GL, a screenshot and a PNG file hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drux {

struct KImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, top row first

  const uint8_t* Pixel(int x, int y) const {
    return rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
  }
};

}  // namespace drux
