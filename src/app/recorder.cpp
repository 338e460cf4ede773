// recorder - see recorder.h.
#include "app/recorder.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "platform/audio_device.h"
#include "script/music.h"

namespace drux {

int SamplesForFrame(int64_t k, double fps, int rate) {
  const double perFrame = static_cast<double>(rate) / fps;
  return static_cast<int>(std::llround(static_cast<double>(k + 1) * perFrame) -
                          std::llround(static_cast<double>(k) * perFrame));
}

std::unique_ptr<KRecorder> KRecorder::Start(const std::string& path, int width, int height,
                                            double fps, std::string* error) {
  KVideoEncoderOptions options;
  options.width = width;
  options.height = height;
  options.fps = fps;
  options.audio = true;
  options.audioRate = kAudioRate;
  std::unique_ptr<KVideoEncoder> encoder = KVideoEncoder::Open(path, options, error);
  if (!encoder) return nullptr;
  std::unique_ptr<KRecorder> r(new KRecorder());
  r->encoder_ = std::move(encoder);
  r->width_ = width;
  r->height_ = height;
  r->fps_ = fps;
  // The loader's InitMusic keeps a device that already exists, so the tracks play into this
  // threadless one and only CaptureFrame advances them.
  UseManualAudio();
  return r;
}

KRecorder::~KRecorder() {
  if (encoder_) encoder_->Finish(nullptr);
}

bool KRecorder::CaptureFrame(std::string* error) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (!encoder_->AddFrame(pixels.data(), /*bottomUp=*/true, error)) return false;

  auto* device = dynamic_cast<KManualAudioDevice*>(MusicDevice());
  const int samples = SamplesForFrame(frames_, fps_, kAudioRate);
  std::vector<float> sound = device != nullptr
                                 ? device->pull(samples)
                                 : std::vector<float>(static_cast<size_t>(samples) * 2, 0.0f);
  ++frames_;
  return encoder_->AddAudio(sound.data(), samples, error);
}

bool KRecorder::Finish(std::string* error) {
  return encoder_->Finish(error);
}

}  // namespace drux
