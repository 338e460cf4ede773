// gl_fixture - see gl_fixture.h.
#include "common/gl_fixture.h"

#include <gtest/gtest.h>

#include "operators/player_wiring.h"

namespace drux {

namespace {

KGLTestEnv* gEnv = nullptr;

class GLEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(StartVideo(true, &error), KVideoStart::kOk) << error;
    gEnv = new KGLTestEnv;
    gEnv->player = std::make_unique<KPlayer>(&gEnv->host);
    WirePlayer(*gEnv->player);
    ASSERT_TRUE(
        gEnv->player->create({.title = "drux tests", .width = kGLWidth, .height = kGLHeight}));
  }
  void TearDown() override {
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

}  // namespace drux
