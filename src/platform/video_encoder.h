// video_encoder - frames (and an optional stereo audio track) encoded into a video file, with
// FFmpeg's libavcodec and libavformat behind this seam.
//
// The container comes from the file name's extension (".mp4", ".mkv", ".avi", ...). Video is
// H.264 when this FFmpeg has an encoder for it that opens, MPEG-4 part 2 otherwise; both at a
// quality high enough that a recording compares closely with the frames it was made from.
// Audio is AAC where the container takes it, else MP2. Frames come in as 8-bit RGBA; an odd
// width or height loses its last column or row (4:2:0 video needs even sides). Audio comes in
// as interleaved stereo float at the rate given when opening.
//
// Everything that can fail at the start (container, file, encoders, header) fails in Open, so a
// recording either starts whole or not at all. Finish writes the trailer; the destructor
// finishes a recording that was not finished, so the file is playable however its owner ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace drux {

struct KVideoEncoderOptions {
  int width = 0;  // of the frames that AddFrame will be given
  int height = 0;
  double fps = 30;
  bool audio = false;
  int audioRate = 44100;
  bool allowH264 = true;  // false: MPEG-4 part 2 even where H.264 is there (tests, benchmarks)
};

class KVideoEncoder {
 public:
  // Null on failure, with a reason that reads after "cannot record to 'PATH': ".
  static std::unique_ptr<KVideoEncoder> Open(const std::string& path,
                                             const KVideoEncoderOptions& options,
                                             std::string* error);
  ~KVideoEncoder();
  KVideoEncoder(const KVideoEncoder&) = delete;
  KVideoEncoder& operator=(const KVideoEncoder&) = delete;

  // One frame of options.width x options.height RGBA pixels; `bottomUp` for GL's row order.
  bool AddFrame(const uint8_t* rgba, bool bottomUp, std::string* error);
  // `frames` stereo frames (2 floats each). Ignored when the recording has no audio.
  bool AddAudio(const float* interleaved, int frames, std::string* error);
  // Drains the encoders and writes the trailer. Further calls do nothing.
  bool Finish(std::string* error);

  const char* videoCodec() const;  // the encoder's name, e.g. "libx264" or "mpeg4"
  const char* audioCodec() const;  // empty without audio
  int encodedWidth() const;
  int encodedHeight() const;
  int64_t framesWritten() const;

 private:
  struct KState;
  explicit KVideoEncoder(std::unique_ptr<KState> state);
  std::unique_ptr<KState> s_;
};

}  // namespace drux
