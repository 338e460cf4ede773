// frame_path - the file name of each frame's screenshot.
#pragma once

#include <cstdint>
#include <string>

namespace drux {

// The screenshot file name of a frame: the first "%d" or "%0Nd" in the pattern takes the
// frame number and "%%" is a single "%". A pattern without such a field gets the number as
// "%05d" before its extension ("shot.png" -> "shot00003.png"). The pattern is never used as a
// printf format.
std::string FramePath(const std::string& pattern, int64_t frame);

}  // namespace drux
