// generators_noise - the noise generators: Cellular, Perlin, Plasma.
//
// Sections: [SECTION] Cellular, [SECTION] Perlin, [SECTION] Plasma.
//
// Each of them writes the same value into all four channels, so the value is computed once per
// pixel: Perlin sums its octaves in a grey plane expanded while it is normalised, Cellular and
// Plasma store each value into the four channels at once. Arithmetic is single precision in the
// order the formulas are written (Cellular's distances are exact integers).
//
// All three run on the work pool by rows (Cellular by rows of blocks); every pixel's value is
// computed the same way whichever piece it falls in.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "engine/param_slots.h"
#include "foundation/noise.h"
#include "foundation/random.h"

namespace drux {

// [SECTION] Cellular
//
// Feature points are scattered over the tile and its eight neighbours (the same points in each
// tile, so the pattern wraps); every pixel keeps the three nearest points of the 3x3 grid cells
// around it. Distances are exact integers: the cube sum of Func 3 overflows 32 bits on large
// bitmaps.
//
// Two things make it fast without changing a bit of the result:
// - The three-nearest selection (a new distance displaces only when strictly smaller) gives the
//   first three entries of a stable sort of the candidate list. A candidate that is not among
//   them can be dropped without changing them. For a block of pixels of one grid cell, a
//   candidate whose smallest possible distance over the block exceeds the third smallest of the
//   largest possible distances (and the start value) is never among them, so each block walks a
//   short list, kept in filing order.
// - Distance and list position go into one key, distance * 2^20 + position, exact in a double
//   (offsets stay within 2 * side, so distances stay below 2^33 once Func 3's axes are capped;
//   positions are below 2^20). Smaller key = nearer,
//   or as near and earlier: the stable order. The three smallest keys are then a min/max
//   network, two pixels per SSE2 register, and the weights are looked up at the end.

namespace {

struct KCellPoint {
  int64_t x, y;
  float weight;
};

constexpr int64_t kFarDistance = 10000000;  // start value of d1..d3: farther never counts
constexpr double kKeyShift = 1048576.0;     // 2^20 positions per distance step

int64_t CellDistance(int func, int64_t adx, int64_t ady) {
  switch (func) {
    case 1:
      return adx + ady;
    case 2:
      return adx * ady;
    case 3:
      return adx * adx * adx + ady * ady * ady;
    default:
      return adx * adx + ady * ady;
  }
}

// An axis offset for Func 3's keys: from 216 on, 216^3 > kFarDistance already rules the point
// out, and 256 keeps the cube sum below 2^25 (offsets reach 2 * side otherwise).
inline double CubeAxis(double a) {
  return a < 256.0 ? a : 256.0;
}

// Per candidate of a block: its column (scaled for the key) and, for the current row, the part
// of the key that does not depend on the column.
struct KCellKeyTerm {
  double px;   // point x * xScale
  double row;  // Func 2: ady * 2^20; the others: f(ady) * 2^20 + position
  double pos;  // position in the block's list, 1-based (0 is the start value)
};

// The key of candidate k for the two pixels whose (scaled) columns are in xs.
template <int F>
inline __m128d CellKey(__m128d xs, const KCellKeyTerm& k) {
  const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  __m128d a = _mm_and_pd(_mm_sub_pd(xs, _mm_set1_pd(k.px)), absMask);
  if constexpr (F == 0) {  // a = adx * 2^10
    return _mm_add_pd(_mm_mul_pd(a, a), _mm_set1_pd(k.row));
  } else if constexpr (F == 1) {  // a = adx * 2^20
    return _mm_add_pd(a, _mm_set1_pd(k.row));
  } else if constexpr (F == 2) {  // a = adx
    return _mm_add_pd(_mm_mul_pd(a, _mm_set1_pd(k.row)), _mm_set1_pd(k.pos));
  } else {  // a = adx
    a = _mm_min_pd(a, _mm_set1_pd(256.0));
    __m128d c = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(a, a), a), _mm_set1_pd(kKeyShift));
    return _mm_add_pd(c, _mm_set1_pd(k.row));
  }
}

// Keeps k1 <= k2 <= k3 the three smallest keys seen; exact, since the keys are integers.
inline void KeepSmallest(__m128d key, __m128d& k1, __m128d& k2, __m128d& k3) {
  k3 = _mm_min_pd(k3, _mm_max_pd(k2, key));
  k2 = _mm_min_pd(k2, _mm_max_pd(k1, key));
  k1 = _mm_min_pd(k1, key);
}

