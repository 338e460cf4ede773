// audio_device - the audio output the music tracks play through, and per-track conversion.
//
// The device pulls interleaved stereo float frames at 44100 Hz from one render function. Two
// backends: the SDL2 device, whose render function runs on SDL's audio thread (callers take
// lock() around anything the render function reads), and a manual backend with no thread, which
// renders only when told to (tests drive it frame by frame). KAudioConverter turns a track's
// own rate and channel count into the device format (SDL_AudioStream underneath). KAudioQueue is
// an output with no render function at all: the caller pushes what it has mixed (the fixed-step
// player, which pulls its mixer frame by frame). Only audio_device.cpp includes SDL's header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace drux {

inline constexpr int kAudioRate = 44100;
inline constexpr int kAudioChannels = 2;

// Fills `out` (frames × kAudioChannels floats); called with the device lock held.
using KAudioRender = std::function<void(float* out, int frames)>;

class KAudioDevice {
 public:
  virtual ~KAudioDevice() = default;
  virtual void lock() = 0;
  virtual void unlock() = 0;
  // The driver in use ("manual" for the threadless backend).
  virtual std::string driver() const = 0;
};

// Scoped lock for code that touches state the render function reads.
class KAudioLock {
 public:
  explicit KAudioLock(KAudioDevice* device) : device_(device) {
    if (device_) device_->lock();
  }
  ~KAudioLock() {
    if (device_) device_->unlock();
  }
  KAudioLock(const KAudioLock&) = delete;
  KAudioLock& operator=(const KAudioLock&) = delete;

 private:
  KAudioDevice* device_;
};

// Opens the default output through SDL and starts it. Where no output can be opened it falls
// back to SDL's "dummy" driver, which consumes audio in real time without a sound card, and
// `notice` says so (empty otherwise). Null only if even that fails (`notice` holds why).
std::unique_ptr<KAudioDevice> OpenSdlAudioDevice(KAudioRender render, std::string* notice);

// The threadless backend.
class KManualAudioDevice final : public KAudioDevice {
 public:
  explicit KManualAudioDevice(KAudioRender render) : render_(std::move(render)) {}
  void lock() override {}
  void unlock() override {}
  std::string driver() const override { return "manual"; }
  // Renders `frames` frames and returns them (frames × kAudioChannels floats).
  std::vector<float> pull(int frames);

 private:
  KAudioRender render_;
};

// An SDL output fed by pushing, for a mixer pulled by its caller. Sound pushed faster than the
// device plays it waits, up to `limit` frames; what would wait longer is dropped, so a caller
// that runs ahead of real time never piles up memory or latency.
class KAudioQueue {
 public:
  // Opens the default output (SDL's dummy driver where there is none; `notice` says so). Null
  // with the reason in `notice` when nothing opens.
  static std::unique_ptr<KAudioQueue> Open(int limit, std::string* notice);
  ~KAudioQueue();
  KAudioQueue(const KAudioQueue&) = delete;
  KAudioQueue& operator=(const KAudioQueue&) = delete;

  // Queues interleaved stereo frames; false when they were dropped.
  bool push(std::span<const float> samples);
  int queuedFrames() const;

 private:
  KAudioQueue() = default;
  uint32_t id_ = 0;  // SDL_AudioDeviceID
  bool initialised_ = false;
  int limit_ = 0;
};

// One track's conversion to the device format. Frames go in at the source format and come out
// as stereo float at kAudioRate.
class KAudioConverter {
 public:
  // Null for a format SDL cannot convert.
  static std::unique_ptr<KAudioConverter> Create(int channels, int rate);
  ~KAudioConverter();
  KAudioConverter(const KAudioConverter&) = delete;
  KAudioConverter& operator=(const KAudioConverter&) = delete;

  bool put(const float* samples, int frames);
  // Up to `frames` converted frames into `out`; returns the count.
  int get(float* out, int frames);
  int available() const;  // converted frames ready
  void flush();           // the source has ended: let the held-back tail out
  void clear();

 private:
  KAudioConverter() = default;
  void* stream_ = nullptr;  // SDL_AudioStream
  int inChannels_ = 0;
};

}  // namespace drux
