// generators_noise - the noise generators: Cellular, Perlin, Plasma.
//
// Sections: [SECTION] Grey plane, [SECTION] Cellular, [SECTION] Perlin, [SECTION] Plasma.
//
// Each of them writes the same value into all four channels, so the value is computed once per
// pixel into a grey plane (or straight into the output's red channel for Plasma) and expanded at
// the end. Arithmetic is single precision in the order the formulas are written.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "foundation/noise.h"
#include "foundation/random.h"

namespace drux {

// [SECTION] Grey plane

namespace {

void ExpandGrey(const float* grey, KBitmap& out) {
  for (int64_t i = 0; i < out.pixelCount; ++i)
    _mm_storeu_ps(out.pixels + i * 4, _mm_set1_ps(grey[i]));
}

}  // namespace

// [SECTION] Cellular
//
// Feature points are scattered over the tile and its eight neighbours (the same points in each
// tile, so the pattern wraps); every pixel keeps the three nearest points of the 3x3 grid cells
// around it. Distances are 64-bit integers: the cube sum of Func 3 overflows 32 bits on large
// bitmaps.

namespace {

struct KCellPoint {
  int64_t x, y;
  float weight;
};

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

}  // namespace

void ExecCellular() {
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput();
  if (out == nullptr) return;
  const int64_t side = out->side;
  // Cells is a loop count (points per tile); beyond a few thousand the result is a flat field
  // and the cost only grows.
  const int32_t cells = ParamInRange(1, 0, 65535);
  const uint32_t seed = static_cast<uint32_t>(ctx.Int(2));
  // Only four metrics and corrections exist; anything else is treated as the first.
  int32_t func = ctx.Int(3);
  if (func < 0 || func > 3) func = 0;
  const int32_t amp = ParamInRange(4, -1000000, 1000000);
  const float var = static_cast<float>(ParamInRange(5, -1000000, 1000000));
  const KVector3 basis = ctx.Vector(6);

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
  std::vector<KCellPoint> candidates;
  std::vector<float> grey(static_cast<size_t>(out->pixelCount));
  const float bx = basis.x, by = basis.y, bz = basis.z;
  for (int64_t y = 0; y < side; ++y) {
    const int64_t cy = cellOf(y);
    int64_t x = 0;
    while (x < side) {
      // Pixels of one row inside one grid cell share their candidate list.
      const int64_t cx = cellOf(x);
      int64_t xEnd = x + 1;
      while (xEnd < side && cellOf(xEnd) == cx) ++xEnd;
      candidates.clear();
      for (const auto& n : kNeighbour) {
        int64_t gx = cx + n[0], gy = cy + n[1];
        if (gx < 0 || gy < 0 || gx >= gridSide || gy >= gridSide) continue;
        const auto& cell = grid[static_cast<size_t>(gy * gridSide + gx)];
        candidates.insert(candidates.end(), cell.begin(), cell.end());
      }
      for (; x < xEnd; ++x) {
        int64_t d1 = 10000000, d2 = 10000000, d3 = 10000000;
        float w1 = 0, w2 = 0, w3 = 0;
        for (const KCellPoint& p : candidates) {
          int64_t adx = x > p.x ? x - p.x : p.x - x;
          int64_t ady = y > p.y ? y - p.y : p.y - y;
          int64_t d = CellDistance(func, adx, ady);
          if (d < d1) {
            d3 = d2, w3 = w2, d2 = d1, w2 = w1, d1 = d, w1 = p.weight;
          } else if (d < d2) {
            d3 = d2, w3 = w2, d2 = d, w2 = p.weight;
          } else if (d < d3) {
            d3 = d, w3 = p.weight;
          }
        }
        float f1 = static_cast<float>(d1) * bx * 0.001f;
        float f2 = static_cast<float>(d2) * by * 0.001f;
        float f3 = static_cast<float>(d3) * bz * 0.001f;
        f1 = f1 * (1.0f + w1);
        f2 = f2 * (1.0f + w2);
        f3 = f3 * (1.0f + w3);
        float v = (f1 + f2 + f3) * gain;
        grey[static_cast<size_t>(y * side + x)] = v < 0.0f ? 0.0f : v;
      }
    }
  }
  ExpandGrey(grey.data(), *out);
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
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput();
  if (out == nullptr) return;
  const float* table = KNoiseTable::ensureFilled();
  const int64_t side = out->side;
  // Octaves past log2(side) stop by themselves; the bound keeps the shifts defined.
  const int32_t octave = ParamInRange(1, -64, 30);
  const uint32_t base = static_cast<uint32_t>(ctx.Int(2)) * 23568u;
  const float a = static_cast<float>(ctx.Int(3)) / 32.0f;
  const int32_t func = ctx.Int(4);
  int last = octave - octaveShift(static_cast<int>(side));
  if (last < 1) last = 0;
  const float sqrtA = std::sqrt(a);
  constexpr float kPi = 3.14159265f;

  std::vector<float> grey(static_cast<size_t>(out->pixelCount), 0.0f);
  std::vector<float> columnValue(static_cast<size_t>(side));
  for (int64_t y = 0; y < side; ++y) {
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
  }

  // Normalise to [0, 1]. A flat field (max = min) has no range to stretch and becomes 0 instead
  // of 0/0.
  float mn = 100000.0f, mx = -10000000.0f;
  for (float v : grey) {
    mn = v < mn ? v : mn;
    mx = v > mx ? v : mx;
  }
  const float range = mx - mn;
  for (float& v : grey) v = range > 0.0f ? (v - mn) / range : 0.0f;
  ExpandGrey(grey.data(), *out);
}

// [SECTION] Plasma
//
// A sum of four cosines, two along x and two along y: each term depends on one coordinate only,
// so all four are tables, summed per pixel in the written order.

void ExecPlasma() {
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput();
  if (out == nullptr) return;
  const int64_t side = out->side;
  const float r = resolutionScale(side);
  const KVector3 scaleX = ctx.Vector(1), scaleY = ctx.Vector(4);
  const KVector3 ampX = ctx.Vector(7), ampY = ctx.Vector(10);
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
  for (int64_t y = 0; y < side; ++y) {
    float* d = out->row(y);
    const float c = termC[y], e = termD[y];
    for (int64_t x = 0; x < side; ++x) {
      float v = alongX[x] + c + e;
      v = v < 0.0f ? 0.0f : v;
      _mm_storeu_ps(d + x * 4, _mm_set1_ps(v));
    }
  }
}

}  // namespace drux
