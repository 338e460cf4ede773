// image_load - the image operators on large and hostile files: time per load, and the memory a
// load takes at its peak beside the bitmap it makes.
//
// Files, written once by libjpeg and libpng (tests/bitmap/image_writer.h):
//   png_strip      a 9000 x 4 RGBA PNG of a few hundred bytes (its padded square is 16384 wide)
//   png_claims_16k a real 16 x 16 PNG whose header (CRC mended) says 16384 x 16384
//   png_1000x800   an ordinary PNG that converts without rescaling (side 1024)
//   jpeg_photo     a 6000 x 4000 photograph-like JPEG (gradients and grain), baseline
//   jpeg_photo_pro the same, progressive (libjpeg keeps all of its coefficients to decode it)
// Load PNG decodes from its embedded File; Load JPEG reads "01.jpg" from a temporary folder.
// Counters: out_MB, the output bitmap; peak_MB, the resident memory the load adds at its peak,
// measured in a child process (fork) that resets its high-water mark (/proc/self/clear_refs 5)
// right before the load and reads VmHWM after it; file_KB, the file.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../tests/bitmap/image_writer.h"
#include "../tests/common/embedded_block.h"
#include "bitmap/bitmap.h"
#include "bitmap/register.h"
#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "foundation/work_split.h"

namespace drux {
namespace {

// [SECTION] Files

std::vector<uint8_t> PhotoJpeg(bool progressive) {
  constexpr int kW = 6000, kH = 4000;
  std::mt19937 rng(5);
  return test::EncodeJpeg(kW, kH, 3, 88, progressive, [&](int y, uint8_t* row) {
    for (int x = 0; x < kW; ++x) {
      const int grain = static_cast<int>(rng() % 24);
      row[x * 3 + 0] = static_cast<uint8_t>((x * 200 / kW + grain) & 255);
      row[x * 3 + 1] = static_cast<uint8_t>((y * 180 / kH + 40 + grain) & 255);
      row[x * 3 + 2] = static_cast<uint8_t>(((x + y) / 40 + grain) & 255);
    }
  });
}

std::vector<uint8_t> ClaimsSixteenK() {
  std::vector<uint8_t> png = test::EncodePng({16, 16, PNG_COLOR_TYPE_RGB, 8});
  auto put = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) png[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
  };
  put(16, 16384);
  put(20, 16384);
  uint32_t c = 0xFFFFFFFFu;  // CRC-32 of "IHDR" and its 13 bytes
  for (size_t i = 12; i < 29; ++i) {
    c ^= png[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  put(29, ~c);
  return png;
}

struct KImageCase {
  const char* label;
  const char* className;
  std::function<std::vector<uint8_t>()> make;
};

const std::array<KImageCase, 5>& Cases() {
  static const std::array<KImageCase, 5> cases = {{
      {"png_strip", "Load PNG",
       [] {
         return test::EncodePng({9000, 4, PNG_COLOR_TYPE_RGBA, 8, false, false, 9, true});
       }},
      {"png_claims_16k", "Load PNG", ClaimsSixteenK},
      {"png_1000x800", "Load PNG",
       [] {
         return test::EncodePng({1000, 800, PNG_COLOR_TYPE_RGBA, 8});
       }},
      {"jpeg_photo", "Load JPEG", [] { return PhotoJpeg(false); }},
      {"jpeg_photo_pro", "Load JPEG", [] { return PhotoJpeg(true); }},
  }};
  return cases;
}

const std::vector<uint8_t>& FileOf(size_t k) {
  static std::vector<std::vector<uint8_t>> files(Cases().size());
  if (files[k].empty()) files[k] = Cases()[k].make();
  return files[k];
}

// [SECTION] Running the operator

struct KLoad {
  int position = -1;
  std::array<uint32_t, 64> slots{};
  int slotCount = 0;
  std::string text;

  explicit KLoad(size_t k) {
    RegisterBitmapOperators();
    const KImageCase& c = Cases()[k];
    position = FindClass(c.className);
    const KOperatorClass& cls = ClassTable()[static_cast<size_t>(position)];
    slotCount = cls.slotCount;
    slots = DefaultSlots(cls);
    if (std::string(c.className) == "Load PNG") {
      text = test::EmbeddedFileBlock(FileOf(k));
    } else {
      // Load JPEG reads "01.jpg" (ImgNo 0) from the working directory.
      static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("drux_image_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::filesystem::current_path(d);
        return d;
      }();
      std::ofstream(dir / "01.jpg", std::ios::binary)
          .write(reinterpret_cast<const char*>(FileOf(k).data()),
                 static_cast<std::streamsize>(FileOf(k).size()));
    }
  }
  void Run(KBitmap& out) {
    KExecContext& ctx = ExecContext();
    ctx.params = slots.data();
    ctx.slotCount = slotCount;
    ctx.text = text;
    ctx.bitmapInputs.clear();
    ctx.inputCount = 0;
    ctx.outputBitmap = &out;
    ExecuteRoutine(position)();
  }
};

// [SECTION] Peak memory

int64_t StatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string k = key;
  while (std::getline(f, line))
    if (line.rfind(k, 0) == 0) return std::stoll(line.substr(k.size()));
  return -1;
}

// Resident bytes a load adds at its peak, in a child process; -1 when it cannot be measured.
double PeakMegabytes(KLoad& load) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Start from what is really in use: no cached pixel blocks, no free heap kept resident.
    DropCachedPixelBlocks();
    malloc_trim(0);
    double mb = -1;
    if (std::FILE* c = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", c);
      std::fclose(c);
      const int64_t before = StatusKb("VmRSS:");
      KBitmap out;
      load.Run(out);
      mb = static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0;
    }
    (void)!write(fds[1], &mb, sizeof mb);
    _exit(0);
  }
  close(fds[1]);
  double mb = -1;
  if (read(fds[0], &mb, sizeof mb) != sizeof mb) mb = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return mb;
}

void BM_ImageLoad(benchmark::State& state) {
  const size_t k = static_cast<size_t>(state.range(0));
  state.SetLabel(Cases()[k].label);
  // One thread: the child process of the peak measurement has no pool threads.
  SetWorkThreadCount(1);
  KLoad load(k);
  const double peak = PeakMegabytes(load);  // before the timed loads leave anything resident
  KBitmap out;
  for (auto _ : state) {
    out.release();
    load.Run(out);
    benchmark::DoNotOptimize(out.pixels);
  }
  state.counters["out_MB"] = static_cast<double>(out.floatCount) * 4.0 / (1 << 20);
  state.counters["file_KB"] = static_cast<double>(FileOf(k).size()) / 1024.0;
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_ImageLoad)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drux
