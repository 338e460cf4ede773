// fixed_step_music - the music on the fixed step (--fixed-fps, --record): the mixer is pulled
// 1/fps seconds of samples after every frame instead of by the audio thread, so what the scripts
// see of the music (positions, spectrum) depends on the frame number alone, never on how fast
// the frames were made.
//
// What is pulled may be played through the sound card as well (a window that is not recording):
// heard at the right speed when frames come at the fixed rate, with gaps when they come slower,
// and in part dropped when they come faster (at most a quarter of a second waits in the queue).
// Each frame's share of samples is rounded from the running total, so a rate like 29.97 never
// drifts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace drux {

class KAudioQueue;

// Audio samples that belong to frame k at `fps`: round((k + 1) * rate / fps) - round(k * rate /
// fps).
int SamplesForFrame(int64_t k, double fps, int rate);

class KFixedStepMusic {
 public:
  // Puts the music tracks on the threadless mixer. Must be made before the project loads: the
  // loader keeps an output that already exists. `audible`: what is pulled is played too.
  KFixedStepMusic(double fps, bool audible);
  ~KFixedStepMusic();
  KFixedStepMusic(const KFixedStepMusic&) = delete;
  KFixedStepMusic& operator=(const KFixedStepMusic&) = delete;

  // The sound of the frame just shown (stereo frames, interleaved), advancing every track.
  std::vector<float> PullFrame();
  bool audible() const { return speaker_ != nullptr; }

 private:
  double fps_;
  int64_t frames_ = 0;
  std::unique_ptr<KAudioQueue> speaker_;
};

}  // namespace drux
