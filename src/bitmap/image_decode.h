// image_decode - JPEG and PNG decoding into 8-bit rows, and their conversion into a KBitmap.
//
// Both decoders read from memory (a libjpeg source manager, a libpng read callback; JPEG files
// are read through the same manager a buffer at a time) and never end the program on bad data: a
// fatal library error returns through setjmp as a failed decode. Rows go to a KRowSink as they
// are decoded, so a load never holds the whole image unless the format needs it (an interlaced
// PNG, a progressive JPEG's coefficients). Before anything large is allocated the header's size
// is checked against kMaxImageSide and against what the data can hold: a file whose compressed
// bytes are too few for the pixels its header states is refused.
//
// Colour: grey JPEGs give 1 component, colour ones 3 (CMYK and YCCK converted to RGB, the Adobe
// inverted form when the file carries Adobe's marker); PNGs give RGBA. A JPEG missing only its
// final EOI marker and a PNG whose rows are all there but whose IEND is missing decode; the
// result says so (missingEnd) for the caller's one log line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace drux {

inline constexpr int64_t kMaxImageSide = kMaxBitmapSide;

// Receives an image row by row.
class KRowSink {
 public:
  virtual ~KRowSink() = default;
  // Once, with the size, before any row: false stops the decode.
  virtual bool begin(int64_t width, int64_t height, int components) = 0;
  // Row y (0 at the top) of width * components bytes; rows come in order, each once.
  virtual void row(int64_t y, const uint8_t* bytes) = 0;
};

struct KDecodeResult {
  bool ok = false;          // every row reached the sink
  bool missingEnd = false;  // ... though the data ends without its end marker (EOI, IEND)
};

KDecodeResult DecodeJpeg(std::span<const uint8_t> bytes, KRowSink& sink);
KDecodeResult DecodePng(std::span<const uint8_t> bytes, KRowSink& sink);

struct KDecodedImage {
  std::vector<uint8_t> data;  // row after row, components interleaved
  int64_t width = 0;
  int64_t height = 0;
  int components = 0;  // 1 grey, 3 RGB (JPEG) or 4 RGBA (PNG)
  bool missingEnd = false;
};

// A JPEG file, read as it decodes. The constructor reads the header only: width, height and
// components as stored (4 for CMYK and YCCK), all 0 when the file cannot be opened or read.
class KJpegFile {
 public:
  explicit KJpegFile(std::string path);
  KDecodeResult decode(KRowSink& sink) const;
  // Whether the whole image decodes; the rows are looked at and dropped (a check, no memory).
  bool decode() const;

  int64_t width = 0;
  int64_t height = 0;
  int components = 0;

 private:
  std::string path_;
};

// RGBA, 4 bytes per pixel; nullopt for missing, short (< 32 bytes), non-PNG or broken data.
// Grey and grey + alpha images are expanded to RGB first, so every row is width * 4 bytes.
std::optional<KDecodedImage> DecodePngFromMemory(std::span<const uint8_t> bytes);

// The rules that turn decoded pixels into a bitmap: side = the power of two that holds the
// image, the image in the top-left corner, the rest 0; rescaled (bilinear) into maxSide when
// larger, or so that its longer edge fills the output when fitScreen is set. Bytes become
// byte * 0.003921569; 1 component is grey in all four channels, 3 are RGB with alpha the
// luminance, 4 are RGBA. The rescale is place()'s, applied to the padded image as its rows
// arrive: only two of its rows exist at a time, never the padded square. An image of no pixels,
// or one the output cannot be allocated for, leaves `out` empty; so does a decode that fails.
class KBitmapSink final : public KRowSink {
 public:
  KBitmapSink(bool fitScreen, int64_t maxSide, KBitmap& out);
  bool begin(int64_t width, int64_t height, int components) override;
  void row(int64_t y, const uint8_t* bytes) override;
  // After the last row: the padding rows below the image. Releases `out` unless `decoded`.
  void finish(bool decoded);

 private:
  void convert(const uint8_t* bytes, float* dst) const;
  void emitRows();  // output rows whose two source rows are both at hand

  bool fitScreen_;
  int64_t maxSide_;
  KBitmap& out_;
  int64_t width_ = 0, height_ = 0, side_ = 0;
  int components_ = 0;
  bool direct_ = false;
  // Rescaling: output rows [0, rows_), column taps, the last two source rows (padded to side_).
  int64_t rows_ = 0;
  float scale_ = 1.0f;
  std::vector<KBilinearTap> cols_;
  std::vector<float> ring_[2];
  int64_t have_ = -1;    // the last source row at hand
  int64_t nextOut_ = 0;  // the next output row to compute
};

// Decoded pixels into `out` by the rules of KBitmapSink.
void ConvertToBitmap(const KDecodedImage& image, bool fitScreen, int64_t maxSide, KBitmap& out);

}  // namespace drux
