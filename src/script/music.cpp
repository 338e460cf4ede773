// music - KMusicTrack, the mixer's render function, the output device and updateMusic.
//
// Index: [SECTION] Track  [SECTION] Output and mixing  [SECTION] updateMusic
#include "script/music.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <span>
#include <string>

#include "script/log.h"
#include "script/script_host.h"

namespace drux {

namespace {

constexpr int kDecodeFrames = 1024;   // file frames decoded per refill
constexpr int kConvertFrames = 1024;  // device frames converted per step

int ClampToInt(int64_t v) {
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

struct KMusicState {
  std::array<KMusicTrack, kMusicTracks> tracks;
  std::atomic<uint64_t> rendered{0};
  std::unique_ptr<KAudioDevice> device;
  // The audio thread must stop before the tracks it reads go away.
  ~KMusicState() { device.reset(); }
};

KMusicState& State() {
  static KMusicState state;
  return state;
}

}  // namespace

// [SECTION] Track

KMusicTrack::KMusicTrack() = default;
KMusicTrack::~KMusicTrack() = default;

void KMusicTrack::reset() {
  KAudioLock lock(MusicDevice());
  unload();
  volume_ = 0;
  loadFailure_.clear();
}

void KMusicTrack::unload() {
  decoder_.reset();
  converter_.reset();
  info_ = {};
  playing_ = active_ = ended_ = false;
  baseFrame_ = framesPlayed_ = 0;
  durationSeconds_ = 0;
  history_ = {};
  historyPos_ = 0;
}

void KMusicTrack::load(const std::string& name) {
  {
    KAudioLock lock(MusicDevice());
    unload();
  }
  // Names written on Windows use "\" between folders.
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string error;
  std::optional<std::vector<uint8_t>> bytes = ReadRegularFile(path, kMusicFileLimit, &error);
  if (!bytes) {
    loadFailure_ = "cannot read '" + path + "': " + error;
    ScriptLog("music: ", loadFailure_);
    return;
  }
  std::unique_ptr<KSoundDecoder> decoder = KSoundDecoder::Open(std::move(*bytes), &error);
  if (!decoder) {
    loadFailure_ = "cannot decode '" + path + "': " + error;
    ScriptLog("music: ", loadFailure_);
    return;
  }
  const KSoundInfo& info = decoder->info();
  std::unique_ptr<KAudioConverter> converter = KAudioConverter::Create(info.channels, info.rate);
  if (!converter) {
    loadFailure_ = "cannot convert '" + path + "' to the output format";
    ScriptLog("music: ", loadFailure_);
    return;
  }
  loadFailure_.clear();
  std::vector<float> decodeBuffer(static_cast<size_t>(kDecodeFrames) * info.channels);
  std::vector<float> convertBuffer(static_cast<size_t>(kConvertFrames) * kAudioChannels);

  KAudioLock lock(MusicDevice());
  info_ = info;
  decoder_ = std::move(decoder);
  converter_ = std::move(converter);
  decodeBuffer_ = std::move(decodeBuffer);
  convertBuffer_ = std::move(convertBuffer);
  durationSeconds_ = static_cast<int>(info_.frames / info_.rate);
  playing_ = false;
  eq_ = KEqualiser(kAudioRate);
  for (int band = 0; band < kEqBands; ++band) eq_.setGain(band, 0.0f);
}

void KMusicTrack::play() {
  KAudioLock lock(MusicDevice());
  if (playing_ || !decoder_) return;
  decoder_->seek(0);
  converter_->clear();
  eq_.reset();
  ended_ = false;
  baseFrame_ = framesPlayed_ = 0;
  active_ = playing_ = true;
}

void KMusicTrack::stop() {
  KAudioLock lock(MusicDevice());
  // The position stays where it stopped.
  baseFrame_ = positionFrames();
  framesPlayed_ = 0;
  active_ = playing_ = false;
}

bool KMusicTrack::isPlaying() {
  KAudioLock lock(MusicDevice());
  if (!active_) playing_ = false;
  return playing_;
}

void KMusicTrack::setVolume(float v) {
  KAudioLock lock(MusicDevice());
  volume_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

void KMusicTrack::seekBy(double seconds) {
  KAudioLock lock(MusicDevice());
  if (!decoder_ || !std::isfinite(seconds)) return;
  double delta = seconds * info_.rate;
  int64_t target = positionFrames();
  // Clamped: a seek before the start or past the end lands on it instead of failing.
  if (delta <= -static_cast<double>(target))
    target = 0;
  else if (delta >= static_cast<double>(info_.frames - target))
    target = info_.frames;
  else
    target += static_cast<int64_t>(delta);
  if (!decoder_->seek(target)) return;
  converter_->clear();
  ended_ = false;
  baseFrame_ = target;
  framesPlayed_ = 0;
}

void KMusicTrack::setBandGain(int band, float gainDb) {
  KAudioLock lock(MusicDevice());
  eq_.setGain(band, gainDb);
}

int64_t KMusicTrack::positionFrames() const {
  if (!decoder_) return 0;
  // Device frames back to file frames; exact when the rates agree.
  int64_t played = framesPlayed_ * info_.rate / kAudioRate;
  return std::min(baseFrame_ + played, info_.frames);
}

float KMusicTrack::timeCurrent() const {
  KAudioLock lock(MusicDevice());
  return decoder_ ? static_cast<float>(static_cast<double>(positionFrames()) / info_.rate) : 0.0f;
}

int KMusicTrack::positionBytes() const {
  KAudioLock lock(MusicDevice());
  return ClampToInt(positionFrames() * info_.channels * 2);
}

int KMusicTrack::lengthBytes() const {
  KAudioLock lock(MusicDevice());
  return ClampToInt(info_.frames * info_.channels * 2);
}

int KMusicTrack::positionSeconds() const {
  KAudioLock lock(MusicDevice());
  return decoder_ ? ClampToInt(positionFrames() / info_.rate) : 0;
}

int KMusicTrack::durationSecondsNow() const {
  KAudioLock lock(MusicDevice());
  return decoder_ ? ClampToInt(info_.frames / info_.rate) : 0;
}

void KMusicTrack::spectrum16(std::span<float, kSpectrumBands> out) const {
  std::array<float, kSpectrumSize> samples{};
  {
    KAudioLock lock(MusicDevice());
    if (!decoder_) {
      std::fill(out.begin(), out.end(), 0.0f);
      return;
    }
    for (int i = 0; i < kSpectrumSize; ++i)
      samples[i] = history_[(historyPos_ + i) % kSpectrumSize];
  }
  std::array<float, kSpectrumBins> bins;
  Spectrum256(samples, bins);
  SpectrumBands(bins, out);
}

void KMusicTrack::render(float* mix, int frames) {
  if (!active_) return;
  int done = 0;
  while (done < frames) {
    int got = converter_->get(convertBuffer_.data(), std::min(frames - done, kConvertFrames));
    if (got == 0) {
      if (ended_) {
        // The whole file has been heard.
        active_ = false;
        baseFrame_ = info_.frames;
        framesPlayed_ = 0;
        return;
      }
      int64_t n = decoder_->read(decodeBuffer_.data(), kDecodeFrames);
      if (n > 0) {
        converter_->put(decodeBuffer_.data(), static_cast<int>(n));
      } else {
        converter_->flush();
        ended_ = true;
      }
      continue;
    }
    float* block = convertBuffer_.data();
    eq_.process(block, got);
    // The spectrum sees the equalised signal before the volume, as the stream itself is.
    for (int i = 0; i < got; ++i) {
      history_[historyPos_] = 0.5f * (block[2 * i] + block[2 * i + 1]);
      historyPos_ = (historyPos_ + 1) % kSpectrumSize;
    }
    float* out = mix + static_cast<size_t>(done) * kAudioChannels;
    for (int i = 0; i < got * kAudioChannels; ++i) out[i] += volume_ * block[i];
    done += got;
    framesPlayed_ += got;
  }
}

// [SECTION] Output and mixing

void RenderMusic(float* out, int frames) {
  KMusicState& s = State();
  std::fill(out, out + static_cast<size_t>(frames) * kAudioChannels, 0.0f);
  for (KMusicTrack& track : s.tracks) track.render(out, frames);
  // Four loud tracks can sum past full scale; clip rather than wrap in the device.
  for (size_t i = 0; i < static_cast<size_t>(frames) * kAudioChannels; ++i)
    out[i] = std::clamp(out[i], -1.0f, 1.0f);
  s.rendered.fetch_add(static_cast<uint64_t>(frames));
  s.rendered.notify_all();
}

void InitMusic() {
  KMusicState& s = State();
  if (s.device) return;
  std::string notice;
  s.device = OpenSdlAudioDevice(&RenderMusic, &notice);
  // Said once: the device is kept for the rest of the process.
  if (!notice.empty()) ScriptLog("music: ", notice);
}

KManualAudioDevice& UseManualAudio() {
  ShutdownMusic();
  auto device = std::make_unique<KManualAudioDevice>(&RenderMusic);
  KManualAudioDevice& ref = *device;
  State().device = std::move(device);
  return ref;
}

void ShutdownMusic() {
  KMusicState& s = State();
  // Stop the audio thread first; then nothing else reads the tracks.
  s.device.reset();
  for (KMusicTrack& track : s.tracks) track.reset();
}

KAudioDevice* MusicDevice() {
  return State().device.get();
}

KMusicTrack& MusicTrack(int n) {
  return State().tracks[static_cast<size_t>(std::clamp(n, 0, kMusicTracks - 1))];
}

std::atomic<uint64_t>& MusicFramesRendered() {
  return State().rendered;
}

// [SECTION] updateMusic

namespace {

void RunFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RunFormatted(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof buffer) RunChunk(buffer);
}

// `target` = value for a value that changes every frame: the value goes in as the chunk's
// argument, so the text is the same every frame and compiled once, and the script sees the
// number "%f" would have written. printf writes a non-finite value as a name, which only the
// written-out form reproduces.
void AssignFixed(const std::string& target, double value) {
  if (!std::isfinite(value)) {
    RunFormatted("%s = %f", target.c_str(), value);
    return;
  }
  const double v = NumberAsWritten(value, std::chars_format::fixed, 6);
  RunChunkWithNumbers(target + " = ...", std::span(&v, 1));
}

void AssignInt(const std::string& target, int value) {
  const double v = value;
  RunChunkWithNumbers(target + " = ...", std::span(&v, 1));
}

// Starting a track: stop, load, play.
void StartTrack(KMusicTrack& track, const std::string& path) {
  if (track.isPlaying()) track.stop();
  track.load(path);
  track.play();
}

}  // namespace

void updateMusic() {
  for (int n = 0; n < kMusicTracks; ++n) {
    KMusicTrack& track = MusicTrack(n);
    char entry[16];
    std::snprintf(entry, sizeof entry, "music[%d]", n + 1);
    const std::string e = entry;
    const char* E = entry;

    int cmd = static_cast<int>(GetScriptNumber(e + ".cmd"));
    if (track.isPlaying())
      AssignFixed(e + ".time_current", track.timeCurrent());
    else
      RunFormatted("%s.status=0", E);

    switch (cmd) {
      case 0:
        break;
      case 1: {
        std::string path = GetScriptText(e + ".trackname");
        StartTrack(track, path);
        RunFormatted("%s.cmd=0", E);
        RunFormatted("%s.status=1", E);
        break;
      }
      case 2:
        // Stop waits until the track has been started.
        if (GetScriptNumber(e + ".status") == 1) {
          track.stop();
          RunFormatted("%s.cmd=0", E);
          RunFormatted("%s.status=0", E);
        }
        break;
      case 3:
        RunFormatted("%s.cmd=0", E);
        track.setVolume(static_cast<float>(GetScriptNumber(e + ".volume")));
        break;
      case 4:
        RunFormatted("%s.cmd=0", E);
        track.seekBy(GetScriptNumber(e + ".seek"));
        break;
      case 5:
        RunFormatted("%s.cmd=0", E);
        track.setBandGain(0, static_cast<float>(GetScriptNumber(e + ".bass")));
        break;
      default:
        break;  // unknown codes stay set
    }

    if (GetScriptNumber(e + ".status") != 0) {
      std::array<float, kSpectrumBands> bands;
      track.spectrum16(bands);
      // Scripts rarely create `fft`; without it every band write would be a script error.
      RunFormatted("if %s.fft == nil then %s.fft = {} end", E, E);
      for (int i = 0; i < kSpectrumBands; ++i)
        if (std::isfinite(bands[i]))
          AssignFixed(e + ".fft[" + std::to_string(i + 1) + "]", bands[i]);
      int pos = track.positionBytes();
      int len = track.lengthBytes();
      int posSeconds = track.positionSeconds();
      int durSeconds = track.durationSecondsNow();
      AssignInt(e + ".pos_int", pos);
      AssignInt(e + ".pos_seconds", posSeconds);
      AssignInt(e + ".dur_int", len);
      AssignInt(e + ".dur_seconds", durSeconds);
      AssignInt(e + ".time_left_seconds", durSeconds - posSeconds);
      if (len != 0)
        AssignFixed(e + ".pos_percent", static_cast<double>(pos) / len * 100.0);
      else
        RunFormatted("%s.pos_percent = 0.0", E);
    }
  }
}

}  // namespace drux
