// bitmap - KBitmap, the square float RGBA image every bitmap operator produces, and the small
// pixel routines the generators, filters and loaders share.
//
// Pixels are 32-bit floats, four per pixel (red, green, blue, alpha), row after row with the
// first row at the top: channel c of pixel (x, y) is pixels[(y * side + x) * 4 + c]. Values are
// not clamped between operators. Sizes are kept in 64 bits: a decoded image may need a scratch
// bitmap of 16384 per side, whose float count no longer fits comfortably in 32-bit arithmetic.
//
// Pixel blocks come from the aligned allocator; a released block is kept for the next bitmap of
// the same size (an operator that runs again gets its old block back instead of touching fresh
// pages), see bitmap.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/output.h"
#include "foundation/math.h"

namespace drux {

class KBitmap : public KOutputObject {
 public:
  KBitmap() = default;
  ~KBitmap() override;
  KBitmap(const KBitmap&) = delete;
  KBitmap& operator=(const KBitmap&) = delete;
  KBitmap(KBitmap&& other) noexcept;
  KBitmap& operator=(KBitmap&& other) noexcept;

  // Sets the size fields for the new side and takes a block of floatCount floats (not
  // initialised). A side below 0, or a block that cannot be had, leaves an empty bitmap (side 0);
  // returns whether pixels exist afterwards or the side is 0 by request.
  bool allocate(int64_t newSide);
  void release();
  // Nearest-neighbour rescale to newSide; nothing happens when the side already matches.
  void resizeTo(int64_t newSide);
  // Draws a sourceSide x sourceSide image scaled into the rectangle (x, y, width, height) of this
  // bitmap after clearing it. A rectangle that starts left of or above the bitmap is not cut on
  // that side: drawing starts at column/row 0 with the source's first column/row (stored projects
  // rely on this).
  void place(const float* source, int64_t sourceSide, int64_t x, int64_t y, int64_t width,
             int64_t height, bool bilinear);

  void clear();  // every float 0
  float* row(int64_t y) { return pixels + y * rowFloats; }
  const float* row(int64_t y) const { return pixels + y * rowFloats; }
  bool empty() const { return side <= 0 || pixels == nullptr; }

  int64_t side = 0;
  int64_t pixelCount = 0;
  int64_t rowFloats = 0;
  int64_t floatCount = 0;
  float* pixels = nullptr;
};

// [SECTION] Bilinear resampling
//
// place's bilinear path, in pieces for callers that resample a source that never exists whole
// (the image loaders feed it two rows at a time): the same taps and the same float operations in
// the same order, so the results are bit for bit those of place.

// One tap: the source columns (or rows) cx - 1 and cx for sample position f, cx = roundUp(f),
// both limited to [0, last] and given in floats (index * 4); d = cx - f weighs the first.
struct KBilinearTap {
  int64_t c0, c1;
  float d;
};
KBilinearTap BilinearTap(float f, int64_t last);
// Output pixels from two source rows: pixel j mixes r0/r1 at cols[j].c0 and cols[j].c1 with
// weights from cols[j].d and dy (the row tap's d).
void BilinearRow(const float* r0, const float* r1, float dy, const KBilinearTap* cols,
                 int64_t count, float* dst);

// [SECTION] Shared routines

// Largest side a bitmap may have: decoded images are capped to this per side before anything is
// allocated, and the common-size rule never exceeds it.
inline constexpr int64_t kMaxBitmapSide = 16384;

// The side of a generator's Size parameter, limited to 0..8 (16 to 4096 pixels).
int64_t SideFromSize(int32_t size);
// 512 / side as a float; 1 when side is negative.
float resolutionScale(int64_t side);
// A position or extent of the 512-pixel reference frame in pixels: trunc(v / scale), limited to
// what 64-bit arithmetic holds.
int64_t ScaledPosition(float v, float scale);
// Truncation toward zero that never leaves the int64 range (NaN gives 0).
int64_t TruncToInt64(double v);

int64_t clampToSide(int64_t v, int64_t side);
void fillPixels(float* dst, const float rgba[4], int64_t n);
// 8-bit buffers with `stride` bytes per pixel, of which the first is used (4 for 32-bit
// images; the Text generator renders into 1 byte per pixel).
void greyFromBytes(const uint8_t* bytes, float* pixels, int64_t w, int64_t h, int stride = 4);
// 2x2 box filter of a (2 side)^2 buffer into a side^2 grey float image.
void halveGreyFromBytes(const uint8_t* bytes, float* pixels, int64_t side, int stride = 4);
// 2x2 in place inside the 8-bit buffer (into its first quarter), then halveGreyFromBytes: the
// (4 side)^2 buffer becomes the side^2 grey image. The buffer is modified.
void halveBytesThenGrey(uint8_t* bytes, float* pixels, int64_t side, int stride = 4);

// A colour parameter as (r, g, b, a), each byte * 0.003921569 in double precision.
KVector4 ColorParam(uint32_t argb);

// Luminance 0.3 r + 0.59 g + 0.11 b of a pixel.
inline float Luminance(const float* p) {
  return 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2];
}

// The factory the engine uses for bitmap outputs; set by RegisterBitmapOperators.
KBitmapFactory& BitmapFactoryInstance();

// Blocks kept for reuse, for tests and diagnostics.
size_t CachedPixelBlocks();
void DropCachedPixelBlocks();

}  // namespace drux
