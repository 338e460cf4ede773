// The bitmap operators that share their rows out on the work pool give the same bits on one, two
// and seven threads: every case runs single-threaded first, then again on the pool, and the
// outputs are compared byte for byte. Sides of 512 and more cut every operator into many pieces.
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/bitmap.h"
#include "bitmap_checks.h"
#include "common/op_harness.h"
#include "foundation/random.h"
#include "foundation/work_split.h"

namespace drux::test {
namespace {

// A per-element affine map of rng.nextUnitFloat() (times 1.5, minus 0.2). Each of the seeds 1 to 6
// used here builds its own image.
KBitmap NoiseImage(int64_t side, uint32_t seed) {
  KBitmap b;
  b.allocate(side);
  KRandom rng(seed);
  for (int64_t i = 0; i < b.floatCount; ++i) b.pixels[i] = rng.nextUnitFloat() * 1.5f - 0.2f;
  return b;
}

// Restores the thread count the environment asks for, whatever a test set.
class BitmapThreads : public ::testing::Test {
 protected:
  void TearDown() override { SetWorkThreadCount(0); }
};

struct ThreadCase {
  const char* name;
  std::function<KBitmap()> run;
};

TEST_F(BitmapThreads, ParallelOperatorsGiveTheSameBitsOnOneTwoAndSevenThreads) {
  // Static so that the captureless lambdas can use them. They are built once, so every run of a
  // case reads the very same inputs.
  static const KBitmap a = NoiseImage(512, 1), b = NoiseImage(512, 2), c = NoiseImage(512, 3);
  // Side 300 gives pieces of uneven size when rows are shared out.
  static const KBitmap odd = NoiseImage(300, 4);  // a side that is no power of two
  const ThreadCase cases[] = {
      {"Perlin", [] { return OpRunner("Perlin").Int("Size", 5).Int("Octave", 8).Run(); }},
      {"Perlin func 3",
       [] { return OpRunner("Perlin").Int("Size", 6).Int("Func", 3).Int("Seed", 9).Run(); }},
      {"Cellular",
       [] { return OpRunner("Cellular").Int("Size", 5).Int("Cells", 40).Int("Var", 90).Run(); }},
      {"Cellular func 3",
       [] { return OpRunner("Cellular").Int("Size", 5).Int("Cells", 9).Int("Func", 3).Run(); }},
      {"Plasma", [] { return OpRunner("Plasma").Int("Size", 5).Run(); }},
      {"sky", [] { return OpRunner("sky").Int("Size", 5).Float("turbidity", 3.5f).Run(); }},
      {"Gradient",
       [] { return OpRunner("Gradient").Int("Size", 5).Int("Min", 40).Int("Max", 300).Run(); }},
      {"Blur wrap", [] { return OpRunner("Blur").Int("X", 7).Int("Y", 23).Run({&a}); }},
      {"Blur edge 3 passes",
       [] {
         return OpRunner("Blur")
             .Int("X", 40)
             .Int("Y", 3)
             .Int("Iterations", 3)
             .Int("Boundary", 1)
             .Run({&a});
       }},
      {"Blur odd side", [] { return OpRunner("Blur").Int("X", 5).Int("Y", 9).Run({&odd}); }},
      {"Zoom / Rotate",
       [] { return OpRunner("Zoom / Rotate").Int("Angle", 300).Int("ZoomX", 150).Run({&a}); }},
      {"Zoom / Rotate odd side",
       [] { return OpRunner("Zoom / Rotate").Int("Angle", -77).Int("Boundary", 1).Run({&odd}); }},
      {"Twirl",
       [] {
         return OpRunner("Twirl").Int("PosX", 200).Int("Angle", 400).Int("Scale", 150).Run({&a});
       }},
      {"Twirl odd side", [] { return OpRunner("Twirl").Int("Angle", -90).Run({&odd}); }},
      {"Displacement",
       [] {
         return OpRunner("Displacement").Run({&a, &b, &c});
       }},
      {"Sphere Distort 0",
       [] { return OpRunner("Sphere Distort").Int("MappingType", 0).Run({&a}); }},
      {"Sphere Distort 1", [] { return OpRunner("Sphere Distort").Run({&a}); }},
      {"Brightness / Contrast",
       [] { return OpRunner("Brightness / Contrast").Float("Gamma", 2.2f).Run({&a}); }},
      {"Hue / Saturation", [] { return OpRunner("Hue / Saturation").Run({&a}); }},
      {"Colorize", [] { return OpRunner("Colorize").Run({&a}); }},
      {"Tone Map", [] { return OpRunner("Tone Map").Float("MidZone", 3.0f).Run({&a}); }},
      {"Mixer add",
       [] {
         return OpRunner("Mixer").Int("Type", 0).Run({&a, &b, &c});
       }},
      {"Mixer min",
       [] {
         return OpRunner("Mixer").Int("Type", 6).Run({&a, &b});
       }},
      {"Mixer hue",
       [] {
         return OpRunner("Mixer").Int("Type", 14).Run({&a, &b});
       }},
      {"Bump",
       [] {
         return OpRunner("Bump").Run({&a, &b});
       }},
      {"To Normal Map", [] { return OpRunner("To Normal Map").Run({&a}); }},
      {"resize down",
       [] {
         // Built inside the lambda so that each of the three runs resizes a fresh image instead of
         // one already resized.
         KBitmap r = NoiseImage(512, 5);
         r.resizeTo(384);
         return r;
       }},
      {"resize up",
       [] {
         KBitmap r = NoiseImage(300, 6);
         r.resizeTo(1024);
         return r;
       }},
      {"place bilinear",
       [] {
         KBitmap r;
         r.allocate(512);
         // The rectangle spans x from -30 to 670 on a side of 512, so it is clipped on both left
         // and right. Rows 0 to 16 and 350 onward lie outside it.
         r.place(a.pixels, a.side, -30, 17, 700, 333, true);
         return r;
       }},
  };
  for (const ThreadCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The reference is the single-thread result; each pool run is held to it.
    SetWorkThreadCount(1);
    const KBitmap want = tc.run();
    // An empty result would make SameBytes pass trivially, since two side-0 bitmaps compare equal.
    ASSERT_FALSE(want.empty());
    // A constant output would hide pieces that are written twice or not at all.
    std::set<float> values;
    // Samples every 997th float. Because 997 is not a multiple of 4, the samples walk across all
    // four channels.
    for (int64_t i = 0; i < want.floatCount; i += 997) values.insert(want.pixels[i]);
    EXPECT_GT(values.size(), 2u);
    for (int threads : {2, 7}) {
      SetWorkThreadCount(threads);
      // Without this check, a thread count that was not applied could compare a single-thread run
      // with itself.
      ASSERT_EQ(WorkThreadCount(), threads);
      const KBitmap got = tc.run();
      // SameBytes compares the side and then raw memory. Results that differ only in float bit
      // patterns, such as -0 against +0, fail too.
      EXPECT_TRUE(SameBytes(got, want)) << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace drux::test
