// png_image - see png_image.h. PNG through libpng's simplified API.
#include "app/png_image.h"

#include <cstdio>

#include <GL/gl.h>
#include <png.h>

#include <cstring>

namespace drux {

// A width or height that is not positive returns a default image with no pixels. Otherwise the
// result is top-down RGBA, 4 bytes a pixel.
KImage ReadFramebuffer(int width, int height, bool opaque) {
  KImage image;
  if (width <= 0 || height <= 0) return image;
  image.width = width;
  image.height = height;
  std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 4);
  GLint oldAlignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &oldAlignment);
  // An alignment of 1 keeps the rows exactly width * 4 bytes apart, matching the row copy below.
  // The caller's setting is restored right after the read.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  glPixelStorei(GL_PACK_ALIGNMENT, oldAlignment);
  image.rgba.resize(bottomUp.size());
  const size_t row = static_cast<size_t>(width) * 4;
  // glReadPixels fills rows from the bottom up, so image row y is taken from row height - 1 - y.
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.rgba.data() + static_cast<size_t>(y) * row,
                bottomUp.data() + static_cast<size_t>(height - 1 - y) * row, row);
  }
  // Every fourth byte, starting at index 3, is alpha and is set to 255.
  if (opaque) {
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  }
  return image;
}

// libpng's simplified API needs a zeroed png_image with only its version set before use. A row
// stride of 0 lets libpng work out each row's size from the width and the RGBA format.
bool WritePng(const std::string& path, const KImage& image, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // This check runs before any file is written. Too few bytes for width * height * 4 reports
  // "empty image".
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
    if (error) *error = "empty image";
    return false;
  }
  // On failure libpng's own message is passed back through *error.
  if (png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) == 0) {
    if (error) *error = png.message;
    return false;
  }
  return true;
}

// This reads the header first, then asks libpng to convert whatever the file holds to 8-bit RGBA.
// PNG_IMAGE_SIZE gives the buffer size for that format.
bool ReadPng(const std::string& path, KImage& image, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    if (error) *error = png.message;
    return false;
  }
  png.format = PNG_FORMAT_RGBA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba.assign(PNG_IMAGE_SIZE(png), 0);
  if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
    if (error) *error = png.message;
    // On a failed finish, the read state is released before returning.
    png_image_free(&png);
    return false;
  }
  return true;
}

// Fills only the first "%d" or "%0Nd" in the pattern and turns "%%" into "%". Without a field it
// puts "%05d" of the frame before the last extension, so "shot.png" with frame 3 gives
// "shot00003.png".
std::string FramePath(const std::string& pattern, int64_t frame) {
  std::string out;
  bool substituted = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c != '%' || i + 1 >= pattern.size()) {
      out += c;
      continue;
    }
    if (pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %d or %0Nd (N up to two digits).
    size_t j = i + 1;
    int width = 0;
    bool zero = false;
    if (j < pattern.size() && pattern[j] == '0') {
      zero = true;
      ++j;
    }
    size_t digits = 0;
    while (j < pattern.size() && digits < 2 && pattern[j] >= '0' && pattern[j] <= '9') {
      width = width * 10 + (pattern[j] - '0');
      ++j;
      ++digits;
    }
    // A second field, or a '%' followed by anything but 'd', is copied as text: "a%d%d" with frame
    // 3 gives "a3%d".
    if (!substituted && j < pattern.size() && pattern[j] == 'd') {
      std::string number = std::to_string(frame);
      bool negative = frame < 0;
      std::string magnitude = negative ? number.substr(1) : number;
      // The sign counts toward the width, so "%04d" with -7 gives "-007".
      size_t pad = static_cast<size_t>(width) > number.size()
                       ? static_cast<size_t>(width) - number.size()
                       : 0;
      if (zero) {
        number = (negative ? "-" : "") + std::string(pad, '0') + magnitude;
      } else {
        number = std::string(pad, ' ') + number;
      }
      out += number;
      substituted = true;
      i = j;
      continue;
    }
    out += c;
  }
  if (substituted) return out;
  // Without a number field every frame would overwrite the one file: the number goes before
  // the extension (of the last path component only), as "%05d" would put it.
  char number[32];
  std::snprintf(number, sizeof number, "%05lld", static_cast<long long>(frame));
  const size_t slash = out.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = out.find_last_of('.');
  // A leading dot starts a hidden name, not an extension.
  const bool hasExtension = dot != std::string::npos && dot > nameStart;
  return hasExtension ? out.substr(0, dot) + number + out.substr(dot) : out + number;
}

}  // namespace drux
