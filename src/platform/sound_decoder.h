// sound_decoder - compressed audio files in memory, decoded in pieces (libsndfile underneath).
//
// The music tracks keep a whole file in memory and decode it while it plays, never whole:
// KSoundDecoder reads through libsndfile's virtual I/O over the bytes it owns. Frames are
// interleaved floats in [-1, 1] at the file's own rate and channel count. EncodeSoundFile
// writes the same formats (WAV, FLAC, Ogg Vorbis, MP3) for tests and tools. Only
// sound_decoder.cpp includes the libsndfile header.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace drux {

struct KSoundInfo {
  int channels = 0;
  int rate = 0;        // frames per second
  int64_t frames = 0;  // length in frames (an estimate for some MP3 files)
};

class KSoundDecoder {
 public:
  // Takes the file's bytes; null when libsndfile does not recognise them (`error` then says
  // why). The decoder owns the bytes for as long as it lives.
  static std::unique_ptr<KSoundDecoder> Open(std::vector<uint8_t> bytes, std::string* error);
  virtual ~KSoundDecoder() = default;

  virtual const KSoundInfo& info() const = 0;
  // Up to `frames` frames into `out` (room for frames × channels floats); 0 at the end.
  virtual int64_t read(float* out, int64_t frames) = 0;
  // Moves to `frame` (clamped to [0, frames]); false if the file cannot seek there.
  virtual bool seek(int64_t frame) = 0;
};

enum class KSoundFileType { kWav, kFlac, kOggVorbis, kMp3 };

// True when this libsndfile can write the type (MP3 needs a build with MPEG support).
bool CanEncodeSoundFile(KSoundFileType type);
// Writes interleaved float frames as a file of `type` (16-bit PCM for WAV and FLAC).
bool EncodeSoundFile(const std::string& path, KSoundFileType type, std::span<const float> samples,
                     int channels, int rate, std::string* error);

// A file named by a script, read once: a regular file only (a FIFO or a device could block or
// never end), opened without following the caller into a wait, read with the size fstat gives,
// refused above `limit` bytes. nullopt (with `error`) when any of that fails.
std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path, size_t limit,
                                                    std::string* error);

}  // namespace drux
