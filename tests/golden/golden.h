// golden - the golden-image harness: compare a rendered picture with a PNG under tests/golden/.
//
// A picture matches when at most `maxShare` of its pixels differ from the golden by more than
// `channelTolerance` in any of R, G, B (alpha is ignored: the window shows it opaque). On a
// mismatch the harness writes <build>/golden-diff/<name>.actual.png and <name>.diff.png (red
// where pixels differ, the golden dimmed elsewhere). With UPDATE_GOLDENS=1 the golden is
// (re)written from the picture instead, and the comparison passes.
//
// RenderProjectWithDruxplay runs the real druxplay offscreen for N frames at a fixed step and
// returns the last frame, so goldens of projects come from exactly what a user would see.
// Header-only: a test folder that includes it links drux_app and depends on druxplay.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/frame_path.h"
#include "bitmap/png_file.h"
#include "common/refusing_port.h"

namespace drux::golden {

struct KTolerance {
  int channelTolerance = 8;  // 0..255 per channel
  double maxShare = 0.002;   // share of pixels allowed beyond the channel tolerance
};

inline std::string GoldenPath(const std::string& name) {
  return std::string(DRUX_SOURCE_DIR) + "/tests/golden/" + name + ".png";
}

inline bool UpdatingGoldens() {
  const char* v = std::getenv("UPDATE_GOLDENS");
  return v != nullptr && std::string(v) == "1";
}

inline ::testing::AssertionResult MatchesGolden(const KImage& actual, const std::string& name,
                                                KTolerance tolerance = {}) {
  const std::string path = GoldenPath(name);
  if (UpdatingGoldens()) {
    std::string error;
    if (!WritePng(path, actual, &error)) {
      return ::testing::AssertionFailure() << "cannot write golden " << path << ": " << error;
    }
    return ::testing::AssertionSuccess() << "golden " << path << " updated";
  }
  KImage expected;
  std::string error;
  if (!ReadPng(path, expected, &error)) {
    return ::testing::AssertionFailure()
           << "no golden " << path << " (" << error << "); run with UPDATE_GOLDENS=1";
  }
  if (expected.width != actual.width || expected.height != actual.height) {
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height
                                         << ", golden " << expected.width << "x" << expected.height;
  }
  KImage diff = expected;
  size_t differing = 0;
  int worst = 0;
  const size_t pixels = static_cast<size_t>(actual.width) * actual.height;
  for (size_t i = 0; i < pixels; ++i) {
    int delta = 0;
    for (int c = 0; c < 3; ++c) {
      delta =
          std::max(delta, std::abs(int(actual.rgba[i * 4 + c]) - int(expected.rgba[i * 4 + c])));
    }
    worst = std::max(worst, delta);
    uint8_t* d = &diff.rgba[i * 4];
    if (delta > tolerance.channelTolerance) {
      ++differing;
      d[0] = 255, d[1] = 0, d[2] = 0;
    } else {
      d[0] /= 3, d[1] /= 3, d[2] /= 3;
    }
    d[3] = 255;
  }
  const double share = pixels ? static_cast<double>(differing) / pixels : 0.0;
  if (share <= tolerance.maxShare) return ::testing::AssertionSuccess();
  const std::string dir = std::string(DRUX_BINARY_DIR) + "/golden-diff";
  std::filesystem::create_directories(dir);
  WritePng(dir + "/" + name + ".actual.png", actual);
  WritePng(dir + "/" + name + ".diff.png", diff);
  return ::testing::AssertionFailure()
         << differing << " of " << pixels << " pixels differ by more than "
         << tolerance.channelTolerance << " (worst " << worst << "); see " << dir << "/" << name
         << ".diff.png";
}

// Runs druxplay --offscreen on `project` for `frames` frames at `fps` and returns the last
// frame. `extraArgs` is appended to the command line as it is (quote paths yourself).
inline ::testing::AssertionResult RenderProjectWithDruxplay(const std::string& project, int width,
                                                            int height, int frames, double fps,
                                                            KImage& last,
                                                            const std::string& extraArgs = "") {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("drux-golden-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(reinterpret_cast<uintptr_t>(&last)));
  fs::create_directories(dir);
  const std::string pattern = (dir / "frame%05d.png").string();
  const std::string command = "'" + std::string(DRUX_BINARY_DIR) + "/src/app/druxplay' -d '" +
                              project + "' -w " + std::to_string(width) + " -h " +
                              std::to_string(height) + " --offscreen --no-vsync --frames " +
                              std::to_string(frames) + " --fixed-fps " + std::to_string(fps) +
                              " --screenshot '" + pattern + "' -p " +
                              std::to_string(test::RefusingPort()) + " " + extraArgs;
  int status = std::system(command.c_str());
  std::string error;
  bool ok = status == 0 && ReadPng(FramePath(pattern, frames - 1), last, &error);
  fs::remove_all(dir);
  if (!ok) {
    return ::testing::AssertionFailure()
           << "druxplay exited with " << status << " " << error << ": " << command;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace drux::golden