struct KCellularShade {
  float bx, by, bz, gain;
};

inline float CellValue(const double key[3], const float* weights, const KCellularShade& sh) {
  int64_t d[3];
  float w[3];
  for (int i = 0; i < 3; ++i) {
    const int64_t k = static_cast<int64_t>(key[i]);
    d[i] = k >> 20;
    w[i] = weights[k & 0xfffff];
  }
  float f1 = static_cast<float>(d[0]) * sh.bx * 0.001f;
  float f2 = static_cast<float>(d[1]) * sh.by * 0.001f;
  float f3 = static_cast<float>(d[2]) * sh.bz * 0.001f;
  f1 = f1 * (1.0f + w[0]);
  f2 = f2 * (1.0f + w[1]);
  f3 = f3 * (1.0f + w[2]);
  float v = (f1 + f2 + f3) * sh.gain;
  return v < 0.0f ? 0.0f : v;
}

// Runs of equal grid cell along one axis, cut into blocks of at most kCellBlock pixels.
constexpr int64_t kCellBlock = 16;
struct KSpan {
  int64_t begin, end, cell;
};

template <typename CellOf>
std::vector<KSpan> CellSpans(int64_t side, CellOf cellOf) {
  std::vector<KSpan> spans;
  int64_t v = 0;
  while (v < side) {
    const int64_t c = cellOf(v);
    int64_t e = v + 1;
    while (e < side && cellOf(e) == c) ++e;
    for (int64_t b = v; b < e; b += kCellBlock)
      spans.push_back({b, std::min(b + kCellBlock, e), c});
    v = e;
  }
  return spans;
}

// Distance range of an axis coordinate p over the pixels [b, e).
inline int64_t NearOffset(int64_t p, int64_t b, int64_t e) {
  return p < b ? b - p : (p >= e ? p - (e - 1) : 0);
}
inline int64_t FarOffset(int64_t p, int64_t b, int64_t e) {
  return std::max(p > b ? p - b : b - p, p > e - 1 ? p - (e - 1) : (e - 1) - p);
}

template <int F>
void CellularBlock(const KSpan& ys, const KSpan& xs, const std::vector<KCellPoint>& kept,
                   std::vector<KCellKeyTerm>& terms, const std::vector<float>& weights,
                   const KCellularShade& sh, KBitmap& out) {
  constexpr double kXScale = F == 0 ? 1024.0 : (F == 1 ? kKeyShift : 1.0);
  const size_t n = kept.size();
  for (size_t i = 0; i < n; ++i) terms[i].px = static_cast<double>(kept[i].x) * kXScale;
  const __m128d start = _mm_set1_pd(static_cast<double>(kFarDistance) * kKeyShift);
  for (int64_t y = ys.begin; y < ys.end; ++y) {
    for (size_t i = 0; i < n; ++i) {
      const int64_t ady = y > kept[i].y ? y - kept[i].y : kept[i].y - y;
      const double pos = static_cast<double>(i + 1);
      const double a = static_cast<double>(ady);
      KCellKeyTerm& t = terms[i];
      t.pos = pos;
      if constexpr (F == 0) t.row = a * a * kKeyShift + pos;
      if constexpr (F == 1) t.row = a * kKeyShift + pos;
      if constexpr (F == 2) t.row = a * kKeyShift;
      if constexpr (F == 3) t.row = CubeAxis(a) * CubeAxis(a) * CubeAxis(a) * kKeyShift + pos;
    }
    float* row = out.row(y);
    for (int64_t x = xs.begin; x < xs.end; x += 4) {
      const double fx = static_cast<double>(x) * kXScale;
      const __m128d xa = _mm_set_pd(fx + kXScale, fx);
      const __m128d xb = _mm_set_pd(fx + 3.0 * kXScale, fx + 2.0 * kXScale);
      __m128d a1 = start, a2 = start, a3 = start, b1 = start, b2 = start, b3 = start;
      for (size_t i = 0; i < n; ++i) {
        KeepSmallest(CellKey<F>(xa, terms[i]), a1, a2, a3);
        KeepSmallest(CellKey<F>(xb, terms[i]), b1, b2, b3);
      }
      alignas(16) double k1[4], k2[4], k3[4];
      _mm_store_pd(k1, a1), _mm_store_pd(k1 + 2, b1);
      _mm_store_pd(k2, a2), _mm_store_pd(k2 + 2, b2);
      _mm_store_pd(k3, a3), _mm_store_pd(k3 + 2, b3);
      const int64_t count = std::min<int64_t>(4, xs.end - x);
      for (int64_t j = 0; j < count; ++j) {
        const double key[3] = {k1[j], k2[j], k3[j]};
        _mm_storeu_ps(row + (x + j) * 4, _mm_set1_ps(CellValue(key, weights.data(), sh)));
      }
    }
  }
}

}  // namespace

