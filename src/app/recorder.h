// recorder - druxplay --record: the frames the player shows, and its music, into a video file.
//
// The recording runs on the fixed-step clock, so frame k of the file is player time k / fps
// whatever the machine's speed. Music is taken from the same mixer that feeds the device, but
// pulled here, 1/fps seconds of samples per frame, instead of by the device thread, so picture
// and sound stay in step; while recording nothing plays through the speakers. The file always
// has an audio track (silence while no music plays). Each frame's share of samples is rounded
// from the running total, so a rate like 29.97 never drifts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/video_encoder.h"

namespace drux {

class KRecorder {
 public:
  // Opens the file for frames of width x height. Null with one line's reason on failure.
  // Must be called before the project loads: it puts the music on the pulled mixer.
  static std::unique_ptr<KRecorder> Start(const std::string& path, int width, int height,
                                          double fps, std::string* error);
  ~KRecorder();

  // Reads the finished frame from the bound frame buffer and encodes it with its sound.
  bool CaptureFrame(std::string* error);
  // Writes the trailer; the destructor does it too if this was never called.
  bool Finish(std::string* error);

  const KVideoEncoder& encoder() const { return *encoder_; }
  int64_t frames() const { return frames_; }

 private:
  KRecorder() = default;

  std::unique_ptr<KVideoEncoder> encoder_;
  int width_ = 0, height_ = 0;
  double fps_ = 30;
  int64_t frames_ = 0;
};

// Audio samples that belong to frame k at `fps`: round((k + 1) * rate / fps) - round(k * rate /
// fps).
int SamplesForFrame(int64_t k, double fps, int rate);

}  // namespace drux
