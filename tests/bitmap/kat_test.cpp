// Known answers from tests/kat/bitmap_kat.py (an independent float32 computation from the
// algorithm descriptions): whole small bitmaps of generators and filters.
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap_checks.h"
#include "common/op_harness.h"

namespace drux::test {
namespace {

// Each line that is neither blank nor starts with '#' holds a name, a count n and then n floats. A
// name given twice keeps its last line. The vector starts zeroed, so a line with fewer than n
// values leaves the rest at 0. If the file cannot be opened, the map comes back empty.
std::map<std::string, std::vector<float>> LoadExpected() {
  std::map<std::string, std::vector<float>> cases;
  std::ifstream f(std::string(DRUX_SOURCE_DIR) + "/tests/bitmap/kat_expected.txt");
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string name;
    size_t n = 0;
    in >> name >> n;
    std::vector<float> v(n);
    for (float& x : v) in >> x;
    cases[name] = std::move(v);
  }
  return cases;
}

// One known answer: the key into the expected file, the call that builds the bitmap, and how far
// each float may stray.
struct KatCase {
  const char* name;
  std::function<KBitmap()> run;
  float tolerance;  // absolute, after scaling by max(1, |expected|)
};

KBitmap Input16() {
  return PatternImage(16);
}

TEST(BitmapKnownAnswers, MatchIndependentComputation) {
  const auto expected = LoadExpected();
  ASSERT_FALSE(expected.empty()) << "tests/bitmap/kat_expected.txt missing";
  // Static so that the captureless lambdas below can refer to it. It is built once and shared by
  // every case that filters an input.
  static KBitmap in = Input16();
  const KatCase cases[] = {
      {"perlin_s1_o8_seed3_func0",
       [] { return OpRunner("Perlin").Int("Size", 1).Int("Octave", 8).Int("Seed", 3).Run(); },
       2e-5f},
      {"perlin_s0_o4_seed0_func3",
       [] { return OpRunner("Perlin").Int("Size", 0).Int("AmpScale", 100).Int("Func", 3).Run(); },
       2e-5f},
      {"cellular_s0_c4_f0", [] { return OpRunner("Cellular").Int("Size", 0).Run(); }, 1e-5f},
      {"cellular_s0_c12_f3_var",
       [] {
         return OpRunner("Cellular")
             .Int("Size", 0)
             .Int("Cells", 12)
             .Int("Seed", 7)
             .Int("Func", 3)
             .Int("Amp", 300)
             .Int("Var", 40)
             .Vector("Basis", 1, 0.5f, 0.25f)
             .Run();
       },
       1e-5f},
      {"plasma_s0_defaults", [] { return OpRunner("Plasma").Int("Size", 0).Run(); }, 1e-5f},
      {"twirl_s16",
       [] {
         return OpRunner("Twirl")
             .Int("PosX", 200)
             .Int("PosY", 300)
             .Int("Angle", 250)
             .Int("Scale", 120)
             .Run({&in});
       },
       1e-5f},
      {"zoomrotate_s16_wrap",
       [] {
         return OpRunner("Zoom / Rotate")
             .Int("OffsetX", 40)
             .Int("OffsetY", -20)
             .Int("Angle", 300)
             .Int("ZoomX", 150)
             .Int("ZoomY", 80)
             .Run({&in});
       },
       1e-5f},
      {"zoomrotate_s16_clamp",
       [] {
         return OpRunner("Zoom / Rotate")
             .Int("AnchorX", 100)
             .Int("AnchorY", 300)
             .Int("Angle", 1234)
             .Int("ZoomX", 250)
             .Int("ZoomY", 60)
             .Int("Boundary", 1)
             .Run({&in});
       },
       1e-5f},
      {"brightness_200_80_2",
       [] {
         return OpRunner("Brightness / Contrast")
             .Int("Brightness", 200)
             .Int("Contrast", 80)
             .Float("Gamma", 2.0f)
             .Run({&in});
       },
       1e-5f},
      {"colorize_defaults", [] { return OpRunner("Colorize").Run({&in}); }, 1e-6f},
  };
  for (const KatCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto it = expected.find(c.name);
    // A case absent from the file ends the whole test here, because ASSERT returns from the test
    // body and the later cases never run.
    ASSERT_NE(it, expected.end());
    KBitmap got = c.run();
    // The counts must match before the loop indexes got.pixels by the expected size, or it would
    // read past the bitmap.
    ASSERT_EQ(got.floatCount, static_cast<int64_t>(it->second.size()));
    int bad = 0;
    for (size_t i = 0; i < it->second.size(); ++i) {
      float e = it->second[i];
      // The tolerance grows with large expected values. With 1e-5, an expected 3.0 allows 3e-5,
      // while an expected 0.2 still allows 1e-5.
      float tol = c.tolerance * std::max(1.0f, std::fabs(e));
      // Written as a negated <= so that a NaN result counts as bad. Only the first five mismatches
      // are reported; the rest are only counted.
      if (!(std::fabs(got.pixels[i] - e) <= tol) && ++bad <= 5)
        ADD_FAILURE() << "float " << i << ": got " << got.pixels[i] << ", expected " << e;
    }
    EXPECT_EQ(bad, 0);
  }
}

}  // namespace
}  // namespace drux::test