void ExecCellular() {
  namespace P = params::Cellular;
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out == nullptr) return;
  const int64_t side = out->side;
  // Cells is a loop count (points per tile); beyond a few thousand the result is a flat field
  // and the cost only grows. The bound also keeps list positions below 2^20 (9 * 65535).
  const int32_t cells = ParamInRange(P::kCells, 0, 65535);
  const uint32_t seed = static_cast<uint32_t>(ctx.Int(P::kSeed));
  // Only four metrics and corrections exist; anything else is treated as the first.
  int32_t func = ctx.Int(P::kFunc);
  if (func < 0 || func > 3) func = 0;
  const int32_t amp = ParamInRange(P::kAmp, -1000000, 1000000);
  const float var = static_cast<float>(ParamInRange(P::kVar, -1000000, 1000000));
  const KVector3 basis = ctx.Vector(P::kBasis);

  const int s = octaveShift(static_cast<int>(side));
  static constexpr int kAmpMul[4] = {137, 66, 138, 205};
  static constexpr int kAmpAdd[4] = {0, 400, 300, -400};
  int32_t corrected = std::clamp(amp + kAmpMul[func] * s + kAmpAdd[func], 0, 10000);
  const float gain = std::exp(static_cast<float>(corrected) * 0.01f) * 0.001f;

  int64_t g = 1;
  if (cells >= 1 && func != 2)
    g = std::max<int64_t>(1, static_cast<int64_t>(std::log(static_cast<float>(cells))));
  const int64_t cellSize = side / g;
  const int64_t gridSide = 3 * g;
  auto cellOf = [&](int64_t v) {
    return std::clamp<int64_t>((v + side) / cellSize, 0, gridSide - 1);
  };

  // File the points cell by cell, each cell's points in generation order.
  std::vector<std::vector<KCellPoint>> grid(static_cast<size_t>(gridSide * gridSide));
  static constexpr int kTile[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0},
                                      {-1, 1},  {0, 1},  {1, 1},  {0, 0}};
  for (const auto& t : kTile) {
    int64_t ox = t[0] * side, oy = t[1] * side;
    KRandom rng(seed);
    for (int32_t i = 0; i < cells; ++i) {
      float ux = rng.nextUnitFloat();
      float uy = rng.nextUnitFloat();
      float uw = rng.nextUnitFloat();
      KCellPoint p;
      p.x = TruncToInt64(ux * static_cast<float>(side) + static_cast<float>(ox));
      p.y = TruncToInt64(uy * static_cast<float>(side) + static_cast<float>(oy));
      p.weight = uw * var * 0.05f;
      grid[static_cast<size_t>(cellOf(p.y) * gridSide + cellOf(p.x))].push_back(p);
    }
  }

  static constexpr int kNeighbour[9][2] = {{0, 0}, {1, 0},  {-1, 0}, {0, 1},  {0, -1},
                                           {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  const std::vector<KSpan> spans = CellSpans(side, cellOf);
  const KCellularShade shade{basis.x, basis.y, basis.z, gain};
  SplitWork(static_cast<int64_t>(spans.size()), 1, [&](int64_t s0, int64_t s1) {
    std::vector<KCellPoint> candidates, kept;
    std::vector<int64_t> nearest;
    std::vector<KCellKeyTerm> terms;
    std::vector<float> weights;
    for (int64_t si = s0; si < s1; ++si)
      for (const KSpan& xs : spans) {
        const KSpan& ys = spans[static_cast<size_t>(si)];
        // The candidate list of the block's cell, in the order the pixels would walk it.
        candidates.clear();
        for (const auto& n : kNeighbour) {
          int64_t gx = xs.cell + n[0], gy = ys.cell + n[1];
          if (gx < 0 || gy < 0 || gx >= gridSide || gy >= gridSide) continue;
          const auto& cell = grid[static_cast<size_t>(gy * gridSide + gx)];
          candidates.insert(candidates.end(), cell.begin(), cell.end());
        }
        // Bound the third distance of every pixel of the block from above, then keep only the
        // candidates that can come within it somewhere in the block.
        int64_t u1 = kFarDistance, u2 = kFarDistance, u3 = kFarDistance;
        nearest.resize(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i) {
          const KCellPoint& p = candidates[i];
          const int64_t u = CellDistance(func, FarOffset(p.x, xs.begin, xs.end),
                                         FarOffset(p.y, ys.begin, ys.end));
          if (u < u1) {
            u3 = u2, u2 = u1, u1 = u;
          } else if (u < u2) {
            u3 = u2, u2 = u;
          } else if (u < u3) {
            u3 = u;
          }
          nearest[i] = CellDistance(func, NearOffset(p.x, xs.begin, xs.end),
                                    NearOffset(p.y, ys.begin, ys.end));
        }
        kept.clear();
        weights.assign(1, 0.0f);  // position 0: the start value, weight 0
        for (size_t i = 0; i < candidates.size(); ++i)
          if (nearest[i] <= u3) {
            kept.push_back(candidates[i]);
            weights.push_back(candidates[i].weight);
          }
        terms.resize(kept.size());
        switch (func) {
          case 1:
            CellularBlock<1>(ys, xs, kept, terms, weights, shade, *out);
            break;
          case 2:
            CellularBlock<2>(ys, xs, kept, terms, weights, shade, *out);
            break;
          case 3:
            CellularBlock<3>(ys, xs, kept, terms, weights, shade, *out);
            break;
          default:
            CellularBlock<0>(ys, xs, kept, terms, weights, shade, *out);
            break;
        }
      }
  });
}

// [SECTION] Perlin
//
// Value noise with cubic interpolation on the noise table. For one row and one octave the
// vertical interpolation depends only on the lattice column, so it is done once per lattice
// column and reused by every pixel of that column: the same operations on the same operands as
// interpolating per pixel.

namespace {

inline float Cubic(float p0, float p1, float p2, float p3, float t) {
  float a = p3 - p2 - p0 + p1;
  float t2 = t * t;
  float t3 = t2 * t;
  return a * t3 + (p0 - p1 - a) * t2 + (p2 - p0) * t + p1;
}

}  // namespace

void ExecPerlin() {
  namespace P = params::Perlin;
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out == nullptr) return;
  const float* table = KNoiseTable::ensureFilled();
  const int64_t side = out->side;
  // Octaves past log2(side) stop by themselves; the bound keeps the shifts defined.
  const int32_t octave = ParamInRange(P::kOctave, -64, 30);
  const uint32_t base = static_cast<uint32_t>(ctx.Int(P::kSeed)) * 23568u;
  const float a = static_cast<float>(ctx.Int(P::kAmpScale)) / 32.0f;
  const int32_t func = ctx.Int(P::kFunc);
  int last = octave - octaveShift(static_cast<int>(side));
  if (last < 1) last = 0;
  const float sqrtA = std::sqrt(a);
  constexpr float kPi = 3.14159265f;

  std::vector<float> grey(static_cast<size_t>(out->pixelCount), 0.0f);
  // Per row its smallest and largest sum, folded in row order afterwards: the same comparisons
  // in the same order as one scan of the whole plane (which keeps the first of equal values,
  // -0 against +0 included).
  std::vector<float> rowMin(static_cast<size_t>(side)), rowMax(static_cast<size_t>(side));
  SplitRows(side, [&](int64_t y0, int64_t y1) {
    std::vector<float> columnValue(static_cast<size_t>(side));
    for (int64_t y = y0; y < y1; ++y) {
      float* acc = grey.data() + y * side;
      float amplitude = 1.0f;
      float step = 1.0f;
      for (int j = 0; j <= last; ++j) {
        const uint32_t n = static_cast<uint32_t>(side >> j);
        if (n - 1 == 0) break;
        const uint32_t mask = (1u << j) - 1u;
        const uint32_t wrap = n - 1;
        uint32_t rowBase[4];
        for (int k = 0; k < 4; ++k) {
          uint32_t r = (static_cast<uint32_t>(y >> j) - 1u + static_cast<uint32_t>(k)) & wrap;
          rowBase[k] = r * n + base;
        }
        const float ty = static_cast<float>(static_cast<uint32_t>(y) & mask) * step;
        for (uint32_t c = 0; c < n; ++c) {
          columnValue[c] =
              Cubic(table[(c + rowBase[0]) & 0x3ffffu], table[(c + rowBase[1]) & 0x3ffffu],
                    table[(c + rowBase[2]) & 0x3ffffu], table[(c + rowBase[3]) & 0x3ffffu], ty);
        }
        for (int64_t x = 0; x < side; ++x) {
          const float tx = static_cast<float>(static_cast<uint32_t>(x) & mask) * step;
          uint32_t c0 = static_cast<uint32_t>(x >> j) - 1u;
          float v = Cubic(columnValue[c0 & wrap], columnValue[(c0 + 1u) & wrap],
                          columnValue[(c0 + 2u) & wrap], columnValue[(c0 + 3u) & wrap], tx);
          switch (func) {
            case 1:
              v = std::fabs(v);
              break;
            case 2:
              v = v * v;
              break;
            case 3:
              v = std::sin(v * kPi * sqrtA);
              break;
            case 4:
              v = 1.0f - 2.0f * std::fabs(v);
              break;
            case 5:
              v = std::sqrt(std::fabs(v));
              break;
            default:
              break;
          }
          acc[x] = acc[x] + v * amplitude;
        }
        amplitude = amplitude * a;
        step = step * 0.5f;
      }
      float mn = 100000.0f, mx = -10000000.0f;
      for (int64_t x = 0; x < side; ++x) {
        mn = acc[x] < mn ? acc[x] : mn;
        mx = acc[x] > mx ? acc[x] : mx;
      }
      rowMin[static_cast<size_t>(y)] = mn, rowMax[static_cast<size_t>(y)] = mx;
    }
  });

  // Normalise to [0, 1]. A flat field (max = min) has no range to stretch and becomes 0 instead
  // of 0/0.
  float mn = 100000.0f, mx = -10000000.0f;
  for (int64_t y = 0; y < side; ++y) {
    mn = rowMin[static_cast<size_t>(y)] < mn ? rowMin[static_cast<size_t>(y)] : mn;
    mx = rowMax[static_cast<size_t>(y)] > mx ? rowMax[static_cast<size_t>(y)] : mx;
  }
  const float range = mx - mn;
  SplitRows(side, [&](int64_t y0, int64_t y1) {
    for (int64_t i = y0 * side; i < y1 * side; ++i) {
      const float v = grey[static_cast<size_t>(i)];
      _mm_storeu_ps(out->pixels + i * 4, _mm_set1_ps(range > 0.0f ? (v - mn) / range : 0.0f));
    }
  });
}

