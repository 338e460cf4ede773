// Bit-exactness of the fast Cellular and Twirl against plain scalar implementations written
// from the algorithm's description (every pixel on its own, no shared candidate lists, pruning,
// tables or SIMD). The fast paths may reorder work, but every output float must keep its bits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/bitmap.h"
#include "common/op_harness.h"
#include "foundation/math.h"
#include "foundation/random.h"

namespace drux::test {
namespace {

// [SECTION] Cellular reference

struct CellularParams {
  // Operator parameters as the test table lists them; bx, by and bz are the Basis components that
  // scale the first, second and third nearest distances.
  int32_t size, cells, seed, func, amp, var;
  float bx, by, bz;
};

// Builds the expected grey output, one float per pixel in row order, for side x side pixels. It
// scatters the same random points into each of nine tiles around the image and bins them on a
// coarse grid. For each pixel it searches its own bin and the eight around it, keeps the three
// smallest distances with their weights, and mixes them with Basis and the gain.
std::vector<float> ReferenceCellular(const CellularParams& p) {
  const int64_t side = SideFromSize(p.size);
  const int32_t cells = std::clamp(p.cells, 0, 65535);
  // An out-of-range Func (7 in the table) falls back to 0, the squared distance.
  const int32_t func = p.func < 0 || p.func > 3 ? 0 : p.func;
  const int s = octaveShift(static_cast<int>(side));
  const int32_t mul[4] = {137, 66, 138, 205}, add[4] = {0, 400, 300, -400};
  // The amplitude gets a per-function offset that grows with the octave shift, and is then clamped
  // to 0..10000. For example, if s were 0 with func 0 and Amp 400, corrected stays 400 and the
  // gain is exp(4) * 0.001, about 0.055.
  const int32_t corrected =
      std::clamp(std::clamp(p.amp, -1000000, 1000000) + mul[func] * s + add[func], 0, 10000);
  const float gain = std::exp(static_cast<float>(corrected) * 0.01f) * 0.001f;
  const float var = static_cast<float>(std::clamp(p.var, -1000000, 1000000));

  int64_t g = 1;
  // g is ln(cells) truncated, and at least 1. For example 4 cells give ln 4 = 1.39 and g = 1,
  // while 255 cells give 5.54 and g = 5. Func 2 and an empty point set always use g = 1.
  if (cells >= 1 && func != 2)
    g = std::max<int64_t>(1, static_cast<int64_t>(std::log(static_cast<float>(cells))));
  // n = 3g bins per axis cover the three tiles, from -side up to 2 * side; c is the bin width.
  // cellOf shifts by side and clamps, because the truncated c can push the last coordinates past
  // bin n - 1. For example, with side 256 and g = 5, c is 51 and n is 15; v = 511 gives 767 / 51 =
  // 15, which is clamped to 14.
  const int64_t c = side / g, n = 3 * g;
  auto cellOf = [&](int64_t v) { return std::clamp<int64_t>((v + side) / c, 0, n - 1); };

  struct Point {
    int64_t x, y;
    float w;
  };
  std::vector<std::vector<Point>> grid(static_cast<size_t>(n * n));
  // The centre tile comes last. Points are appended to bin lists in this order, and ties keep the
  // earlier point, so this order decides which weight a tied distance brings.
  const int64_t tiles[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0},
                               {-1, 1},  {0, 1},  {1, 1},  {0, 0}};
  for (const auto& t : tiles) {
    // Reseeding for every tile gives each tile the same pattern shifted by a whole side, so the
    // pattern wraps across the image edges.
    KRandom rng(static_cast<uint32_t>(p.seed));
    for (int32_t i = 0; i < cells; ++i) {
      float ux = rng.nextUnitFloat(), uy = rng.nextUnitFloat(), uw = rng.nextUnitFloat();
      // Coordinates are truncated to integers, so every distance below is an exact integer; only
      // the weight stays a float.
      Point q{TruncToInt64(ux * static_cast<float>(side) + static_cast<float>(t[0] * side)),
              TruncToInt64(uy * static_cast<float>(side) + static_cast<float>(t[1] * side)),
              uw * var * 0.05f};
      grid[static_cast<size_t>(cellOf(q.y) * n + cellOf(q.x))].push_back(q);
    }
  }

