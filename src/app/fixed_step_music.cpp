// fixed_step_music - see fixed_step_music.h.
#include "app/fixed_step_music.h"

#include <cmath>

#include "platform/audio_device.h"
#include "script/log.h"
#include "script/music.h"

namespace drux {

int SamplesForFrame(int64_t k, double fps, int rate) {
  const double perFrame = static_cast<double>(rate) / fps;
  return static_cast<int>(std::llround(static_cast<double>(k + 1) * perFrame) -
                          std::llround(static_cast<double>(k) * perFrame));
}

KFixedStepMusic::KFixedStepMusic(double fps, bool audible) : fps_(fps) {
  UseManualAudio();
  if (!audible) return;
  std::string notice;
  speaker_ = KAudioQueue::Open(kAudioRate / 4, &notice);
  if (!notice.empty()) ScriptLog("music: ", notice);
}

KFixedStepMusic::~KFixedStepMusic() = default;

std::vector<float> KFixedStepMusic::PullFrame() {
  const int samples = SamplesForFrame(frames_++, fps_, kAudioRate);
  // Looked up each time: whoever replaced the output since takes over the music, and the frame
  // still gets its share, as silence.
  auto* mixer = dynamic_cast<KManualAudioDevice*>(MusicDevice());
  std::vector<float> sound = mixer != nullptr
                                 ? mixer->pull(samples)
                                 : std::vector<float>(static_cast<size_t>(samples) * 2, 0.0f);
  if (speaker_) speaker_->push(sound);
  return sound;
}

}  // namespace drux
