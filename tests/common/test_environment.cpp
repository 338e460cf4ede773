// test_environment - linked into every test program: SDL's offscreen video and dummy audio
// drivers, set before anything runs.
//
// Set here rather than as a CTest property: a property list carries only one variable through
// gtest discovery, and the programs must behave the same when started by hand. Child processes
// (the players the end-to-end tests start) inherit both.
#include <cstdlib>

namespace {

const bool kSdlDriversSet = [] {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return true;
}();

}  // namespace
