// compare - `druxtool compare`: frames against goldens, pixel by pixel.
//
//   druxtool compare EXPECTED ACTUAL [--tolerance N] [--report DIR]
//
// Two PNG files, or two folders whose PNG files (by name, not descending into subfolders) are
// paired. A pair matches when every channel (alpha included) of every pixel is within N of the
// other; a size that differs or a frame found on one side only is a difference. Exit 0 when
// everything matches, 3 when something differs, 1 when the work cannot be done (a path that
// cannot be read, a file that is no PNG, a folder with no PNG at all, a report that cannot be
// written), 2 for a wrong command line. One line per differing pair and a summary go to
// standard output; a long run shows its progress on a terminal.
//
// Sections: [Pixels] [Pairing] [Command]
#include "compare.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <system_error>

#include "bitmap/png_file.h"
#include "subcommand.h"

namespace drux::tool {

namespace fs = std::filesystem;

namespace {

constexpr const char* kName = "compare";
constexpr int kExitDiffers = 3;

std::string Usage() {
  return "usage: druxtool compare EXPECTED ACTUAL [--tolerance N] [--report DIR]\n\n"
         "Compares two PNG files, or two folders of PNG files paired by name, pixel by pixel.\n"
         "A pair matches when every channel of every pixel (alpha too) differs by at most N\n"
         "(0..255, default 0). A size that differs, or a frame on one side only, is a\n"
         "difference. Prints one line per differing pair and a summary.\n"
         "--report DIR writes DIR/index.html with expected, actual and diff side by side and\n"
         "their figures, the frames that differ under expected/ and actual/, and a diff image\n"
         "of each under diff/ (the expected frame dimmed, red beyond the tolerance, dark\n"
         "yellow within it).\n"
         "Exit status: 0 all match, 3 something differs, 1 error (unreadable file, not a PNG,\n"
         "a folder with no PNG), 2 wrong command line.\n";
}

}  // namespace

// [SECTION] Pixels --------------------------------------------------------------------------------

namespace {

// The largest difference over the four channels of pixel i.
int PixelDifference(const KImage& a, const KImage& b, size_t i) {
  int largest = 0;
  for (size_t c = i * 4; c < i * 4 + 4; ++c)
    largest = std::max(largest, std::abs(a.rgba[c] - b.rgba[c]));
  return largest;
}

}  // namespace

void ComparePixels(const KImage& expected, const KImage& actual, int tolerance,
                   KPairResult& result) {
  result.changedPixels = 0;
  result.largestDifference = 0;
  const size_t pixels = static_cast<size_t>(expected.width) * expected.height;
  for (size_t i = 0; i < pixels; ++i) {
    const int largest = PixelDifference(expected, actual, i);
    result.largestDifference = std::max(result.largestDifference, largest);
    if (largest > tolerance) ++result.changedPixels;
  }
  result.verdict = result.changedPixels > 0 ? KPairVerdict::kDiffers : KPairVerdict::kSame;
}

KImage DiffImage(const KImage& expected, const KImage& actual, int tolerance) {
  KImage diff;
  diff.width = expected.width;
  diff.height = expected.height;
  diff.rgba.resize(expected.rgba.size());
  const size_t pixels = static_cast<size_t>(expected.width) * expected.height;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* e = &expected.rgba[i * 4];
    const int largest = PixelDifference(expected, actual, i);
    uint8_t* out = &diff.rgba[i * 4];
    if (largest > tolerance) {
      out[0] = 255, out[1] = 0, out[2] = 0;
    } else if (largest > 0) {
      out[0] = 160, out[1] = 140, out[2] = 0;
    } else {
      // A third of the luma (Rec. 601 weights): the picture stays recognisable behind the
      // marks without competing with them.
      const int luma = (299 * e[0] + 587 * e[1] + 114 * e[2]) / 1000;
      out[0] = out[1] = out[2] = static_cast<uint8_t>(luma / 3);
    }
    out[3] = 255;
  }
  return diff;
}

// [SECTION] Pairing -------------------------------------------------------------------------------

namespace {

bool IsPngName(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".png";
}

// The PNG files directly inside `dir`, by name; false with the reason when it cannot be listed.
bool ListPngs(const fs::path& dir, std::map<std::string, fs::path>& out, std::string* error) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError) && IsPngName(it->path()))
      out[it->path().filename().string()] = it->path();
  }
  if (ec) {
    if (error) *error = "cannot list '" + dir.string() + "': " + ec.message();
    return false;
  }
  return true;
}

