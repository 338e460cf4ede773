// profile - per-class execution counts and times (druxplay --profile), fed by the engine's
// execute observer and printed at exit, most expensive class first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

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
  const std::map<std::string, KClassProfile>& classes() const { return classes_; }
  void Print(std::FILE* out, int64_t frames, double wallSeconds) const;

 private:
  std::map<std::string, KClassProfile> classes_;
};

}  // namespace drux
