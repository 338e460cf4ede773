// recorder - see recorder.h.
#include "app/recorder.h"

#include <vector>

#include "gl/gl.h"
#include "platform/audio_device.h"

namespace drux {

// The encoder is opened first, so a failure returns null before any recorder exists.
std::unique_ptr<KRecorder> KRecorder::Start(const std::string& path, int width, int height,
                                            double fps, std::string* error) {
  KVideoEncoderOptions options;
  options.width = width;
  options.height = height;
  options.fps = fps;
  // Audio is always requested, so the file gets a sound track even when no music plays.
  options.audio = true;
  options.audioRate = kAudioRate;
  std::unique_ptr<KVideoEncoder> encoder = KVideoEncoder::Open(path, options, error);
  if (!encoder) return nullptr;
  std::unique_ptr<KRecorder> r(new KRecorder());
  r->encoder_ = std::move(encoder);
  r->width_ = width;
  r->height_ = height;
  return r;
}

KRecorder::~KRecorder() {
  if (encoder_) encoder_->Finish(nullptr);
}

bool KRecorder::CaptureFrame(std::span<const float> sound, std::string* error) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
  // Rows are packed without padding, so the buffer holds exactly width*height*4 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL returns rows bottom-up (lower-left origin), so the encoder is told to flip them.
  if (!encoder_->AddFrame(pixels.data(), /*bottomUp=*/true, error)) return false;
  ++frames_;
  // Interleaved stereo samples become frames: 1600 floats are 800 audio frames. A frame whose
  // audio fails is still counted.
  return encoder_->AddAudio(sound.data(), static_cast<int>(sound.size() / kAudioChannels), error);
}

bool KRecorder::Finish(std::string* error) {
  return encoder_->Finish(error);
}

}  // namespace drux
