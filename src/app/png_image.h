// png_image - RGBA images read back from the frame buffer and kept as PNG files (screenshots,
// golden images). Rows are stored top row first, as a viewer shows them.
#pragma once

#include <cstdint>
#include <string>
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

// The current read buffer of the bound frame buffer, lower-left origin turned top-down. With
// `opaque` alpha becomes 255: what the window shows (the classic clears leave alpha 0).
KImage ReadFramebuffer(int width, int height, bool opaque = false);

bool WritePng(const std::string& path, const KImage& image, std::string* error = nullptr);
// Any PNG, expanded to 8-bit RGBA.
bool ReadPng(const std::string& path, KImage& image, std::string* error = nullptr);

// The screenshot file name of a frame: the first "%d" or "%0Nd" in the pattern takes the
// frame number and "%%" is a single "%". A pattern without such a field gets the number as
// "%05d" before its extension ("shot.png" -> "shot00003.png"). The pattern is never used as a
// printf format.
std::string FramePath(const std::string& pattern, int64_t frame);

}  // namespace drux
