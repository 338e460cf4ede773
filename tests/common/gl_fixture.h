// gl_fixture - the one GL fixture of the tests: an offscreen window with its GL context and an
// empty player for the whole test program (SDL's offscreen driver on Mesa), current on the test
// thread, and GLTest, the base of every GL test suite.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/player.h"
#include "platform/sdl_window.h"

namespace drux {

inline constexpr int kGLWidth = 320;
inline constexpr int kGLHeight = 240;

struct KGLTestEnv {
  KSdlWindow host;
  std::unique_ptr<KPlayer> player;
};

KGLTestEnv& GLEnv();

// Each test starts from the same GL state, whatever the one before it left: the entry points
// loaded, the whole window as viewport, identity projection and modelview, the neutral state of
// a draw without a material, and no pending error. A test ends with no GL error of its own.
// Suites derive from it and add their own set-up after GLTest::SetUp.
class GLTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace drux
