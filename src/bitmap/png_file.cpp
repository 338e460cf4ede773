// png_file - see png_file.h. PNG through libpng's simplified API.
#include "bitmap/png_file.h"

#include <png.h>

#include <cstring>

namespace drux {

// Rows are taken as tightly packed 8-bit RGBA, top row first; the size check runs before libpng
// reads the buffer, so a 2 x 2 image needs at least 16 bytes.
bool WritePng(const std::string& path, const KImage& image, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
    if (error) *error = "empty image";
    return false;
  }
  // A row stride of 0 lets libpng use width * 4, and on failure the text comes from png.message.
  if (png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) == 0) {
    if (error) *error = png.message;
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, KImage& image, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    if (error) *error = png.message;
    return false;
  }
  // Set after the header read, which fills format with the file's own layout, and before
  // PNG_IMAGE_SIZE, which sizes the buffer from it: 4 bytes per pixel here.
  png.format = PNG_FORMAT_RGBA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba.assign(PNG_IMAGE_SIZE(png), 0);
  if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
    if (error) *error = png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

}  // namespace drux
