// frame_path - see frame_path.h.
#include "app/frame_path.h"

#include <cstdio>

namespace drux {

std::string FramePath(const std::string& pattern, int64_t frame) {
  std::string out;
  bool substituted = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c != '%' || i + 1 >= pattern.size()) {
      out += c;
      continue;
    }
    if (pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %d or %0Nd (N up to two digits).
    size_t j = i + 1;
    int width = 0;
    bool zero = false;
    if (j < pattern.size() && pattern[j] == '0') {
      zero = true;
      ++j;
    }
    size_t digits = 0;
    while (j < pattern.size() && digits < 2 && pattern[j] >= '0' && pattern[j] <= '9') {
      width = width * 10 + (pattern[j] - '0');
      ++j;
      ++digits;
    }
    if (!substituted && j < pattern.size() && pattern[j] == 'd') {
      std::string number = std::to_string(frame);
      bool negative = frame < 0;
      std::string magnitude = negative ? number.substr(1) : number;
      size_t pad = static_cast<size_t>(width) > number.size()
                       ? static_cast<size_t>(width) - number.size()
                       : 0;
      if (zero) {
        number = (negative ? "-" : "") + std::string(pad, '0') + magnitude;
      } else {
        number = std::string(pad, ' ') + number;
      }
      out += number;
      substituted = true;
      i = j;
      continue;
    }
    out += c;
  }
  if (substituted) return out;
  // Without a number field every frame would overwrite the one file: the number goes before
  // the extension (of the last path component only), as "%05d" would put it.
  char number[32];
  std::snprintf(number, sizeof number, "%05lld", static_cast<long long>(frame));
  const size_t slash = out.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = out.find_last_of('.');
  // A leading dot starts a hidden name, not an extension.
  const bool hasExtension = dot != std::string::npos && dot > nameStart;
  return hasExtension ? out.substr(0, dot) + number + out.substr(dot) : out + number;
}

}  // namespace drux
