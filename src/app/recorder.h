// recorder - druxplay --record: the frames the player shows, and its music, into a video file.
//
// The recording runs on the fixed-step clock, so frame k of the file is player time k / fps
// whatever the machine's speed. Each frame comes with the sound the fixed-step mixer gave for it
// (fixed_step_music.h), so picture and sound stay in step; while recording nothing plays
// through the speakers. The file always has an audio track (silence while no music plays).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/video_encoder.h"

namespace drux {

class KRecorder {
 public:
  // Opens the file for frames of width x height. Null with one line's reason on failure.
  static std::unique_ptr<KRecorder> Start(const std::string& path, int width, int height,
                                          double fps, std::string* error);
  ~KRecorder();

  // Reads the finished frame from the bound frame buffer and encodes it with its sound
  // (stereo frames at kAudioRate, interleaved).
  bool CaptureFrame(std::span<const float> sound, std::string* error);
  // Writes the trailer; the destructor does it too if this was never called.
  bool Finish(std::string* error);

  const KVideoEncoder& encoder() const { return *encoder_; }
  int64_t frames() const { return frames_; }

 private:
  KRecorder() = default;

  std::unique_ptr<KVideoEncoder> encoder_;
  int width_ = 0, height_ = 0;
  int64_t frames_ = 0;
};

}  // namespace drux
