// bitmap - KBitmap storage, resizing and placing, the shared pixel routines and the factory.
//
// Sections: [SECTION] Block reuse, [SECTION] KBitmap, [SECTION] place, [SECTION] Shared routines,
// [SECTION] Factory.
//
// place and resizeTo use SSE for the four channels of a pixel at once: each lane does exactly the
// scalar float operations in the same order, so the results are those of the plain loop. Their
// rows are shared out on the work pool (rows are independent).
#include "bitmap/bitmap.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/aligned_alloc.h"
#include "foundation/color.h"
#include "foundation/work_split.h"

namespace drux {

// [SECTION] Block reuse
//
// The engine destroys an operator's old bitmap right before it creates the new one, so the block
// just given back usually fits the next request exactly. Keeping a few blocks avoids handing a
// 256 MiB block back to the system and faulting it in again on every execution of a Size-8
// operator. Bounded by count and bytes so that idle memory stays small.

namespace {

struct KCachedBlock {
  float* block;
  int64_t floatCount;
};

constexpr size_t kMaxCachedBlocks = 4;
constexpr int64_t kMaxCachedBytes = int64_t{768} << 20;

// Never destroyed: a bitmap that outlives static destruction (a static in a tool or benchmark)
// still hands its block back to a live cache.
std::vector<KCachedBlock>& Cache() {
  static auto* cache = new std::vector<KCachedBlock>;
  return *cache;
}

int64_t CachedBytes() {
  int64_t total = 0;
  for (const KCachedBlock& b : Cache()) total += b.floatCount * int64_t{4};
  return total;
}

float* TakeBlock(int64_t floatCount) {
  auto& cache = Cache();
  for (size_t i = cache.size(); i-- > 0;) {
    if (cache[i].floatCount == floatCount) {
      float* block = cache[i].block;
      cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
      return block;
    }
  }
  if (floatCount > static_cast<int64_t>(SIZE_MAX / 4)) return nullptr;
  return static_cast<float*>(AlignedAllocate(static_cast<size_t>(floatCount) * 4));
}

void GiveBlock(float* block, int64_t floatCount) {
  if (block == nullptr) return;
  auto& cache = Cache();
  if (floatCount * 4 > kMaxCachedBytes) {
    AlignedFree(block);
    return;
  }
  cache.push_back({block, floatCount});
  // Oldest first out until both bounds hold.
  while (cache.size() > kMaxCachedBlocks || CachedBytes() > kMaxCachedBytes) {
    AlignedFree(cache.front().block);
    cache.erase(cache.begin());
  }
}

}  // namespace

size_t CachedPixelBlocks() {
  return Cache().size();
}

void DropCachedPixelBlocks() {
  for (const KCachedBlock& b : Cache()) AlignedFree(b.block);
  Cache().clear();
}

// [SECTION] KBitmap

KBitmap::~KBitmap() {
  release();
}

KBitmap::KBitmap(KBitmap&& other) noexcept {
  *this = std::move(other);
}

KBitmap& KBitmap::operator=(KBitmap&& other) noexcept {
  if (this == &other) return *this;
  release();
  side = std::exchange(other.side, 0);
  pixelCount = std::exchange(other.pixelCount, 0);
  rowFloats = std::exchange(other.rowFloats, 0);
  floatCount = std::exchange(other.floatCount, 0);
  pixels = std::exchange(other.pixels, nullptr);
  return *this;
}

bool KBitmap::allocate(int64_t newSide) {
  release();
  if (newSide <= 0 || newSide > kMaxBitmapSide) return newSide == 0;
  int64_t count = newSide * newSide * 4;
  float* block = TakeBlock(count);
  if (block == nullptr) return false;
  side = newSide;
  pixelCount = newSide * newSide;
  rowFloats = newSide * 4;
  floatCount = count;
  pixels = block;
  return true;
}

void KBitmap::release() {
  GiveBlock(pixels, floatCount);
  pixels = nullptr;
  side = pixelCount = rowFloats = floatCount = 0;
}

void KBitmap::clear() {
  if (pixels != nullptr) std::memset(pixels, 0, static_cast<size_t>(floatCount) * 4);
}

void KBitmap::resizeTo(int64_t newSide) {
  if (newSide == side) return;
  KBitmap resized;
  if (!resized.allocate(newSide)) return;
  resized.place(pixels, side, 0, 0, newSide, newSide, false);
  *this = std::move(resized);
}

// [SECTION] place

namespace {
// Rows per piece of work: enough that a piece holds ~16K pixels.
int64_t RowGrain(int64_t cols) {
  return std::max<int64_t>(1, 16384 / std::max<int64_t>(cols, 1));
}
}  // namespace

void KBitmap::place(const float* source, int64_t sourceSide, int64_t x, int64_t y, int64_t width,
                    int64_t height, bool bilinear) {
  if (empty()) return;
  clear();
  if (source == nullptr || sourceSide <= 0) return;
  // Edges from the unclamped values; the callers' values are far from the int64 limits.
  int64_t x0 = clampToSide(x, side), y0 = clampToSide(y, side);
  int64_t x1 = clampToSide(x + width, side), y1 = clampToSide(y + height, side);
  if (x1 <= x0 || y1 <= y0) return;
  float scaleX = static_cast<float>(sourceSide) / static_cast<float>(width);
  float scaleY = static_cast<float>(sourceSide) / static_cast<float>(height);
  int64_t last = sourceSide - 1;
  int64_t cols = x1 - x0;

  if (!bilinear) {
    std::vector<int64_t> srcCol(static_cast<size_t>(cols));
    for (int64_t j = 0; j < cols; ++j) {
      float fx = static_cast<float>(j) * scaleX;
      srcCol[static_cast<size_t>(j)] = std::min<int64_t>(TruncToInt64(fx), last) * 4;
    }
    SplitWork(y1 - y0, RowGrain(cols), [&](int64_t r0, int64_t r1) {
      for (int64_t i = y0 + r0; i < y0 + r1; ++i) {
        float fy = static_cast<float>(i - y0) * scaleY;
        const float* srow = source + std::min<int64_t>(TruncToInt64(fy), last) * sourceSide * 4;
        float* d = row(i) + x0 * 4;
        for (int64_t j = 0; j < cols; ++j)
          _mm_storeu_ps(d + j * 4, _mm_loadu_ps(srow + srcCol[static_cast<size_t>(j)]));
      }
    });
    return;
  }

  // Bilinear: sample positions are pixel corners, cx = roundUp(fx), columns cx - 1 and cx.
  std::vector<KBilinearTap> colTap(static_cast<size_t>(cols));
  for (int64_t j = 0; j < cols; ++j)
    colTap[static_cast<size_t>(j)] = BilinearTap(static_cast<float>(j) * scaleX, last);
  SplitWork(y1 - y0, RowGrain(cols), [&](int64_t r0, int64_t r1) {
    for (int64_t i = y0 + r0; i < y0 + r1; ++i) {
      const KBilinearTap ry = BilinearTap(static_cast<float>(i - y0) * scaleY, last);
      BilinearRow(source + ry.c0 * sourceSide, source + ry.c1 * sourceSide, ry.d, colTap.data(),
                  cols, row(i) + x0 * 4);
    }
  });
}

KBilinearTap BilinearTap(float f, int64_t last) {
  const float c = roundUp(f);
  const int64_t ci = TruncToInt64(c);
  return KBilinearTap{std::clamp<int64_t>(ci - 1, 0, last) * 4,
                      std::clamp<int64_t>(ci, 0, last) * 4, c - f};
}

void BilinearRow(const float* r0, const float* r1, float dy, const KBilinearTap* cols,
                 int64_t count, float* dst) {
  for (int64_t j = 0; j < count; ++j) {
    const KBilinearTap& t = cols[j];
    const float dx = t.d;
    __m128 w00 = _mm_set1_ps(dx * dy), w10 = _mm_set1_ps((1.0f - dx) * dy);
    __m128 w01 = _mm_set1_ps(dx * (1.0f - dy)), w11 = _mm_set1_ps((1.0f - dx) * (1.0f - dy));
    __m128 s = _mm_mul_ps(w00, _mm_loadu_ps(r0 + t.c0));
    s = _mm_add_ps(s, _mm_mul_ps(w10, _mm_loadu_ps(r0 + t.c1)));
    s = _mm_add_ps(s, _mm_mul_ps(w01, _mm_loadu_ps(r1 + t.c0)));
    s = _mm_add_ps(s, _mm_mul_ps(w11, _mm_loadu_ps(r1 + t.c1)));
    _mm_storeu_ps(dst + j * 4, s);
  }
}

// [SECTION] Shared routines

int64_t SideFromSize(int32_t size) {
  return bitmapSide(std::clamp(size, 0, 8));
}

float resolutionScale(int64_t side) {
  if (side < 0) return 1.0f;
  return 512.0f / static_cast<float>(side);
}

int64_t TruncToInt64(double v) {
  if (!(v == v)) return 0;
  // 2^62 leaves room for the sums callers form from these values.
  constexpr double kLimit = 4611686018427387904.0;
  if (v >= kLimit) return int64_t{1} << 62;
  if (v <= -kLimit) return -(int64_t{1} << 62);
  return static_cast<int64_t>(v);
}

int64_t ScaledPosition(float v, float scale) {
  return TruncToInt64(v / scale);
}

int64_t clampToSide(int64_t v, int64_t side) {
  return std::clamp<int64_t>(v, 0, side);
}

void fillPixels(float* dst, const float rgba[4], int64_t n) {
  __m128 v = _mm_loadu_ps(rgba);
  for (int64_t i = 0; i < n; ++i) _mm_storeu_ps(dst + i * 4, v);
}

void greyFromBytes(const uint8_t* bytes, float* pixels, int64_t w, int64_t h, int stride) {
  float table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<float>(i) / 255.0f;
  int64_t n = w * h;
  for (int64_t i = 0; i < n; ++i) {
    float g = table[bytes[i * stride]];
    _mm_storeu_ps(pixels + i * 4, _mm_set1_ps(g));
  }
}

void halveGreyFromBytes(const uint8_t* bytes, float* pixels, int64_t side, int stride) {
  int64_t srcRow = side * 2 * stride;
  for (int64_t y = 0; y < side; ++y) {
    const uint8_t* a = bytes + (2 * y) * srcRow;
    const uint8_t* b = a + srcRow;
    float* d = pixels + y * side * 4;
    for (int64_t x = 0; x < side; ++x) {
      int sum =
          a[2 * x * stride] + a[(2 * x + 1) * stride] + b[2 * x * stride] + b[(2 * x + 1) * stride];
      float g = static_cast<float>(sum) / 255.0f * 0.25f;
      _mm_storeu_ps(d + x * 4, _mm_set1_ps(g));
    }
  }
}

void halveBytesThenGrey(uint8_t* bytes, float* pixels, int64_t side, int stride) {
  // First pass: the (4 side)^2 buffer's first bytes, 2x2 averaged (integer division), packed
  // into the first quarter as a (2 side)^2 buffer with the same stride.
  int64_t big = side * 4, mid = side * 2;
  for (int64_t y = 0; y < mid; ++y) {
    const uint8_t* a = bytes + (2 * y) * big * stride;
    const uint8_t* b = a + big * stride;
    // Row y of the result lies at or before row 2y of the source, so writing in order never
    // overwrites a source byte that is still to be read.
    uint8_t* d = bytes + y * mid * stride;
    for (int64_t x = 0; x < mid; ++x) {
      int sum =
          a[2 * x * stride] + a[(2 * x + 1) * stride] + b[2 * x * stride] + b[(2 * x + 1) * stride];
      d[x * stride] = static_cast<uint8_t>(sum / 4);
    }
  }
  halveGreyFromBytes(bytes, pixels, side, stride);
}

KVector4 ColorParam(uint32_t argb) {
  return ColorToRGBA(argb);
}

// [SECTION] Factory

namespace {

class KBitmapFactoryImpl final : public KBitmapFactory {
 public:
  std::unique_ptr<KOutputObject> Create() override { return std::make_unique<KBitmap>(); }
  int64_t Side(const KOutputObject& bitmap) const override {
    return static_cast<const KBitmap&>(bitmap).side;
  }
  void Resize(KOutputObject& bitmap, int64_t newSide) override {
    // The common size never exceeds what a bitmap can hold.
    static_cast<KBitmap&>(bitmap).resizeTo(std::min(newSide, kMaxBitmapSide));
  }
};

}  // namespace

KBitmapFactory& BitmapFactoryInstance() {
  static KBitmapFactoryImpl factory;
  return factory;
}

}  // namespace drux
