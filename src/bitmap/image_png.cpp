// image_png - DecodePngFromMemory: PNG into RGBA bytes with libpng, through a read callback.
//
// Requested transformations: 16-bit channels stripped to 8, sub-byte samples unpacked, palettes
// expanded to RGB, grey below 8 bits expanded, tRNS turned into alpha, a 255 filler after pixels
// without alpha. Grey and grey + alpha are also expanded to RGB: without that their rows have 2
// bytes per pixel, and packing them as 4-byte rows would read past the row buffer.
//
// libpng reports errors with longjmp to the setjmp below; only plain data and objects declared
// before it live across the jump. Reading past the end of the data is such an error.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "bitmap/image_decode.h"

namespace drux {

namespace {

struct KPngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* src = static_cast<KPngSource*>(png_get_io_ptr(png));
  if (count > src->size - src->pos) png_error(png, "read past the end of the data");
  std::memcpy(out, src->data + src->pos, count);
  src->pos += count;
}

void SilentWarning(png_structp, png_const_charp) {}

[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

}  // namespace

std::optional<KDecodedImage> DecodePngFromMemory(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kSignature[4] = {0x89, 'P', 'N', 'G'};
  if (bytes.data() == nullptr || bytes.size() < 32 || std::memcmp(bytes.data(), kSignature, 4) != 0)
    return std::nullopt;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, SilentWarning);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  KPngSource source{bytes.data(), bytes.size(), 0};
  KDecodedImage image;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(png, &source, ReadFromMemory);
  // libpng refuses larger images itself, before it allocates anything for them.
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_packing(png);
  const png_byte colorType = png_get_color_type(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int64_t width = png_get_image_width(png, info);
  const int64_t height = png_get_image_height(png, info);
  const int64_t rowBytes = static_cast<int64_t>(png_get_rowbytes(png, info));
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      rowBytes < width * 4)
    png_error(png, "unsupported size");
  image.data.resize(static_cast<size_t>(rowBytes * height));
  rows.resize(static_cast<size_t>(height));
  for (int64_t y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] = image.data.data() + y * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  // Rows packed to exactly width * 4 bytes.
  if (rowBytes != width * 4) {
    for (int64_t y = 1; y < height; ++y)
      std::memmove(image.data.data() + y * width * 4, image.data.data() + y * rowBytes,
                   static_cast<size_t>(width * 4));
    image.data.resize(static_cast<size_t>(width * height * 4));
  }
  image.width = width;
  image.height = height;
  image.components = 4;
  return image;
}

}  // namespace drux
