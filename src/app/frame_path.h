// frame_path - the file name of each frame's screenshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drux {

// The screenshot file name of a frame: the first "%d" or "%0Nd" in the pattern takes the
// frame number and "%%" is a single "%". A pattern without such a field gets the number as
// "%05d" before its extension ("shot.png" -> "shot00003.png"). The pattern is never used as a
// printf format.
std::string FramePath(const std::string& pattern, int64_t frame);

// The frames --screenshot-frames names: "0,30,90", "0-300/30" (every 30th frame from 0 to
// 300), or both mixed ("0,10-20/5,100"). Frames count from 0 as screenshot numbers do.
class KFrameList {
 public:
  // False with the reason in *error for a list that is not of that form.
  bool Parse(const std::string& text, std::string* error);
  bool Empty() const { return ranges_.empty(); }
  bool Contains(int64_t frame) const;
  int64_t Last() const;  // the last frame named; -1 when empty

 private:
  struct KRange {
    int64_t first, last, step;
  };
  std::vector<KRange> ranges_;
};

}  // namespace drux