// [SECTION] Plasma
//
// A sum of four cosines, two along x and two along y: each term depends on one coordinate only,
// so all four are tables, summed per pixel in the written order.

void ExecPlasma() {
  namespace P = params::Plasma;
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out == nullptr) return;
  const int64_t side = out->side;
  const float r = resolutionScale(side);
  const KVector3 scaleX = ctx.Vector(P::kScaleX), scaleY = ctx.Vector(P::kScaleY);
  const KVector3 ampX = ctx.Vector(P::kAmplitudeX), ampY = ctx.Vector(P::kAmplitudeY);
  const float sx1 = scaleX.x * r * 0.01f, sx2 = scaleX.y * r * 0.01f, px = scaleX.z;
  const float sy1 = scaleY.x * r * 0.01f, sy2 = scaleY.y * r * 0.01f, py = scaleY.z;
  const float ax1 = ampX.x * 0.1f, ax2 = ampX.y * 0.1f;
  const float ay1 = ampY.x * 0.1f, ay2 = ampY.y * 0.1f;

  std::vector<float> alongX(static_cast<size_t>(side)), termC(static_cast<size_t>(side)),
      termD(static_cast<size_t>(side));
  for (int64_t i = 0; i < side; ++i) {
    float f = static_cast<float>(i), g = static_cast<float>(side - i);
    alongX[i] = ax1 * std::cos(sx1 * f + px) + ax2 * std::cos(sx2 * g + px);
    termC[i] = ay1 * std::cos(sy1 * f + py);
    termD[i] = ay2 * std::cos(sy2 * g + py);
  }
  SplitRows(side, [&](int64_t y0, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
      float* d = out->row(y);
      const float c = termC[y], e = termD[y];
      for (int64_t x = 0; x < side; ++x) {
        float v = alongX[x] + c + e;
        v = v < 0.0f ? 0.0f : v;
        _mm_storeu_ps(d + x * 4, _mm_set1_ps(v));
      }
    }
  });
}

}  // namespace drux
