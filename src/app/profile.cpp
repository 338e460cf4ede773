// profile - see profile.h.
#include "app/profile.h"

#include <algorithm>
#include <vector>

#include "engine/hooks.h"
#include "engine/operator.h"

namespace drux {

void KProfile::Install() {
  EngineHooks().executeObserver = [this](const KOperator& op, double seconds) {
    const KOperatorClass* cls = op.Class();
    Record(cls != nullptr ? cls->name : std::string("?"), seconds);
  };
}

void KProfile::Uninstall() {
  EngineHooks().executeObserver = nullptr;
}

void KProfile::Record(const std::string& className, double seconds) {
  KClassProfile& entry = classes_[className];
  ++entry.executions;
  entry.seconds += seconds;
}

void KProfile::FramePresented() {
  const auto now = std::chrono::steady_clock::now();
  if (presented_)
    frameMs_.push_back(std::chrono::duration<double, std::milli>(now - lastPresent_).count());
  lastPresent_ = now;
  presented_ = true;
}

void KProfile::Print(std::FILE* out, int64_t frames, double wallSeconds) const {
  std::vector<std::pair<std::string, KClassProfile>> rows(classes_.begin(), classes_.end());
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.second.seconds > b.second.seconds;
  });
  std::fprintf(out, "druxplay profile: %lld frames in %.3f s\n", static_cast<long long>(frames),
               wallSeconds);
  std::fprintf(out, "%-32s %12s %12s %12s\n", "class", "executions", "total ms", "us/exec");
  for (const auto& [name, p] : rows) {
    double perExec = p.executions > 0 ? p.seconds * 1e6 / static_cast<double>(p.executions) : 0;
    std::fprintf(out, "%-32s %12lld %12.3f %12.2f\n", name.c_str(),
                 static_cast<long long>(p.executions), p.seconds * 1e3, perExec);
  }
  if (frameMs_.empty()) return;
  std::vector<double> ms = frameMs_;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1) + 0.5)];
  };
  std::fprintf(out,
               "druxplay profile: frame time over %zu frames: median %.2f ms, 95th percentile "
               "%.2f ms, longest %.2f ms\n",
               ms.size(), at(0.5), at(0.95), ms.back());
}

}  // namespace drux
