// authoring - helpers for the authoring-loop tests: a scratch folder, projects packed from JSON
// by the real druxtool, the real druxplay as a child whose standard error is read line by line
// under deadlines, and a recording decoded back through libavformat.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "bitmap/png_file.h"

namespace drux::test {

namespace fs = std::filesystem;

// A folder of its own under the temporary directory, removed with the object.
class KScratch {
 public:
  explicit KScratch(const std::string& tag);
  ~KScratch();
  fs::path operator/(const std::string& name) const { return dir_ / name; }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// Packs `json` into `out` with druxtool, writing beside it and renaming, as an editor's save
// does; scripts that do not compile are packed as they are. Empty on success, else what
// druxtool said.
std::string PackProject(const std::string& json, const fs::path& out);
// Replaces `path` by `bytes` in one rename.
void ReplaceFile(const fs::path& path, const std::string& bytes);

// druxplay (or druxtool, druxmsg) running as a child; standard error is read here, standard
// output is dropped unless `withStdout` joins it to the same stream. The destructor kills a
// child that is still running.
class KChild {
 public:
  KChild(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
         bool withStdout = false);
  ~KChild();
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next line of standard error that satisfies `match`, or none at the deadline or the
  // end of the output. Every line read is kept in log().
  std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& match,
                                         std::chrono::milliseconds patience);
  void Signal(int signal);
  // The exit status (128 + signal when killed), or none when still running at the deadline.
  std::optional<int> Wait(std::chrono::milliseconds patience);
  const std::string& log() const { return log_; }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  bool exited_ = false;
  std::string buffered_, log_;
};

// Waits (bounded) until `path` exists.
bool WaitForFile(const fs::path& path, std::chrono::milliseconds patience);

struct KDecodedVideo {
  std::string container, videoCodec, audioCodec;
  int width = 0, height = 0;
  double fps = 0;
  std::vector<KImage> frames;  // RGBA, top row first
  int audioRate = 0;
  std::vector<float> audio;  // left channel, as decoded
  std::string error;         // set when the file could not be read through
};

KDecodedVideo DecodeVideo(const fs::path& path);

// Peak signal-to-noise ratio over R, G and B of two equal-sized images, in dB (99 when equal).
double Psnr(const KImage& a, const KImage& b);

}  // namespace drux::test
