// make_image_seeds - writes small PNG and JPEG files made by libpng and libjpeg into a folder,
// as the seed corpus of fuzz_image_decoders (each with its leading option byte: FitScreen off,
// the 512 limit).
//   make_image_seeds DIR
#include <cstdio>
#include <string>
#include <vector>

#include "bitmap/image_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_image_seeds DIR\n");
    return 2;
  }
  using drux::test::EncodeJpeg;
  using drux::test::EncodePng;
  struct KSeed {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const KSeed seeds[] = {
      {"rgb_7x5.png", EncodePng({7, 5, PNG_COLOR_TYPE_RGB, 8})},
      {"rgba16_9x3.png", EncodePng({9, 3, PNG_COLOR_TYPE_RGBA, 16})},
      {"grey2_9x3.png", EncodePng({9, 3, PNG_COLOR_TYPE_GRAY, 2})},
      {"palette_trns_8x2.png", EncodePng({8, 2, PNG_COLOR_TYPE_PALETTE, 4, true})},
      {"interlaced_13x11.png", EncodePng({13, 11, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, true})},
      {"strip_600x2.png", EncodePng({600, 2, PNG_COLOR_TYPE_RGB, 8, false, false, 9, true})},
      {"grey_16x16.jpg", EncodeJpeg(16, 16, 1)},
      {"rgb_19x13.jpg", EncodeJpeg(19, 13, 3)},
      {"progressive_24x9.jpg", EncodeJpeg(24, 9, 3, 80, true)},
      {"cmyk_16x8.jpg", EncodeJpeg(16, 8, 4)},
  };
  for (const KSeed& s : seeds) {
    const std::string path = std::string(argv[1]) + "/" + s.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    const uint8_t options = 0;
    if (f == nullptr || std::fwrite(&options, 1, 1, f) != 1 ||
        std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size())
      return 1;
    std::fclose(f);
  }
  return 0;
}
