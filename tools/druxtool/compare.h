// compare - what `druxtool compare` finds in one pair of frames, and its report (index.html and
// the diff images). The command itself is in compare.cpp, the report in compare_report.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/image.h"

namespace drux::tool {

// How a pair turned out.
enum class KPairVerdict {
  kSame,            // every channel of every pixel within the tolerance
  kDiffers,         // pixels beyond it
  kSizeDiffers,     // different widths or heights
  kMissingActual,   // the expected frame has no actual one
  kMissingExpected  // an actual frame has no expected one
};

struct KPairResult {
  std::string name;      // file name, the same on both sides (the expected one for two files)
  std::string expected;  // paths; empty for the missing side
  std::string actual;
  KPairVerdict verdict = KPairVerdict::kSame;
  int expectedWidth = 0, expectedHeight = 0, actualWidth = 0, actualHeight = 0;
  int64_t changedPixels = 0;  // pixels with a channel beyond the tolerance
  int largestDifference = 0;  // over every channel of every pixel (0..255)
};

// Compares two images of the same size: the figures, and the verdict by `tolerance`.
void ComparePixels(const KImage& expected, const KImage& actual, int tolerance,
                   KPairResult& result);

// The picture of what changed: the expected frame grey and dimmed, pixels beyond the tolerance
// in red, pixels that differ within it in dark yellow. Same size as the pair.
KImage DiffImage(const KImage& expected, const KImage& actual, int tolerance);

struct KReportInput {
  std::string dir;  // written into: index.html, expected/, actual/, diff/
  std::string expectedRoot, actualRoot;
  int tolerance = 0;
  const std::vector<KPairResult>* pairs = nullptr;
};

// Copies the frames of every pair that is not the same into the report, writes their diff
// images and the index. False with the reason on failure.
bool WriteReport(const KReportInput& input, std::string* error);

}  // namespace drux::tool
