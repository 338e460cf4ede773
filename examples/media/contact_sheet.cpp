// contact_sheet - tiles PNG frames into one PNG, each shrunk by a whole factor (box filter), for
// the README's picture of the showcase.
//   contact_sheet OUT.png COLUMNS SHRINK IN1.png IN2.png ...
// Every input must have the size of the first; the sheet has a 4-pixel dark gutter.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Reads each PNG named after the first three arguments as RGBA with libpng's simplified API,
// shrinks it by averaging SHRINK x SHRINK blocks of its colour channels, and places it in the next
// cell of a COLUMNS-wide grid on a dark sheet, which is then written as an RGBA PNG. The first
// input is read once more before the loop, to fix the cell and sheet sizes. An unreadable input,
// or one whose size differs from the first, ends the run with status 1 before anything is written;
// bad arguments give status 2.
struct KPicture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
};

// Setting the format after begin_read makes libpng convert any colour type to 4 bytes a pixel, and
// stride 0 means packed rows of width * 4 bytes.
bool Read(const char* path, KPicture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGBA;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: contact_sheet OUT.png COLUMNS SHRINK IN.png...\n");
    return 2;
  }
  const int columns = std::atoi(argv[2]), shrink = std::atoi(argv[3]);
  const int count = argc - 4;
  if (columns < 1 || shrink < 1) {
    std::fprintf(stderr, "contact_sheet: COLUMNS and SHRINK must be 1 or more\n");
    return 2;
  }
  constexpr int kGutter = 4;
  KPicture first;
  if (!Read(argv[4], first)) {
    std::fprintf(stderr, "contact_sheet: cannot read %s\n", argv[4]);
    return 1;
  }
  // Cell sides truncate: a 250-pixel width with SHRINK 4 gives 62-pixel cells, dropping the last 2
  // source columns.
  const int cw = first.width / shrink, ch = first.height / shrink;
  // Rows round up: 7 pictures in 3 columns take 3 rows, and empty cells keep the background.
  const int rows = (count + columns - 1) / columns;
  const int sw = kGutter + columns * (cw + kGutter), sh = kGutter + rows * (ch + kGutter);
  std::vector<unsigned char> sheet(static_cast<size_t>(sw) * sh * 4);
  for (size_t i = 0; i < sheet.size(); i += 4) {
    sheet[i] = 16, sheet[i + 1] = 16, sheet[i + 2] = 20, sheet[i + 3] = 255;
  }
  for (int n = 0; n < count; ++n) {
    KPicture p;
    if (!Read(argv[4 + n], p) || p.width != first.width || p.height != first.height) {
      std::fprintf(stderr, "contact_sheet: cannot read %s, or its size differs\n", argv[4 + n]);
      return 1;
    }
    const int ox = kGutter + (n % columns) * (cw + kGutter);
    const int oy = kGutter + (n / columns) * (ch + kGutter);
    for (int y = 0; y < ch; ++y) {
      for (int x = 0; x < cw; ++x) {
        for (int c = 0; c < 3; ++c) {
          int sum = 0;
          for (int dy = 0; dy < shrink; ++dy)
            for (int dx = 0; dx < shrink; ++dx)
              sum +=
                  p.rgba[((static_cast<size_t>(y) * shrink + dy) * p.width + x * shrink + dx) * 4 +
                         c];
          // Adding half the block area rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2)
          // / 4 = 3. Alpha is not touched and stays 255.
          sheet[((static_cast<size_t>(oy) + y) * sw + ox + x) * 4 + c] =
              static_cast<unsigned char>((sum + shrink * shrink / 2) / (shrink * shrink));
        }
      }
    }
  }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(sw);
  out.height = static_cast<png_uint_32>(sh);
  out.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&out, argv[1], 0, sheet.data(), 0, nullptr)) {
    std::fprintf(stderr, "contact_sheet: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