// The pairs of two folders in name order, each side's missing frames included.
std::vector<KPairResult> PairFolders(const std::map<std::string, fs::path>& expected,
                                     const std::map<std::string, fs::path>& actual) {
  std::vector<KPairResult> pairs;
  std::map<std::string, std::pair<std::string, std::string>> names;
  for (const auto& [name, path] : expected) names[name].first = path.string();
  for (const auto& [name, path] : actual) names[name].second = path.string();
  for (const auto& [name, paths] : names) {
    KPairResult p;
    p.name = name;
    p.expected = paths.first;
    p.actual = paths.second;
    if (p.actual.empty()) p.verdict = KPairVerdict::kMissingActual;
    if (p.expected.empty()) p.verdict = KPairVerdict::kMissingExpected;
    pairs.push_back(std::move(p));
  }
  return pairs;
}

// Whether the file starts with the PNG signature: anything else is named as such instead of
// with libpng's words for the first byte it stumbled on.
bool HasPngSignature(const std::string& path) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  unsigned char head[8] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return true;  // ReadPng says why it cannot be opened
  const size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return got == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0;
}

bool ReadFrame(const std::string& path, KImage& image, std::string* error) {
  if (!HasPngSignature(path)) {
    if (error) *error = "'" + path + "' is not a PNG file";
    return false;
  }
  std::string why;
  try {
    if (ReadPng(path, image, &why)) return true;
  } catch (const std::bad_alloc&) {
    why = "too large to hold in memory";
  }
  if (error) *error = "cannot read '" + path + "' as PNG: " + why;
  return false;
}

// Reads and compares one pair that has both sides.
bool ComparePair(KPairResult& pair, int tolerance, std::string* error) {
  KImage expected, actual;
  if (!ReadFrame(pair.expected, expected, error) || !ReadFrame(pair.actual, actual, error))
    return false;
  pair.expectedWidth = expected.width, pair.expectedHeight = expected.height;
  pair.actualWidth = actual.width, pair.actualHeight = actual.height;
  if (expected.width != actual.width || expected.height != actual.height) {
    pair.verdict = KPairVerdict::kSizeDiffers;
    return true;
  }
  ComparePixels(expected, actual, tolerance, pair);
  return true;
}

// One line for a pair that is not the same.
std::string Describe(const KPairResult& p) {
  char line[512];
  switch (p.verdict) {
    case KPairVerdict::kSame:
      return {};
    case KPairVerdict::kDiffers: {
      const double share = 100.0 * static_cast<double>(p.changedPixels) /
                           (static_cast<double>(p.expectedWidth) * p.expectedHeight);
      std::snprintf(line, sizeof line, "%lld pixels differ (%.3f%%), largest difference %d",
                    static_cast<long long>(p.changedPixels), share, p.largestDifference);
      return p.name + ": " + line;
    }
    case KPairVerdict::kSizeDiffers:
      std::snprintf(line, sizeof line, "size differs (expected %dx%d, actual %dx%d)",
                    p.expectedWidth, p.expectedHeight, p.actualWidth, p.actualHeight);
      return p.name + ": " + line;
    case KPairVerdict::kMissingActual:
      return p.name + ": missing in ACTUAL";
    case KPairVerdict::kMissingExpected:
      return p.name + ": missing in EXPECTED";
  }
  return {};
}

