// bitmap - the bitmap operators at 1024^2 and 4096^2 float RGBA, side by side with peers.
//
// Ours: Perlin (4 octaves), Cellular, Plasma, sky, Blur (X = Y = 20, 3 iterations), Zoom /
// Rotate, Twirl, Hue / Saturation, Mixer, Bump, a rescale, Dithering, Text. The operators that
// share their rows out on the work pool run with one thread (/threads:1) and with the pool's
// default (/threads:0, the hardware threads). Peers on the same size and pixel format, when
// installed (bench/CMakeLists):
// OpenCV (cv::blur three times, cv::warpAffine, cv::remap with its map precomputed and with
// the map computed in the timing), ImageMagick's Magick++ (blur, swirl, distort SRT) and
// libnoise (a 4-octave Perlin field). Each peer runs with one thread
// (/threads:1) and with all of them (/threads:0 = the library's default). The radius of our Blur
// is 20 in the 512 frame, so 40 pixels at 1024 and 160 at 4096; the peers get the same radius.
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/register.h"
#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "foundation/work_split.h"

#ifdef DRUX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef DRUX_HAVE_MAGICK
#include <Magick++.h>
#endif
#ifdef DRUX_HAVE_LIBNOISE
#include <libnoise/noise.h>
#endif

namespace {

using namespace drux;

// [SECTION] Running one of our operators

struct Op {
  int position;
  int slotCount;
  std::array<uint32_t, 64> slots;
  std::string text;

