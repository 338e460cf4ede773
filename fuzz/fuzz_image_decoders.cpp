// fuzz_image_decoders - libFuzzer target for the image decoders and the conversion the loaders
// run: the input is decoded as PNG and as JPEG into a KBitmapSink, with the first byte choosing
// FitScreen and the 512 or 1024 limit.
//
// Any input must decode or be refused without reading or writing out of bounds
// (AddressSanitizer), rows must arrive once each and in order, a decode that succeeds must leave
// a bitmap of the side the rules give, and one that fails an empty one. Sizes stated by a file
// are capped (16384) and checked against its data before anything is allocated for them.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bitmap/image_decode.h"

namespace {

// The loaders' sink, with the row order checked on the way.
class KCheckedSink final : public drux::KRowSink {
 public:
  KCheckedSink(bool fit, int64_t maxSide, drux::KBitmap& out) : inner_(fit, maxSide, out) {}
  bool begin(int64_t width, int64_t height, int components) override {
    if (begun_ || width < 1 || height < 1 || width > 16384 || height > 16384) std::abort();
    begun_ = true;
    height_ = height;
    return inner_.begin(width, height, components);
  }
  void row(int64_t y, const uint8_t* bytes) override {
    if (!begun_ || y != next_ || y >= height_) std::abort();
    ++next_;
    inner_.row(y, bytes);
  }
  void finish(bool ok) {
    if (ok && (!begun_ || next_ != height_)) std::abort();
    inner_.finish(ok);
  }

 private:
  drux::KBitmapSink inner_;
  bool begun_ = false;
  int64_t height_ = 0, next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool fit = (data[0] & 1) != 0;
  const int64_t maxSide = (data[0] & 2) != 0 ? 1024 : 512;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  for (int decoder = 0; decoder < 2; ++decoder) {
    drux::KBitmap out;
    KCheckedSink sink(fit, maxSide, out);
    const drux::KDecodeResult r =
        decoder == 0 ? drux::DecodePng(bytes, sink) : drux::DecodeJpeg(bytes, sink);
    sink.finish(r.ok);
    if (!r.ok && !out.empty()) std::abort();
    if (r.ok && (out.side < 1 || out.side > maxSide)) std::abort();
    if (r.ok) {
      volatile float touch = out.pixels[0] + out.pixels[out.floatCount - 1];
      (void)touch;
    }
  }
  return 0;
}
