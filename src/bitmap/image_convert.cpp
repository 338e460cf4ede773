// image_convert - KBitmapSink and ConvertToBitmap: decoded 8-bit rows into a KBitmap by the
// loaders' rules (see image_decode.h), converted as the rows arrive.
//
// The rescaled case reproduces place() on the padded image bit for bit from two rows of it at a
// time: the same taps (BilinearTap) and the same per-pixel operations (BilinearRow), with the
// padding's rows and columns 0.
#include <algorithm>
#include <array>
#include <cstdint>

#include "bitmap/image_decode.h"

namespace drux {

KBitmapSink::KBitmapSink(bool fitScreen, int64_t maxSide, KBitmap& out)
    : fitScreen_(fitScreen), maxSide_(maxSide), out_(out) {}

void KBitmapSink::convert(const uint8_t* s, float* d) const {
  static const auto unit = [] {
    std::array<float, 256> u{};
    for (int i = 0; i < 256; ++i) u[static_cast<size_t>(i)] = static_cast<float>(i) * 0.003921569f;
    return u;
  }();
  const int comps = components_;
  for (int64_t x = 0; x < width_; ++x, s += comps, d += 4) {
    if (comps == 1) {
      d[0] = d[1] = d[2] = d[3] = unit[s[0]];
    } else if (comps == 3) {
      d[0] = unit[s[0]], d[1] = unit[s[1]], d[2] = unit[s[2]];
      d[3] = Luminance(d);
    } else {
      d[0] = unit[s[0]], d[1] = unit[s[1]], d[2] = unit[s[2]], d[3] = unit[s[3]];
    }
  }
}

bool KBitmapSink::begin(int64_t width, int64_t height, int components) {
  width_ = width, height_ = height, components_ = components;
  side_ = powerOfTwoAtLeast(width, height);
  const bool known = components == 1 || components == 3 || components == 4;
  if (side_ <= 0 || side_ > kMaxImageSide || !known) {
    out_.release();
    return false;
  }
  direct_ = side_ <= maxSide_ && !fitScreen_;
  if (!out_.allocate(direct_ ? side_ : std::min(side_, maxSide_)) || out_.empty()) {
    out_.release();
    return false;
  }
  out_.clear();
  if (direct_) return true;
  // What place(scratch, side, 0, 0, size, size, bilinear) does with the padded image as its
  // scratch: the same extents, scale and taps.
  int64_t size = out_.side;
  if (fitScreen_) {
    const float longer = static_cast<float>(std::max(width, height));
    size = TruncToInt64(static_cast<float>(side_) / longer * static_cast<float>(out_.side));
  }
  const int64_t end = clampToSide(size, out_.side);
  if (end <= 0) return true;  // nothing to draw: the output stays 0
  scale_ = static_cast<float>(side_) / static_cast<float>(size);
  rows_ = end;
  cols_.resize(static_cast<size_t>(end));
  for (int64_t j = 0; j < end; ++j)
    cols_[static_cast<size_t>(j)] = BilinearTap(static_cast<float>(j) * scale_, side_ - 1);
  for (auto& r : ring_) r.assign(static_cast<size_t>(side_) * 4, 0.0f);
  return true;
}

void KBitmapSink::row(int64_t y, const uint8_t* bytes) {
  if (direct_) {
    convert(bytes, out_.row(y));
    return;
  }
  if (rows_ == 0) return;
  convert(bytes, ring_[y & 1].data());
  have_ = y;
  emitRows();
}

void KBitmapSink::emitRows() {
  while (nextOut_ < rows_) {
    const KBilinearTap t = BilinearTap(static_cast<float>(nextOut_) * scale_, side_ - 1);
    const int64_t r0 = t.c0 / 4, r1 = t.c1 / 4;
    if (r1 > have_) return;
    // Taps move down one row at a time or stay, so both rows are the last two at hand.
    BilinearRow(ring_[r0 & 1].data(), ring_[r1 & 1].data(), t.d, cols_.data(), rows_,
                out_.row(nextOut_));
    ++nextOut_;
  }
}

void KBitmapSink::finish(bool decoded) {
  if (!decoded) {
    out_.release();
    return;
  }
  // The padding below the image is 0, as in the padded square. Output rows that read padding
  // only are 0 already (non-negative weights times +0 sum to +0): only the rows straddling the
  // image's bottom edge need the padding rows.
  for (int64_t y = height_; nextOut_ < rows_ && y < side_; ++y) {
    const KBilinearTap t = BilinearTap(static_cast<float>(nextOut_) * scale_, side_ - 1);
    if (t.c0 / 4 >= height_) break;
    std::fill(ring_[y & 1].begin(), ring_[y & 1].begin() + width_ * 4, 0.0f);
    have_ = y;
    emitRows();
  }
}

void ConvertToBitmap(const KDecodedImage& image, bool fitScreen, int64_t maxSide, KBitmap& out) {
  KBitmapSink sink(fitScreen, maxSide, out);
  const int64_t rowBytes = image.width * image.components;
  const bool whole = image.width > 0 && image.height > 0 &&
                     static_cast<int64_t>(image.data.size()) >= rowBytes * image.height;
  if (!whole || !sink.begin(image.width, image.height, image.components)) {
    out.release();
    return;
  }
  for (int64_t y = 0; y < image.height; ++y) sink.row(y, image.data.data() + y * rowBytes);
  sink.finish(true);
}

}  // namespace drux