  explicit Op(std::string_view name) {
    RegisterBitmapOperators();
    position = FindClass(name);
    const KOperatorClass& cls = ClassTable()[static_cast<size_t>(position)];
    slotCount = cls.slotCount;
    slots = DefaultSlots(cls);
  }
  Op& Set(int slot, int32_t v) {
    slots[static_cast<size_t>(slot)] = static_cast<uint32_t>(v);
    return *this;
  }
  void Run(KBitmap& out, const KBitmap* input, const KBitmap* second = nullptr) {
    KExecContext& ctx = ExecContext();
    ctx.params = slots.data();
    ctx.slotCount = slotCount;
    ctx.text = text;
    ctx.bitmapInputs.clear();
    if (input) ctx.bitmapInputs.push_back(const_cast<KBitmap*>(input));
    if (second) ctx.bitmapInputs.push_back(const_cast<KBitmap*>(second));
    ctx.inputCount = static_cast<int>(ctx.bitmapInputs.size());
    ctx.outputBitmap = &out;
    ExecuteRoutine(position)();
  }
};

int SizeFor(int64_t side) {
  return side == 4096 ? 8 : 6;
}

const KBitmap& Source(int64_t side) {
  // Never destroyed: a static KBitmap would hand its block back to the block cache after the
  // cache itself is gone at exit.
  static KBitmap& b1024 = *new KBitmap;
  static KBitmap& b4096 = *new KBitmap;
  KBitmap& b = side == 4096 ? b4096 : b1024;
  if (b.side != side) {
    Op("Perlin").Set(0, SizeFor(side)).Run(b, nullptr);
    // Some colour: the channels differ so that nothing is accidentally uniform.
    for (int64_t i = 0; i < b.pixelCount; ++i) {
      b.pixels[i * 4 + 1] *= 0.7f;
      b.pixels[i * 4 + 2] = 1.0f - b.pixels[i * 4 + 2];
    }
  }
  return b;
}

// Range 1, when there is one, is the thread count: 1 for one thread, 0 for the pool's default.
void PoolThreads(benchmark::State& state) {
  SetWorkThreadCount(state.range(1) == 1 ? 1 : 0);
  state.counters["pool"] = WorkThreadCount();
}

void RunOurs(benchmark::State& state, Op op, bool filter, bool twoInputs = false) {
  const int64_t side = state.range(0);
  if (!filter) op.Set(0, SizeFor(side));
  const KBitmap* in = filter ? &Source(side) : nullptr;
  KBitmap second;
  if (twoInputs) Op("Cellular").Set(0, SizeFor(side)).Run(second, nullptr);
  KBitmap out;
  // One untimed run first: its blocks (output and scratch) then come from the block cache, as on
  // every execution after an operator's first. At 4096 a run otherwise spends most of its single
  // timed iteration faulting in fresh pages.
  op.Run(out, in, twoInputs ? &second : nullptr);
  out.release();
  for (auto _ : state) {
    // The engine's pattern: the old output goes, a new one of the same side comes.
    op.Run(out, in, twoInputs ? &second : nullptr);
    benchmark::DoNotOptimize(out.pixels);
    out.release();
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_Perlin(benchmark::State& s) {
  PoolThreads(s);
  RunOurs(s, Op("Perlin").Set(1, 4), false);
}
void BM_Cellular(benchmark::State& s) {
  PoolThreads(s);
  RunOurs(s, Op("Cellular"), false);
}
void BM_Plasma(benchmark::State& s) {
  PoolThreads(s);
  RunOurs(s, Op("Plasma"), false);
}
void BM_Sky(benchmark::State& s) {
  PoolThreads(s);
  RunOurs(s, Op("sky"), false);
}
void BM_Blur(benchmark::State& s) {
  PoolThreads(s);
  RunOurs(s, Op("Blur").Set(0, 20).Set(1, 20).Set(3, 3), true);
}
void BM_ZoomRotate(benchmark::State& s) {
  PoolThreads(s);
  RunOurs(s, Op("Zoom / Rotate").Set(4, 300).Set(5, 130).Set(6, 130), true);
}
void BM_Twirl(benchmark::State& s) {
  PoolThreads(s);
  RunOurs(s, Op("Twirl"), true);
}
void BM_HueSaturation(benchmark::State& s) {
  PoolThreads(s);
  RunOurs(s, Op("Hue / Saturation").Set(0, 120), true);
}
void BM_Mixer(benchmark::State& s) {
  PoolThreads(s);
  RunOurs(s, Op("Mixer").Set(0, 3), true, true);
}
void BM_Bump(benchmark::State& s) {
  PoolThreads(s);
  RunOurs(s, Op("Bump"), true, true);
}
// Nearest-neighbour rescale of the source to 3/4 of its side (what inputs of two sides get).
void BM_Rescale(benchmark::State& s) {
  PoolThreads(s);
  const int64_t side = s.range(0);
  const KBitmap& src = Source(side);
  for (auto _ : s) {
    KBitmap out;
    out.allocate(side * 3 / 4);
    out.place(src.pixels, side, 0, 0, out.side, out.side, false);
    benchmark::DoNotOptimize(out.pixels);
  }
}
void BM_Dithering(benchmark::State& s) {
  RunOurs(s, Op("Dithering"), true);
}
void BM_Text(benchmark::State& s) {
  Op op("Text");
  op.text = "drux renders text into bitmaps";
  op.Set(4, 48);
  RunOurs(s, op, false);
}
void BM_TextAA(benchmark::State& s) {
  Op op("Text");
  op.text = "drux renders text into bitmaps";
  op.Set(4, 48).Set(9, 3);
  RunOurs(s, op, false);
}

#define OURS(fn) BENCHMARK(fn)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)
// Ours and the peers alike: both sides, one thread and all of them.
#define SIDES_AND_THREADS(fn)         \
  BENCHMARK(fn)                       \
      ->Args({1024, 1})               \
      ->Args({1024, 0})               \
      ->Args({4096, 1})               \
      ->Args({4096, 0})               \
      ->ArgNames({"side", "threads"}) \
      ->Unit(benchmark::kMillisecond)
SIDES_AND_THREADS(BM_Perlin);
SIDES_AND_THREADS(BM_Cellular);
SIDES_AND_THREADS(BM_Plasma);
SIDES_AND_THREADS(BM_Sky);
SIDES_AND_THREADS(BM_Blur);
SIDES_AND_THREADS(BM_ZoomRotate);
SIDES_AND_THREADS(BM_Twirl);
SIDES_AND_THREADS(BM_HueSaturation);
SIDES_AND_THREADS(BM_Mixer);
SIDES_AND_THREADS(BM_Bump);
SIDES_AND_THREADS(BM_Rescale);
OURS(BM_Dithering);
OURS(BM_Text);
OURS(BM_TextAA);

// [SECTION] OpenCV

#ifdef DRUX_HAVE_OPENCV
cv::Mat SourceMat(int64_t side) {
  const KBitmap& b = Source(side);
  return cv::Mat(static_cast<int>(side), static_cast<int>(side), CV_32FC4, b.pixels).clone();
}

void CvThreads(benchmark::State& state) {
  cv::setNumThreads(state.range(1) == 1 ? 1 : -1);
}

void BM_OpenCV_Blur(benchmark::State& state) {
  CvThreads(state);
  const int side = static_cast<int>(state.range(0));
  const int r = 20 * side / 512;
  cv::Mat src = SourceMat(side), a, b;
  for (auto _ : state) {
    cv::blur(src, a, cv::Size(2 * r + 1, 2 * r + 1));
    cv::blur(a, b, cv::Size(2 * r + 1, 2 * r + 1));
    cv::blur(b, a, cv::Size(2 * r + 1, 2 * r + 1));
    benchmark::DoNotOptimize(a.data);
  }
}

void BM_OpenCV_WarpAffine(benchmark::State& state) {
  CvThreads(state);
  const int side = static_cast<int>(state.range(0));
  cv::Mat src = SourceMat(side), dst;
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(side / 2.0f, side / 2.0f), 30.0, 1.0 / 1.3);
  for (auto _ : state) {
    cv::warpAffine(src, dst, m, src.size(), cv::INTER_LINEAR, cv::BORDER_WRAP);
    benchmark::DoNotOptimize(dst.data);
  }
}

// The twirl's source positions for cv::remap: centre, radius^2 = side^2 / 4 and 100 degrees as
// our default Twirl, one sine and cosine per pixel in single precision.
void TwirlMap(int side, cv::Mat& mx, cv::Mat& my) {
  mx.create(side, side, CV_32FC1);
  my.create(side, side, CV_32FC1);
  const float c = static_cast<float>(side / 2), r2 = static_cast<float>(side) * side / 4.0f;
  const float angle = 100.0f * 3.14159265f / 180.0f;
  for (int y = 0; y < side; ++y) {
    float* rx = mx.ptr<float>(y);
    float* ry = my.ptr<float>(y);
    for (int x = 0; x < side; ++x) {
      const float dx = c - static_cast<float>(x), dy = c - static_cast<float>(y);
      const float t = std::max(r2 - (dx * dx + dy * dy), 0.0f) / r2;
      const float beta = t * t * angle;
      const float cb = std::cos(beta), sb = std::sin(beta);
      rx[x] = c - dx * cb + dy * sb;
      ry[x] = c - dy * cb - dx * sb;
    }
  }
}

// Resampling only: the map is computed once outside the timing.
void BM_OpenCV_RemapTwirl(benchmark::State& state) {
  CvThreads(state);
  const int side = static_cast<int>(state.range(0));
  cv::Mat src = SourceMat(side), dst, mx, my;
  TwirlMap(side, mx, my);
  for (auto _ : state) {
    cv::remap(src, dst, mx, my, cv::INTER_LINEAR, cv::BORDER_WRAP);
    benchmark::DoNotOptimize(dst.data);
  }
}

// The whole twirl as our Twirl does it on every execution: the map, then the resampling. The
// map loop is single-threaded in both rows; with all threads only cv::remap runs in parallel.
void BM_OpenCV_RemapTwirlWithMap(benchmark::State& state) {
  CvThreads(state);
  const int side = static_cast<int>(state.range(0));
  cv::Mat src = SourceMat(side), dst, mx, my;
  for (auto _ : state) {
    TwirlMap(side, mx, my);
    cv::remap(src, dst, mx, my, cv::INTER_LINEAR, cv::BORDER_WRAP);
    benchmark::DoNotOptimize(dst.data);
  }
}

SIDES_AND_THREADS(BM_OpenCV_Blur);
SIDES_AND_THREADS(BM_OpenCV_WarpAffine);
SIDES_AND_THREADS(BM_OpenCV_RemapTwirl);
SIDES_AND_THREADS(BM_OpenCV_RemapTwirlWithMap);
#endif

// [SECTION] ImageMagick (Magick++; Q16 pixels: the closest it has to float RGBA)

#ifdef DRUX_HAVE_MAGICK
Magick::Image SourceImage(int64_t side) {
  static bool ready = (Magick::InitializeMagick(nullptr), true);
  (void)ready;
  const KBitmap& b = Source(side);
  return Magick::Image(side, side, "RGBA", Magick::FloatPixel, b.pixels);
}

void MagickThreads(benchmark::State& state) {
  Magick::ResourceLimits::thread(
      state.range(1) == 1 ? 1 : std::max(1u, std::thread::hardware_concurrency()));
}

void BM_Magick_Blur(benchmark::State& state) {
  Magick::Image src = SourceImage(state.range(0));
  MagickThreads(state);
  const double r = 20.0 * static_cast<double>(state.range(0)) / 512.0;
  for (auto _ : state) {
    Magick::Image img = src;
    img.blur(r, r / 3.0);
    benchmark::DoNotOptimize(img.columns());
  }
}

void BM_Magick_Swirl(benchmark::State& state) {
  Magick::Image src = SourceImage(state.range(0));
  MagickThreads(state);
  for (auto _ : state) {
    Magick::Image img = src;
    img.swirl(100.0);
    benchmark::DoNotOptimize(img.columns());
  }
}

void BM_Magick_DistortSRT(benchmark::State& state) {
  Magick::Image src = SourceImage(state.range(0));
  MagickThreads(state);
  const double args[2] = {1.3, 30.0};  // scale, angle about the centre
  for (auto _ : state) {
    Magick::Image img = src;
    img.distort(MagickCore::ScaleRotateTranslateDistortion, 2, args);
    benchmark::DoNotOptimize(img.columns());
  }
}

SIDES_AND_THREADS(BM_Magick_Blur);
SIDES_AND_THREADS(BM_Magick_Swirl);
SIDES_AND_THREADS(BM_Magick_DistortSRT);
#endif

// [SECTION] libnoise

#ifdef DRUX_HAVE_LIBNOISE
void BM_libnoise_Perlin(benchmark::State& state) {
  const int64_t side = state.range(0);
  noise::module::Perlin perlin;
  perlin.SetOctaveCount(4);
  std::vector<float> out(static_cast<size_t>(side * side * 4));
  for (auto _ : state) {
    for (int64_t y = 0; y < side; ++y)
      for (int64_t x = 0; x < side; ++x) {
        float v = static_cast<float>(perlin.GetValue(x * 8.0 / side, y * 8.0 / side, 0.5));
        float* p = out.data() + (y * side + x) * 4;
        p[0] = p[1] = p[2] = p[3] = v;
      }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_libnoise_Perlin)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
