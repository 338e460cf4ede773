// audio_device - SDL2 output with the dummy fallback, the pushed queue, the manual backend,
// SDL_AudioStream.
#include "platform/audio_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

namespace drux {

namespace {

// Starts SDL's audio subsystem; `driver` (or null for SDL's own choice, which honours
// SDL_AUDIODRIVER) picks the driver.
bool StartAudioDriver(const char* driver, std::string* why) {
  // SDL 2 takes the driver for its subsystem start only from the environment.
  std::string saved;
  const char* old = std::getenv("SDL_AUDIODRIVER");
  if (old) saved = old;
  if (driver) setenv("SDL_AUDIODRIVER", driver, 1);
  const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!started && why) *why = SDL_GetError();
  if (driver) {
    if (old)
      setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
      unsetenv("SDL_AUDIODRIVER");
  }
  return started;
}

// The one output format: SDL converts for the hardware, so every mixer sees this one.
SDL_AudioSpec OutputSpec() {
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_F32SYS;
  want.channels = kAudioChannels;
  want.samples = 1024;
  return want;
}

// [SECTION] SDL device

class KSdlAudioDevice final : public KAudioDevice {
 public:
  explicit KSdlAudioDevice(KAudioRender render) : render_(std::move(render)) {}
  ~KSdlAudioDevice() override {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Opens the default output of the current driver; false with SDL's reason.
  bool open(std::string* why) {
    SDL_AudioSpec want = OutputSpec();
    want.callback = &KSdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts, so the render function always sees the one format.
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id_ == 0) {
      if (why) *why = SDL_GetError();
      return false;
    }
    SDL_PauseAudioDevice(id_, 0);
    return true;
  }

  // Starts SDL's audio subsystem on `driver` (see StartAudioDriver), after stopping a running
  // one.
  bool initDriver(const char* driver, std::string* why) {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    id_ = 0;
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialised_ = StartAudioDriver(driver, why);
    return initialised_;
  }

  void lock() override {
    if (id_ != 0) SDL_LockAudioDevice(id_);
  }
  void unlock() override {
    if (id_ != 0) SDL_UnlockAudioDevice(id_);
  }
  std::string driver() const override {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
  }

 private:
  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<KSdlAudioDevice*>(user);
    int frames = len / static_cast<int>(sizeof(float) * kAudioChannels);
    self->render_(reinterpret_cast<float*>(stream), frames);
  }

  KAudioRender render_;
  SDL_AudioDeviceID id_ = 0;
  bool initialised_ = false;
};

}  // namespace

namespace {

// ALSA's library prints its own complaints (no card, no configuration) straight to standard
// error, eight lines on a machine without sound, whatever the program asked for. SDL loads it
// at run time; so do we, first, and give it a handler that drops them: SDL's own one-line
// reason still says why there is no output.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaLibrary() {
  static const bool done = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr) return true;  // no ALSA: nothing to silence
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
      set(&SilentAlsaError);
    // Kept loaded: the handler lives in the library that SDL opens again.
    return true;
  }();
  (void)done;
}

}  // namespace

std::unique_ptr<KAudioDevice> OpenSdlAudioDevice(KAudioRender render, std::string* notice) {
  if (notice) notice->clear();
  SilenceAlsaLibrary();
  auto device = std::make_unique<KSdlAudioDevice>(std::move(render));
  std::string why;
  if (device->initDriver(nullptr, &why) && device->open(&why)) return device;
  // No sound card (or no usable driver): play into the dummy driver, which still consumes
  // audio in real time, so positions and spectra behave as with a device.
  std::string dummyWhy;
  if (device->initDriver("dummy", &dummyWhy) && device->open(&dummyWhy)) {
    if (notice) *notice = "no audio output (" + why + "); playing on SDL's dummy driver";
    return device;
  }
  if (notice) *notice = "no audio output (" + why + "), dummy driver failed too (" + dummyWhy + ")";
  return nullptr;
}