// Progress on a terminal for a folder of kProgressPairs pairs or more: "k of N pairs", rewritten
// in place each time the percentage moves, so a run of any length writes at most a hundred
// updates. A redirected standard error (logs, CI) never sees carriage returns.
class KCompareProgress {
 public:
  static constexpr size_t kProgressPairs = 20;
  explicit KCompareProgress(size_t total)
      : enabled_(total >= kProgressPairs && ::isatty(STDERR_FILENO) != 0), total_(total) {}
  void Step(size_t done) {
    if (!enabled_) return;
    const size_t percent = done * 100 / total_;
    if (onScreen_ && percent == percent_) return;
    percent_ = percent;
    std::fprintf(stderr, "\rdruxtool compare: %zu of %zu pairs", done, total_);
    std::fflush(stderr);
    onScreen_ = true;
  }
  // Erases the progress line before a line of the report takes its place; the next step
  // writes it again.
  void Clear() {
    if (!onScreen_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    onScreen_ = false;
  }
  ~KCompareProgress() {
    if (onScreen_) std::fputc('\n', stderr);
  }

 private:
  bool enabled_;
  size_t total_;
  size_t percent_ = 0;
  bool onScreen_ = false;
};

// [SECTION] Command -------------------------------------------------------------------------------

struct KCompareArgs {
  std::string expected, actual, reportDir;
  int tolerance = 0;
};

// Nonzero (the exit status) when the command line is wrong.
int ParseArgs(const std::vector<std::string>& args, KCompareArgs& out) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--tolerance" || a == "--report") {
      if (i + 1 == args.size()) return UsageError(kName, a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--report") {
        if (v.empty()) return UsageError(kName, "--report needs a folder");
        out.reportDir = v;
        continue;
      }
      int n = -1;
      auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc() || ptr != v.data() + v.size() || n < 0 || n > 255)
        return UsageError(kName,
                          "--tolerance must be a whole number from 0 to 255, not '" + v + "'");
      out.tolerance = n;
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError(kName, "unknown option '" + a + "'");
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2)
    return UsageError(kName,
                      "needs two paths, EXPECTED and ACTUAL; got " + std::to_string(paths.size()));
  out.expected = paths[0];
  out.actual = paths[1];
  return 0;
}

// The pairs to compare: one for two files, the paired contents of two folders. Nonzero (the
// exit status) on an error.
int CollectPairs(const KCompareArgs& a, std::vector<KPairResult>& pairs) {
  std::error_code ec;
  const bool expectedDir = fs::is_directory(a.expected, ec);
  const bool actualDir = fs::is_directory(a.actual, ec);
  for (const std::string* path : {&a.expected, &a.actual}) {
    if (!fs::exists(*path, ec)) return Fail(kName, "'" + *path + "' does not exist");
  }
  if (expectedDir != actualDir) {
    return Fail(kName, "'" + (expectedDir ? a.expected : a.actual) + "' is a folder and '" +
                           (expectedDir ? a.actual : a.expected) +
                           "' is not: compare two files or two folders");
  }
  if (!expectedDir) {
    KPairResult p;
    p.name = fs::path(a.expected).filename().string();
    p.expected = a.expected;
    p.actual = a.actual;
    pairs.push_back(std::move(p));
    return 0;
  }
  std::map<std::string, fs::path> expected, actual;
  std::string error;
  if (!ListPngs(a.expected, expected, &error) || !ListPngs(a.actual, actual, &error))
    return Fail(kName, error);
  // A folder without frames means a run or a recording that never happened, not a difference.
  if (expected.empty()) return Fail(kName, "'" + a.expected + "' holds no PNG files");
  if (actual.empty()) return Fail(kName, "'" + a.actual + "' holds no PNG files");
  pairs = PairFolders(expected, actual);
  return 0;
}

int RunCompare(const std::vector<std::string>& args) {
  KCompareArgs a;
  if (int status = ParseArgs(args, a)) return status;
  std::vector<KPairResult> pairs;
  if (int status = CollectPairs(a, pairs)) return status;

  std::optional<KCompareProgress> progress(std::in_place, pairs.size());
  size_t differing = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    KPairResult& p = pairs[i];
    std::string error;
    if (!p.expected.empty() && !p.actual.empty() && !ComparePair(p, a.tolerance, &error))
      return Fail(kName, error);
    if (p.verdict != KPairVerdict::kSame) {
      ++differing;
      progress->Clear();
      std::printf("%s\n", Describe(p).c_str());
      std::fflush(stdout);
    }
    progress->Step(i + 1);
  }
  progress.reset();  // its last line ends before the summary
  if (differing == 0)
    std::printf("%zu of %zu frames match (tolerance %d)\n", pairs.size(), pairs.size(),
                a.tolerance);
  else
    std::printf("%zu of %zu frames differ (tolerance %d)\n", differing, pairs.size(), a.tolerance);
  std::fflush(stdout);

  if (!a.reportDir.empty()) {
    std::string error;
    if (!WriteReport({a.reportDir, a.expected, a.actual, a.tolerance, &pairs}, &error))
      return Fail(kName, error);
    std::printf("report: %s\n", (fs::path(a.reportDir) / "index.html").string().c_str());
  }
  return differing == 0 ? kExitOk : kExitDiffers;
}

const bool kRegistered = RegisterSubcommand(
    {kName, "compare frames against goldens (PNG files or folders)", Usage, RunCompare});

}  // namespace

}  // namespace drux::tool
