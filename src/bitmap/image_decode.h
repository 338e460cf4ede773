// image_decode - JPEG and PNG decoding into 8-bit pixels, and their conversion into a KBitmap.
//
// Both decoders read from memory (libjpeg's jpeg_mem_src, a libpng read callback) and never end
// the program on bad data: a fatal library error returns through setjmp as a failed decode.
// Image sizes are checked against kMaxImageSide before anything is allocated.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace drux {

inline constexpr int64_t kMaxImageSide = kMaxBitmapSide;

struct KDecodedImage {
  std::vector<uint8_t> data;  // row after row, components interleaved
  int64_t width = 0;
  int64_t height = 0;
  int components = 0;  // 1 grey, 3 RGB, 4 CMYK (JPEG) or RGBA (PNG)
};

// A JPEG read once from a file or a memory block. The constructor reads the header only (width,
// height, components; all 0 when the data cannot be read or is no JPEG); decode() decodes the
// image into data.
class KJpegFile {
 public:
  explicit KJpegFile(const std::string& path);
  explicit KJpegFile(std::span<const uint8_t> bytes);

  bool decode();

  std::vector<uint8_t> data;
  int64_t size = 0;  // width * height * components
  int64_t width = 0;
  int64_t height = 0;
  int components = 0;

 private:
  void ReadHeader();
  std::vector<uint8_t> bytes_;
};

// RGBA, 4 bytes per pixel; nullopt for missing, short (< 32 bytes), non-PNG or broken data.
// Grey and grey + alpha images are expanded to RGB first, so every row is width * 4 bytes.
std::optional<KDecodedImage> DecodePngFromMemory(std::span<const uint8_t> bytes);

// Decoded pixels into `out`: side = the power of two that holds the image, the image in the
// top-left corner; rescaled (bilinear) into maxSide when larger, or so that its longer edge fills
// the output when fitScreen is set. Pixels outside the image are 0. An image of no pixels gives
// an empty output.
void ConvertToBitmap(const KDecodedImage& image, bool fitScreen, int64_t maxSide, KBitmap& out);

}  // namespace drux
