// druxplay - the entry routine: discovery, command line, window, loading display, main loop.
//
// Exit status: 0 after a close or quit (and after --frames N frames), 27 after Escape, 1 with
// a one-line reason on standard error for a rejected command line, a project that cannot be
// opened or does not load, no display (without --offscreen), or no window / GL context. A
// declined fullscreen fallback ends with 0, as the classic player did.
#pragma once

#include <string>
#include <vector>

namespace drux {

int RunDruxplay(const std::vector<std::string>& args);

}  // namespace drux