  // The own bin is searched first, then its neighbours. Together with the tile order, this fixes
  // which of two equally distant points is met first.
  const int64_t around[9][2] = {{0, 0}, {1, 0},  {-1, 0}, {0, 1},  {0, -1},
                                {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  std::vector<float> grey(static_cast<size_t>(side * side));
  for (int64_t y = 0; y < side; ++y)
    for (int64_t x = 0; x < side; ++x) {
      // The start value acts as a cap: a distance not below 10,000,000 never enters. A slot that
      // no point fills keeps that value and a weight of 0, and still contributes to the sum.
      int64_t d[3] = {10000000, 10000000, 10000000};
      float w[3] = {0, 0, 0};
      for (const auto& a : around) {
        const int64_t gx = cellOf(x) + a[0], gy = cellOf(y) + a[1];
        // Neighbour bins outside the three-tile grid do not exist and are skipped.
        if (gx < 0 || gy < 0 || gx >= n || gy >= n) continue;
        for (const Point& q : grid[static_cast<size_t>(gy * n + gx)]) {
          const int64_t ax = std::abs(x - q.x), ay = std::abs(y - q.y);
          // The distances are held in int64, so Func 3's cubes stay exact beyond 32 bits.
          const int64_t dist = func == 1   ? ax + ay
                               : func == 2 ? ax * ay
                               : func == 3 ? ax * ax * ax + ay * ay * ay
                                           : ax * ax + ay * ay;
          // Strictly smaller displaces; equal distances keep the earlier point.
          int k = 0;
          while (k < 3 && !(dist < d[k])) ++k;
          // The distance is not below any of the three kept ones, so it is dropped.
          if (k == 3) continue;
          // This shifts the larger kept entries down one slot and drops the third. For example,
          // with d = {5, 9, 20} and dist 9, k stops at 2 because 9 is not below 9, and d becomes
          // {5, 9, 9}.
          for (int j = 2; j > k; --j) d[j] = d[j - 1], w[j] = w[j - 1];
          d[k] = dist, w[k] = q.w;
        }
      }
      // Each product is written as its own float statement, which fixes the order in which the
      // roundings happen, as a bit-exact comparison needs.
      float f1 = static_cast<float>(d[0]) * p.bx * 0.001f;
      float f2 = static_cast<float>(d[1]) * p.by * 0.001f;
      float f3 = static_cast<float>(d[2]) * p.bz * 0.001f;
      f1 = f1 * (1.0f + w[0]);
      f2 = f2 * (1.0f + w[1]);
      f3 = f3 * (1.0f + w[2]);
      const float v = (f1 + f2 + f3) * gain;
      // Negative sums, possible with negative Basis or Var, are clamped to 0.
      grey[static_cast<size_t>(y * side + x)] = v < 0.0f ? 0.0f : v;
    }
  return grey;
}

// First float index whose bits differ from the grey reference expanded to four channels; -1 if
// none.
int64_t FirstGreyMismatch(const KBitmap& got, const std::vector<float>& grey) {
  // A size mismatch reports index 0, so the test fails instead of reading past either buffer.
  if (got.pixelCount != static_cast<int64_t>(grey.size())) return 0;
  for (int64_t i = 0; i < got.floatCount; ++i)
    if (std::memcmp(&got.pixels[i], &grey[static_cast<size_t>(i / 4)], 4) != 0) return i;
  return -1;
}

TEST(Exactness, CellularMatchesThePlainScalarAlgorithmBitForBit) {
  // Funcs 0-3 (and one out of range); few and many cells (g from 1 to 5: candidate lists of
  // 0 to ~100 points); Var and all three Basis terms nonzero so that d2, d3 and the weights of
  // tied points show in the output; Func 1 and 2 produce many equal distances.
  const CellularParams cases[] = {
      {0, 4, 0, 0, 400, 0, 1, 0, 0},
      {4, 4, 0, 0, 400, 0, 1, 0, 0},
      {3, 4, 17, 0, 400, 90, 1, 0.7f, 0.3f},
      {2, 12, 7, 3, 300, 40, 1, 0.5f, 0.25f},
      {4, 30, 3, 3, 900, 200, 0.2f, 1, -0.4f},
      {1, 9, 200, 1, 1000, 255, -1, 2, 0.5f},
      {4, 60, 5, 1, 400, 17, 0.5f, 0.5f, 0.5f},
      {2, 7, 1, 2, 1500, 128, 1, 1, 1},
      {4, 255, 9, 2, 400, 33, 0.3f, -0.2f, 1},
      {3, 255, 11, 0, 2000, 5, 1, 1, 1},
      {4, 150, 2, 0, 400, 70, 0.6f, 0.3f, 0.1f},
      {0, 1, 4, 0, 400, 255, 1, 1, 1},
      {1, 2, 4, 1, 400, 255, 1, 1, 1},
      {2, 0, 0, 0, 400, 0, 1, 1, 1},
      {3, 20, 8, 7, 400, 50, 1, 0.5f, 0.2f},
      {4, 3, 123, 3, 0, 99, 0.01f, 0.02f, 0.03f},
      // One point per tile: third neighbours hundreds of pixels away, where cubes pass the start
      // value and 32 bits.
      {4, 1, 5, 3, 400, 60, 1, 1, 1},
      {4, 1, 6, 0, 400, 60, 1, 1, 1},
  };
  for (const CellularParams& p : cases) {
    SCOPED_TRACE(::testing::Message() << "size " << p.size << " cells " << p.cells << " seed "
                                      << p.seed << " func " << p.func << " var " << p.var);
    KBitmap got = OpRunner("Cellular")
                      .Int("Size", p.size)
                      .Int("Cells", p.cells)
                      .Int("Seed", p.seed)
                      .Int("Func", p.func)
                      .Int("Amp", p.amp)
                      .Int("Var", p.var)
                      .Vector("Basis", p.bx, p.by, p.bz)
                      .Run();
    const std::vector<float> want = ReferenceCellular(p);
    const int64_t bad = FirstGreyMismatch(got, want);
    // When bad is -1 the message would index -1, so it is clamped to 0.
    EXPECT_EQ(bad, -1) << "pixel " << bad / 4 << ": got " << got.pixels[std::max<int64_t>(bad, 0)]
                       << ", want " << want[static_cast<size_t>(std::max<int64_t>(bad, 0) / 4)];
  }
}

// [SECTION] Twirl reference

struct TwirlParams {
  // side is the input image's size; it is not passed to the operator.
  int32_t posX, posY, angle, scale;
  int64_t side;
};

// Fills every float from a KRandom seeded with seed, so each case gets the same image on every
// run.
KBitmap RandomImage(int64_t side, uint32_t seed) {
  KBitmap b;
  b.allocate(side);
  KRandom rng(seed);
  for (int64_t i = 0; i < b.floatCount; ++i) b.pixels[i] = rng.nextUnitFloat();
  return b;
}

// Twists the pixels inside a disc around the scaled centre. The rotation angle is scaled by the
// square of how deep the pixel lies inside the disc, and the source is sampled bilinearly with
// wrap-around addressing.
std::vector<float> ReferenceTwirl(const TwirlParams& p, const KBitmap& in) {
  const int64_t side = in.side;
  const float scale = resolutionScale(side);
  const int64_t cx = ScaledPosition(static_cast<float>(p.posX), scale);
  const int64_t cy = ScaledPosition(static_cast<float>(p.posY), scale);
  const float angle = static_cast<float>(p.angle) * kDegToRad;
  // The squared radius is a quarter of side² times Scale percent. For example, side 64 with Scale
  // 100 gives 1024 * 100 * 0.01 = 1024, a radius of 32 pixels. Scale 0 gives 0, and the input
  // comes back unchanged.
  const int64_t r2 = TruncToInt64(static_cast<float>((side * side / 4) * p.scale) * 0.01f);
  // Pixels outside the disc keep their input values.
  std::vector<float> out(in.pixels, in.pixels + in.floatCount);
  if (r2 <= 0) return out;
  auto wrap = [&](int64_t v) { return ((v % side) + side) % side; };
  for (int64_t y = 0; y < side; ++y)
    for (int64_t x = 0; x < side; ++x) {
      const int64_t dx = cx - x, dy = cy - y;
      // inside is the squared-distance margin left before the rim. t runs from 1 at the centre to
      // 0 at the rim. For example, dx² + dy² = r2 / 2 gives t = 0.5 and beta = angle / 4.
      const int64_t inside = std::max<int64_t>(r2 - (dx * dx + dy * dy), 0);
      if (inside == 0) continue;
      const float t = static_cast<float>(inside) / static_cast<float>(r2);
      const float beta = t * t * angle;
      const float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
      const float fx = static_cast<float>(cx) - fdx * std::cos(beta) + fdy * std::sin(beta);
      const float fy = static_cast<float>(cy) - fdy * std::cos(beta) - fdx * std::sin(beta);
      // u and v are measured from rx - 1 and ry - 1, so rx and ry serve as the upper of the two
      // sampled columns and rows.
      const float rx = roundUp(fx), ry = roundUp(fy);
      const float u = fx - (rx - 1.0f), v = fy - (ry - 1.0f);
      // The wrap formula also maps negatives, for example -1 to side - 1, so centres far outside
      // the image still sample valid pixels.
      const int64_t x1 = wrap(TruncToInt64(rx)), x0 = wrap(TruncToInt64(rx) - 1);
      const int64_t y1 = wrap(TruncToInt64(ry)), y0 = wrap(TruncToInt64(ry) - 1);
      for (int c = 0; c < 4; ++c) {
        // The four terms are added in a fixed order, one statement each, so the float rounding
        // order is fixed.
        float s = (1.0f - u) * (1.0f - v) * in.pixels[(y0 * side + x0) * 4 + c];
        s = s + u * (1.0f - v) * in.pixels[(y0 * side + x1) * 4 + c];
        s = s + (1.0f - u) * v * in.pixels[(y1 * side + x0) * 4 + c];
        s = s + u * v * in.pixels[(y1 * side + x1) * 4 + c];
        out[static_cast<size_t>((y * side + x) * 4 + c)] = s;
      }
    }
  return out;
}

TEST(Exactness, TwirlMatchesThePlainScalarAlgorithmBitForBit) {
  // Centres inside, on the border and far outside the image; angles small, large and negative;
  // radii from a few pixels to beyond the image; side 16 to 256.
  const TwirlParams cases[] = {
      {256, 256, 100, 100, 16},      {256, 256, 100, 100, 256},  {200, 300, 250, 120, 64},
      {0, 0, 3600, 200, 128},        {511, 37, -720, 60, 256},   {-300, 700, 45, 200, 128},
      {256, 256, 1, 1, 256},         {100, 400, 359, 3, 32},     {256, 256, 90, 150, 256},
      {5000, -5000, 200, 20000, 64}, {256, 256, 7200, 100, 128}, {256, 256, 100, 0, 64},
  };
  for (const TwirlParams& p : cases) {
    SCOPED_TRACE(::testing::Message() << "side " << p.side << " pos " << p.posX << "," << p.posY
                                      << " angle " << p.angle << " scale " << p.scale);
    // The seed side + angle gives each case its own image.
    const KBitmap in = RandomImage(p.side, static_cast<uint32_t>(p.side + p.angle));
    KBitmap got = OpRunner("Twirl")
                      .Int("PosX", p.posX)
                      .Int("PosY", p.posY)
                      .Int("Angle", p.angle)
                      .Int("Scale", p.scale)
                      .Run({&in});
    const std::vector<float> want = ReferenceTwirl(p, in);
    ASSERT_EQ(got.floatCount, static_cast<int64_t>(want.size()));
    int64_t bad = -1;
    // The scan stops at the first differing float.
    for (int64_t i = 0; i < got.floatCount && bad < 0; ++i)
      if (std::memcmp(&got.pixels[i], &want[static_cast<size_t>(i)], 4) != 0) bad = i;
    EXPECT_EQ(bad, -1) << "pixel " << bad / 4;
  }
}

}  // namespace
}  // namespace drux::test
