// device_test - the SDL output on SDL's dummy driver (the tests' environment has no sound
// card): the audio thread consumes the tracks, so positions advance, and a driver that cannot
// start falls back to the dummy one and says so once.
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "music/music_fixture.h"

namespace drux {
namespace {

class DeviceTest : public MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    ShutdownMusic();  // the SDL device replaces the manual backend
    device = nullptr;
  }

  // Blocks until track 0 has moved past `bytes`; false if the audio thread stalls. Waits on
  // the render counter, which the audio thread bumps after every callback; a watchdog bumps
  // it once at a generous deadline so a dead thread fails the test instead of hanging it.
  bool WaitForPosition(int bytes) {
    std::atomic<bool> expired{false};
    std::mutex m;
    std::condition_variable_any cv;
    std::jthread watchdog([&](std::stop_token stop) {
      std::unique_lock lock(m);
      if (!cv.wait_for(lock, stop, std::chrono::seconds(30), [] { return false; })) {
        if (stop.stop_requested()) return;
        expired = true;
        MusicFramesRendered().fetch_add(1);
        MusicFramesRendered().notify_all();
      }
    });
    while (MusicTrack(0).positionBytes() <= bytes && !expired) {
      uint64_t seen = MusicFramesRendered().load();
      if (MusicTrack(0).positionBytes() > bytes) break;
      MusicFramesRendered().wait(seen);
    }
    watchdog.request_stop();
    return !expired;
  }

  void PlayOnTrackZero() {
    std::string path = WriteSine("d.wav", KSoundFileType::kWav, 5.0, 440.0);
    ASSERT_EQ(RunScript("music[1].cmd=1 music[1].trackname='" + path + "'"), 0);
    updateMusic();
    ASSERT_TRUE(MusicTrack(0).isPlaying());
  }
};

TEST_F(DeviceTest, DummyDriverAdvancesPositions) {
  InitMusic();
  ASSERT_NE(MusicDevice(), nullptr);
  EXPECT_EQ(MusicDevice()->driver(), "dummy");
  PlayOnTrackZero();
  ASSERT_TRUE(WaitForPosition(44100 * 4 / 10)) << "no audio rendered";
  updateMusic();
  EXPECT_GT(Field(1, "pos_int"), 44100 * 4 / 10);
  EXPECT_GT(Field(1, "time_current"), 0.0);
}

TEST_F(DeviceTest, UnusableDriverFallsBackToDummyAndSaysSoOnce) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  std::string saved = old ? old : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  InitMusic();
  InitMusic();  // the device is kept: no second notice
  if (old)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(MusicDevice(), nullptr);
  EXPECT_EQ(MusicDevice()->driver(), "dummy");
  EXPECT_EQ(LogCount("music: no audio output"), 1);
  PlayOnTrackZero();
  EXPECT_TRUE(WaitForPosition(4096));
}

// The pushed queue of the fixed-step player: it takes sound up to its limit and drops what would
// wait longer, whole, instead of growing; with no usable driver it plays on the dummy one.
TEST_F(DeviceTest, PushedQueueHoldsAtMostItsLimit) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  std::string saved = old ? old : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::string notice;
  std::unique_ptr<KAudioQueue> queue = KAudioQueue::Open(4410, &notice);
  if (old)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(queue, nullptr) << notice;
  EXPECT_NE(notice.find("playing on SDL's dummy driver"), std::string::npos) << notice;

  const std::vector<float> tenth(4410 * kAudioChannels, 0.25f);
  EXPECT_TRUE(queue->push(std::span(tenth).first(4000 * kAudioChannels)));
  const int queued = queue->queuedFrames();
  EXPECT_LE(queued, 4000);
  const std::vector<float> tooMuch(4411 * kAudioChannels, 0.25f);
  EXPECT_FALSE(queue->push(tooMuch));
  EXPECT_LE(queue->queuedFrames(), queued);  // nothing of it was queued
}

}  // namespace
}  // namespace drux
