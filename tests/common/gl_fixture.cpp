// gl_fixture - see gl_fixture.h.
#include "common/gl_fixture.h"

#include "gl/extensions.h"
#include "gl/gl.h"
#include "operators/player_wiring.h"
#include "render/core/material.h"

namespace drux {

namespace {

// Set by the environment's SetUp and null again after TearDown. GLEnv() dereferences it without a
// check, so it is valid only while tests run.
KGLTestEnv* gEnv = nullptr;

class GLEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    // Video must start before the window and player are created; on failure the returned error
    // text is printed.
    ASSERT_EQ(StartVideo(true, &error), KVideoStart::kOk) << error;
    gEnv = new KGLTestEnv;
    gEnv->player = std::make_unique<KPlayer>(&gEnv->host);
    WirePlayer(*gEnv->player);
    ASSERT_TRUE(
        gEnv->player->create({.title = "drux tests", .width = kGLWidth, .height = kGLHeight}));
  }
  void TearDown() override {
    // Deleted before StopVideo, so the player and its window are gone before video shuts down.
    delete gEnv;
    gEnv = nullptr;
    StopVideo();
  }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new GLEnvironment);

}  // namespace

KGLTestEnv& GLEnv() {
  return *gEnv;
}

void GLTest::SetUp() {
  ASSERT_NE(gEnv, nullptr);
  ASSERT_NE(gEnv->player, nullptr);
  InitGLExtensions();
  glViewport(0, 0, kGLWidth, kGLHeight);
  KMaterial().Unapply();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // glGetError reports and clears one flag per call, so it loops until none is left. Errors from
  // earlier tests are not charged to this one.
  while (glGetError() != GL_NO_ERROR) {
  }
}

void GLTest::TearDown() {
  // Any GL error raised during the test body fails that test.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace drux
