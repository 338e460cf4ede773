// profile - per-class execution counts and times (druxplay --profile), fed by the engine's
// execute observer and printed at exit, most expensive class first; then the frame times (from
// one present to the next) against the frame budget.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace drux {

struct KClassProfile {
  int64_t executions = 0;
  double seconds = 0;
};

class KProfile {
 public:
  // Installs the engine's execute observer (replacing any other).
  void Install();
  void Uninstall();
  void Record(const std::string& className, double seconds);
  // Called as each frame is presented.
  void FramePresented();
  const std::map<std::string, KClassProfile>& classes() const { return classes_; }
  void Print(std::FILE* out, int64_t frames, double wallSeconds) const;

 private:
  std::map<std::string, KClassProfile> classes_;
  std::vector<double> frameMs_;
  std::chrono::steady_clock::time_point lastPresent_;
  bool presented_ = false;
};

}  // namespace drux
