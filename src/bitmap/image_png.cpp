// image_png - PNG decoding with libpng into RGBA rows, through a read callback over memory.
//
// Requested transformations: 16-bit channels stripped to 8, sub-byte samples unpacked, palettes
// expanded to RGB, grey below 8 bits expanded, tRNS turned into alpha, a 255 filler after pixels
// without alpha. Grey and grey + alpha are also expanded to RGB: without that their rows have 2
// bytes per pixel, and packing them as 4-byte rows would read past the row buffer.
//
// Rows go to the sink one at a time; an interlaced image is read whole first (its passes fill
// every row several times). Before that the chunks are walked: the IDAT bytes must be able to
// hold the rows the header states (deflate packs at most 1032 bytes into one), or the file is
// refused before anything is allocated for its pixels. Once every row is there, what follows
// (the chunks after the image, IEND) may be missing or damaged: the image stands, and the
// result says its end was missing.
//
// libpng reports errors with longjmp to the setjmp below; only plain data and objects declared
// before it live across the jump. Reading past the end of the data is such an error.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "bitmap/image_decode.h"

namespace drux {

namespace {

// Deflate's best case: a 258-byte match in two bits.
constexpr int64_t kMaxDeflateRatio = 1032;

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

uint32_t Big32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Whether the IDAT chunks can inflate to the rows of the IHDR (filter bytes included). Chunks
// are walked by their stated lengths; the walk stops at IEND or where the data ends.
bool DataCoversImage(std::span<const uint8_t> bytes) {
  if (bytes.size() < 33 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return true;
  const uint8_t* ihdr = bytes.data() + 16;
  const int64_t width = Big32(ihdr), height = Big32(ihdr + 4);
  const int depth = ihdr[8], type = ihdr[9];
  const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return true;
  const int64_t raw = height * (1 + (width * channels * depth + 7) / 8);
  int64_t idat = 0;
  size_t at = 8;
  while (at + 8 <= bytes.size()) {
    const int64_t length = Big32(bytes.data() + at);
    const uint8_t* tag = bytes.data() + at + 4;
    if (std::memcmp(tag, "IEND", 4) == 0) break;
    const int64_t present = std::min<int64_t>(length, static_cast<int64_t>(bytes.size() - at - 8));
    if (std::memcmp(tag, "IDAT", 4) == 0) idat += present;
    if (length > static_cast<int64_t>(bytes.size())) break;
    at += 12 + static_cast<size_t>(length);
  }
  return idat * kMaxDeflateRatio >= raw;
}

}  // namespace

KDecodeResult DecodePng(std::span<const uint8_t> bytes, KRowSink& sink) {
  static constexpr uint8_t kSignature[4] = {0x89, 'P', 'N', 'G'};
  KDecodeResult result;
  if (bytes.data() == nullptr || bytes.size() < 32 ||
      std::memcmp(bytes.data(), kSignature, 4) != 0 || !DataCoversImage(bytes))
    return result;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, SilentWarning);
  if (png == nullptr) return result;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return result;
  }
  KPngSource source{bytes.data(), bytes.size(), 0};
  std::vector<uint8_t> pixels;  // one row, or every row of an interlaced image
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return KDecodeResult{};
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
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int64_t width = png_get_image_width(png, info);
  const int64_t height = png_get_image_height(png, info);
  const int64_t rowBytes = static_cast<int64_t>(png_get_rowbytes(png, info));
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      rowBytes < width * 4)
    png_error(png, "unsupported size");
  if (!sink.begin(width, height, 4)) png_error(png, "refused by the sink");
  // Each row arrives as width * 4 bytes: the first width * 4 bytes of libpng's row.
  if (passes <= 1) {
    pixels.resize(static_cast<size_t>(rowBytes));
    for (int64_t y = 0; y < height; ++y) {
      png_read_row(png, pixels.data(), nullptr);
      sink.row(y, pixels.data());
    }
  } else {
    pixels.resize(static_cast<size_t>(rowBytes * height));
    rows.resize(static_cast<size_t>(height));
    for (int64_t y = 0; y < height; ++y)
      rows[static_cast<size_t>(y)] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    for (int64_t y = 0; y < height; ++y) sink.row(y, rows[static_cast<size_t>(y)]);
  }
  // Every row is there: an end that is missing or damaged no longer matters.
  result.ok = true;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return KDecodeResult{true, true};
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

namespace {

// Collects the rows into one block.
class KCollectSink final : public KRowSink {
 public:
  explicit KCollectSink(KDecodedImage& image) : image_(image) {}
  bool begin(int64_t width, int64_t height, int components) override {
    image_.width = width;
    image_.height = height;
    image_.components = components;
    image_.data.resize(static_cast<size_t>(width * height * components));
    return true;
  }
  void row(int64_t y, const uint8_t* bytes) override {
    const size_t n = static_cast<size_t>(image_.width * image_.components);
    std::memcpy(image_.data.data() + static_cast<size_t>(y) * n, bytes, n);
  }

 private:
  KDecodedImage& image_;
};

}  // namespace

std::optional<KDecodedImage> DecodePngFromMemory(std::span<const uint8_t> bytes) {
  KDecodedImage image;
  KCollectSink sink(image);
  const KDecodeResult r = DecodePng(bytes, sink);
  if (!r.ok) return std::nullopt;
  image.missingEnd = r.missingEnd;
  return image;
}

}  // namespace drux
