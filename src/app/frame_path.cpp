// frame_path - see frame_path.h.
#include "app/frame_path.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace drux {

// Walks the pattern once and copies it to out, but fills the first "%d" or "%0Nd" with the frame
// number. For example, "f%04d.png" with frame 7 gives "f0007.png" and "%3d" gives "  7".
std::string FramePath(const std::string& pattern, int64_t frame) {
  std::string out;
  bool substituted = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // A '%' that ends the pattern has nothing to pair with, so it is copied as it is.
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
    // A '0' right after '%' asks for zero padding. Up to two more digits give the width, so "%05d"
    // has zero set and width 5, and "%0d" has zero set and width 0.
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
    // Only the first field is filled. A later "%d", or a '%' followed by anything but 'd', falls
    // through and is copied as text: "a%d%d" with frame 3 gives "a3%d".
    if (!substituted && j < pattern.size() && pattern[j] == 'd') {
      std::string number = std::to_string(frame);
      bool negative = frame < 0;
      std::string magnitude = negative ? number.substr(1) : number;
      // The pad is measured against the text with its sign, so "%04d" with -7 gives "-007": four
      // characters, the same as printf.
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
      // This leaves i on the 'd', and the loop's ++i steps past it.
      i = j;
      continue;
    }
    out += c;
  }
  if (substituted) return out;
  // Without a number field every frame would overwrite the one file: the number goes before
  // the extension (of the last path component only), as "%05d" would put it.
  char number[32];
  // "%05lld" turns 3 into "00003" and -3 into "-0003".
  std::snprintf(number, sizeof number, "%05lld", static_cast<long long>(frame));
  const size_t slash = out.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // The last '.' is searched over the whole path. It counts as an extension only if it lies after
  // the last '/', so "out.d/shot" gives "out.d/shot00003".
  const size_t dot = out.find_last_of('.');
  // A leading dot starts a hidden name, not an extension.
  const bool hasExtension = dot != std::string::npos && dot > nameStart;
  return hasExtension ? out.substr(0, dot) + number + out.substr(dot) : out + number;
}

namespace {

// The whole text must be one non-negative integer. Empty text, a '+' or trailing characters fail,
// and so does a value too large for int64_t, through the error code of from_chars.
bool ParseFrame(std::string_view text, int64_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end && value >= 0;
}

}  // namespace

// The text is split at commas, and every item must parse. An empty item, as in "1,,2" or "1,",
// fails. So does a '/' without a '-' (for example "5/2"), because neither branch runs. In
// "0-300/30", `to` is "300" and the step is 30.
bool KFrameList::Parse(const std::string& text, std::string* error) {
  ranges_.clear();
  std::string_view rest = text;
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    // The step defaults to 1, so "N" and "FIRST-LAST" name every frame in their range.
    KRange range{0, 0, 1};
    const size_t dash = item.find('-');
    const size_t slash = item.find('/');
    bool ok = false;
    if (dash == std::string_view::npos && slash == std::string_view::npos) {
      ok = ParseFrame(item, range.first);
      range.last = range.first;
    } else if (dash != std::string_view::npos) {
      const std::string_view to = item.substr(
          dash + 1, slash == std::string_view::npos ? std::string_view::npos : slash - dash - 1);
      ok = ParseFrame(item.substr(0, dash), range.first) && ParseFrame(to, range.last) &&
           range.first <= range.last &&
           (slash == std::string_view::npos ||
            (ParseFrame(item.substr(slash + 1), range.step) && range.step > 0));
    }
    if (!ok) {
      if (error)
        *error =
            "--screenshot-frames must list frames as N, FIRST-LAST or FIRST-LAST/STEP "
            "separated by commas (0,30,90 or 0-300/30), not '" +
            text + "'";
      // A failed parse keeps no ranges from the items before it, so Empty() is true afterwards.
      ranges_.clear();
      return false;
    }
    ranges_.push_back(range);
    if (comma == std::string_view::npos) return true;
    rest.remove_prefix(comma + 1);
  }
}

bool KFrameList::Contains(int64_t frame) const {
  return std::any_of(ranges_.begin(), ranges_.end(), [frame](const KRange& r) {
    // A frame belongs to a range when it lies inside it and its offset from the first frame is a
    // multiple of the step. With 0-300/30, frame 90 is named and frame 95 is not.
    return frame >= r.first && frame <= r.last && (frame - r.first) % r.step == 0;
  });
}

int64_t KFrameList::Last() const {
  int64_t last = -1;
  // The last frame a range really names is its last value rounded down onto the step: 0-100/30
  // gives 100 - 10 = 90. The start of -1 is what an empty list returns.
  for (const KRange& r : ranges_) last = std::max(last, r.last - (r.last - r.first) % r.step);
  return last;
}

}  // namespace drux
