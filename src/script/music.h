// music - the four music tracks that scripts drive through the `music` table, and updateMusic,
// the per-frame step that carries out their commands and publishes their state.
//
// A track keeps its whole file in memory and decodes it while it plays (platform/
// sound_decoder.h), converts it to the device format (platform/audio_device.h), runs the
// three-band equaliser and keeps the last 256 frames for the spectrum (music_dsp.h). The
// device's render function mixes the playing tracks; it may run on the audio thread, so every
// track operation takes the device lock.
//
// The equaliser and the spectrum work on the converted 44.1 kHz signal, so a band covers the
// same frequencies whatever the file's rate; the spectrum is taken before the volume, so a
// quiet track still shows its music.
// Units: positions and lengths in bytes count 16-bit samples at the file's own rate and
// channel count (frames × channels × 2), whatever the decoder delivers; seconds are file
// frames / file rate. A track whose file could not be read answers 0 to every query.
// Deliberate mends: a seek is clamped to [0, length]; a name written with "\" separators is
// read with "/"; only regular files up to kMusicFileLimit bytes are read; `fft` is created in
// an entry that lacks it before the bands are written.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio_device.h"
#include "platform/sound_decoder.h"
#include "script/music_dsp.h"

namespace drux {

inline constexpr int kMusicTracks = 4;
inline constexpr size_t kMusicFileLimit = size_t{256} << 20;

class KMusicTrack {
 public:
  KMusicTrack();
  ~KMusicTrack();

  // Replaces whatever was loaded; a file that cannot be read or decoded leaves the track
  // unloaded. Volume is kept, the equaliser returns to 0 dB.
  void load(const std::string& path);
  void play();  // from the start, unless already playing
  void stop();
  bool isPlaying();  // false once the stream has ended or was stopped
  void setVolume(float v);
  void seekBy(double seconds);
  void setBandGain(int band, float gainDb);
  float timeCurrent() const;
  int positionBytes() const;
  int lengthBytes() const;
  int positionSeconds() const;
  int durationSecondsNow() const;
  void spectrum16(std::span<float, kSpectrumBands> out) const;

  void reset();  // unloaded, volume 0: the state at start-up
  bool loaded() const { return decoder_ != nullptr; }
  // Why the last load failed ("cannot read 'x.ogg': ..."); empty after a load that worked and
  // after reset. druxplay --check reports it.
  const std::string& loadFailure() const { return loadFailure_; }
  float volume() const { return volume_; }
  int durationSeconds() const { return durationSeconds_; }

  // Adds this track's next `frames` frames into `mix` (stereo, device rate). Called by the
  // render function with the device lock held.
  void render(float* mix, int frames);

 private:
  int64_t positionFrames() const;  // lock held
  void unload();

  std::unique_ptr<KSoundDecoder> decoder_;
  std::unique_ptr<KAudioConverter> converter_;
  std::string loadFailure_;
  KSoundInfo info_;
  bool playing_ = false;  // set by play, cleared by stop and by the end of the stream
  bool active_ = false;   // the render function is consuming the stream
  bool ended_ = false;    // the decoder has delivered its last frame
  float volume_ = 0;
  int durationSeconds_ = 0;
  int64_t baseFrame_ = 0;     // file frame at the last start or seek
  int64_t framesPlayed_ = 0;  // device frames rendered since then
  KEqualiser eq_;
  std::array<float, kSpectrumSize> history_{};  // mono, ring buffer
  int historyPos_ = 0;
  std::vector<float> decodeBuffer_, convertBuffer_;
};

// Opens the audio output once (SDL; the dummy driver when there is no sound card, said once
// through the script log). Further calls keep the device.
void InitMusic();
// Replaces the output with the threadless backend, for tests; returns it.
KManualAudioDevice& UseManualAudio();
// Unloads the four tracks and closes the output.
void ShutdownMusic();
KAudioDevice* MusicDevice();
KMusicTrack& MusicTrack(int n);  // n = 0 .. 3
// Device frames rendered so far; notified after each render, so a waiter can block on it.
std::atomic<uint64_t>& MusicFramesRendered();
// The device's render function: silence plus every playing track.
void RenderMusic(float* out, int frames);

// The per-frame step (commands 1-5, status and fields of music[1] .. music[4]).
void updateMusic();

}  // namespace drux
