// generators_walk - the random-walk and scatter generators: Maze, Motion, Points.
//
// All randomness comes from a KRandom seeded by the Seed parameter at the start of each
// execution, with the draws in the documented order, so equal parameters give equal pixels.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "engine/param_slots.h"
#include "foundation/random.h"

namespace drux {

// [SECTION] Maze
//
// A self-avoiding walk that turns left, right or goes straight; an attempt is rejected when the
// next pixel touches the border or anything already drawn ahead of it. 64 failed attempts in a
// row end the whole walk, so a full bitmap stops early.

namespace {

struct KStep {
  int64_t x, y;
};

KStep UnitStep(int32_t degrees) {
  float a = static_cast<float>(degrees) * kDegToRad;
  return {static_cast<int64_t>(std::sin(a) * 1.01f), static_cast<int64_t>(std::cos(a) * 1.01f)};
}

}  // namespace

void ExecMaze() {
  namespace P = params::Maze;
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out == nullptr) return;
  out->clear();
  const int64_t side = out->side;
  KRandom rng(static_cast<uint32_t>(ctx.Int(P::kSeed)));
  int64_t x = ctx.Int(P::kStartPosX), y = ctx.Int(P::kStartPosY);  // in pixels, not scaled
  const int32_t iterations = ParamInRange(P::kIterations, 0, 1 << 24);
  const float base = static_cast<float>(ctx.Int(P::kLength)) / 255.0f;
  const float spread = static_cast<float>(ctx.Int(P::kLengthVariation)) / 255.0f;
  // The direction stays a multiple of 90 degrees; kept small so its float angle stays exact.
  int32_t d = static_cast<int32_t>(rng.next() & 3u) * 90;

  auto red = [&](int64_t px, int64_t py) { return out->pixels[(py * side + px) * 4] > 0.0f; };
  int attempts = 0;
  for (int32_t it = 0; it < iterations; ++it) {
    bool accepted = false;
    while (!accepted) {
      if (++attempts > 64) return;
      float r = 2.0f * (rng.nextAround(0.5f) - 0.5f);
      float m = 2.0f * (rng.nextAround(0.5f) - 0.5f) * spread + base;
      m = std::clamp(m, 0.0f, 1.0f);
      int32_t nd = d;
      if (r < -m)
        nd = d - 90;
      else if (m < r)
        nd = d + 90;
      KStep f = UnitStep(nd), l = UnitStep(nd - 90), rt = UnitStep(nd + 90);
      int64_t nx = x + f.x, ny = y + f.y;
      if (nx <= 0 || ny <= 0 || nx >= side - 1 || ny >= side - 1) continue;
      if (red(nx, ny) || red(nx + f.x, ny + f.y) || red(nx + l.x, ny + l.y) ||
          red(nx + rt.x, ny + rt.y) || red(nx + f.x + l.x, ny + f.y + l.y) ||
          red(nx + f.x + rt.x, ny + f.y + rt.y))
        continue;
      // Wrapped into [0, 360): the same sines and cosines, and no drift over long walks.
      d = ((nd % 360) + 360) % 360;
      x = nx, y = ny;
      _mm_storeu_ps(out->pixels + (y * side + x) * 4, _mm_set1_ps(1.0f));
      attempts = 0;
      accepted = true;
    }
  }
}

// [SECTION] Motion
//
// A wrapping random walk in x, y and a grey level z; each step may run several pixels long.

void ExecMotion() {
  namespace P = params::Motion;
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out == nullptr) return;
  out->clear();
  const int64_t side = out->side;
  const uint32_t uside = static_cast<uint32_t>(side);
  const int64_t iterations = ParamInRange(P::kIterations, 0, 65535);
  KRandom rng(static_cast<uint32_t>(ctx.Int(P::kSeed)));
  const uint64_t walkLength = static_cast<uint64_t>(ParamInRange(P::kWalkLength, 0, 65535));
  const uint64_t probability = static_cast<uint64_t>(ParamInRange(P::kProbability, 0, 0x7fffffff));
  const bool type = ctx.Int(P::kType) != 0;

  int64_t x = rng.next() % uside;
  int64_t y = rng.next() % uside;
  int64_t z = rng.next() % uside;
  const int64_t steps = (side / 10) * iterations;
  for (int64_t s = 0; s < steps; ++s) {
    int64_t dx = static_cast<int64_t>(rng.next() % 3u) - 1;
    int64_t dy = static_cast<int64_t>(rng.next() % 3u) - 1;
    int64_t dz = static_cast<int64_t>(rng.next() % 3u) - 1;
    if (type && dx != 0 && dy != 0) {
      if (rng.next() & 1u)
        dx = 0;
      else
        dy = 0;
    }
    uint64_t run = 1;
    if (rng.next() % (probability + 1) == 0) run += rng.next() % (walkLength + 1);
    for (uint64_t k = 0; k < run; ++k) {
      x = ((x + dx) % side + side) % side;
      y = ((y + dy) % side + side) % side;
      z = ((z + dz) % 100 + 100) % 100;
      _mm_storeu_ps(out->pixels + (y * side + x) * 4, _mm_set1_ps(static_cast<float>(z) * 0.01f));
    }
  }
}

// [SECTION] Points

void ExecPoints() {
  namespace P = params::Points;
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out == nullptr) return;
  out->clear();
  const uint32_t side = static_cast<uint32_t>(out->side);
  const KVector4 c = ColorParam(ctx.Color(P::kColor));
  const float rgba[4] = {c.x, c.y, c.z, 1.0f};
  const int32_t count = ParamInRange(P::kCount, 0, 1 << 24);
  KRandom rng(static_cast<uint32_t>(ctx.Int(P::kSeed)));
  for (int32_t i = 0; i < count; ++i) {
    uint32_t rowIndex = rng.next() % side;
    uint32_t column = rng.next() % side;
    fillPixels(out->pixels + (int64_t{rowIndex} * side + column) * 4, rgba, 1);
  }
}

}  // namespace drux