// [SECTION] Manual backend

std::vector<float> KManualAudioDevice::pull(int frames) {
  std::vector<float> out(static_cast<size_t>(std::max(frames, 0)) * kAudioChannels, 0.0f);
  if (frames > 0) render_(out.data(), frames);
  return out;
}

// [SECTION] Pushed queue

std::unique_ptr<KAudioQueue> KAudioQueue::Open(int limit, std::string* notice) {
  if (notice) notice->clear();
  std::unique_ptr<KAudioQueue> queue(new KAudioQueue());
  queue->limit_ = limit;
  const SDL_AudioSpec want = OutputSpec();  // no callback: SDL_QueueAudio feeds it
  auto open = [&](const char* driver, std::string* why) {
    if (queue->initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    queue->initialised_ = StartAudioDriver(driver, why);
    if (!queue->initialised_) return false;
    queue->id_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (queue->id_ == 0 && why) *why = SDL_GetError();
    return queue->id_ != 0;
  };
  std::string why, dummyWhy;
  if (!open(nullptr, &why)) {
    if (!open("dummy", &dummyWhy)) {
      if (notice)
        *notice = "no audio output (" + why + "), dummy driver failed too (" + dummyWhy + ")";
      return nullptr;
    }
    if (notice) *notice = "no audio output (" + why + "); playing on SDL's dummy driver";
  }
  SDL_PauseAudioDevice(queue->id_, 0);
  return queue;
}

KAudioQueue::~KAudioQueue() {
  if (id_ != 0) SDL_CloseAudioDevice(id_);
  if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool KAudioQueue::push(std::span<const float> samples) {
  const int frames = static_cast<int>(samples.size() / kAudioChannels);
  if (queuedFrames() + frames > limit_) return false;
  return SDL_QueueAudio(id_, samples.data(), static_cast<Uint32>(samples.size_bytes())) == 0;
}

int KAudioQueue::queuedFrames() const {
  return static_cast<int>(SDL_GetQueuedAudioSize(id_) / (sizeof(float) * kAudioChannels));
}

// [SECTION] Conversion

std::unique_ptr<KAudioConverter> KAudioConverter::Create(int channels, int rate) {
  // SDL counts channels in a byte; a file claiming more is refused, not wrapped.
  if (channels < 1 || channels > 255 || rate <= 0) return nullptr;
  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(channels), rate,
                                               AUDIO_F32SYS, kAudioChannels, kAudioRate);
  if (!stream) return nullptr;
  std::unique_ptr<KAudioConverter> converter(new KAudioConverter());
  converter->stream_ = stream;
  converter->inChannels_ = channels;
  return converter;
}

KAudioConverter::~KAudioConverter() {
  if (stream_) SDL_FreeAudioStream(static_cast<SDL_AudioStream*>(stream_));
}

bool KAudioConverter::put(const float* samples, int frames) {
  int bytes = frames * inChannels_ * static_cast<int>(sizeof(float));
  return SDL_AudioStreamPut(static_cast<SDL_AudioStream*>(stream_), samples, bytes) == 0;
}

int KAudioConverter::get(float* out, int frames) {
  constexpr int kFrameBytes = kAudioChannels * static_cast<int>(sizeof(float));
  int got = SDL_AudioStreamGet(static_cast<SDL_AudioStream*>(stream_), out, frames * kFrameBytes);
  return got > 0 ? got / kFrameBytes : 0;
}

int KAudioConverter::available() const {
  return SDL_AudioStreamAvailable(static_cast<SDL_AudioStream*>(stream_)) /
         (kAudioChannels * static_cast<int>(sizeof(float)));
}

void KAudioConverter::flush() {
  SDL_AudioStreamFlush(static_cast<SDL_AudioStream*>(stream_));
}

void KAudioConverter::clear() {
  SDL_AudioStreamClear(static_cast<SDL_AudioStream*>(stream_));
}

}  // namespace drux
