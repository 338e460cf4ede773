// sound_decoder - libsndfile over memory (virtual I/O), encoding, and the guarded file read.
#include "platform/sound_decoder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace drux {

namespace {

// [SECTION] Virtual I/O over a byte vector

struct KMemoryFile {
  // The whole encoded file. offset is the read position and stays within 0..bytes.size().
  std::vector<uint8_t> bytes;
  sf_count_t offset = 0;
};

sf_count_t MemLength(void* user) {
  return static_cast<sf_count_t>(static_cast<KMemoryFile*>(user)->bytes.size());
}

// Seeks relative to the start, the current position or the end, and refuses any target outside the
// data. Example: with size 100 and offset 40, SEEK_CUR with +70 aims at 110, so the call returns
// -1 and offset stays 40.
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<KMemoryFile*>(user);
  sf_count_t size = static_cast<sf_count_t>(f->bytes.size());
  sf_count_t base = whence == SEEK_CUR ? f->offset : whence == SEEK_END ? size : 0;
  sf_count_t to = base + offset;
  if (to < 0 || to > size) return -1;
  f->offset = to;
  return to;
}

// Copies what is left, up to count, and never reads past the end. Example: with 100 bytes, offset
// 90 and count 64, n is 10 and offset becomes 100; a further read gives 0.
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<KMemoryFile*>(user);
  sf_count_t left = static_cast<sf_count_t>(f->bytes.size()) - f->offset;
  sf_count_t n = std::clamp<sf_count_t>(count, 0, std::max<sf_count_t>(left, 0));
  if (n > 0) std::memcpy(ptr, f->bytes.data() + f->offset, static_cast<size_t>(n));
  f->offset += n;
  return n;
}

// The decoder opens only in read mode, so nothing is written and 0 bytes are reported.
sf_count_t MemWrite(const void*, sf_count_t, void*) {
  return 0;  // read-only
}

sf_count_t MemTell(void* user) {
  return static_cast<KMemoryFile*>(user)->offset;
}

// The callback table that libsndfile calls, with the KMemoryFile passed as user data.
SF_VIRTUAL_IO kMemoryIo{&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};

// [SECTION] Decoder

class KSndfileDecoder final : public KSoundDecoder {
 public:
  explicit KSndfileDecoder(std::vector<uint8_t> bytes) { file_.bytes = std::move(bytes); }
  ~KSndfileDecoder() override {
    if (sf_) sf_close(sf_);
  }

  bool open(std::string* error) {
    SF_INFO sfInfo{};
    // libsndfile fills SF_INFO from the file's header. file_ is the user pointer that every
    // callback receives.
    sf_ = sf_open_virtual(&kMemoryIo, SFM_READ, &sfInfo, &file_);
    if (!sf_) {
      // With no SNDFILE to ask, sf_strerror(nullptr) reports the failure of the last open.
      if (error) *error = sf_strerror(nullptr);
      return false;
    }
    // A file that opened but reports no channels or no rate is refused. Its sf_ is closed by the
    // destructor when Open drops the decoder.
    if (sfInfo.channels <= 0 || sfInfo.samplerate <= 0) {
      if (error) *error = "no channels or no sample rate";
      return false;
    }
    info_.channels = sfInfo.channels;
    info_.rate = sfInfo.samplerate;
    // A negative frame count is taken as 0, so seek's clamp has a valid upper bound.
    info_.frames = std::max<sf_count_t>(sfInfo.frames, 0);
    // Integer sources come out in [-1, 1]; float sources are taken as they are.
    sf_command(sf_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    return true;
  }

  const KSoundInfo& info() const override { return info_; }

  int64_t read(float* out, int64_t frames) override {
    // Counts are in frames, so out must hold frames × channels floats. A failed or finished read
    // gives 0.
    if (frames <= 0) return 0;
    sf_count_t n = sf_readf_float(sf_, out, frames);
    return n > 0 ? n : 0;
  }

  bool seek(int64_t frame) override {
    // Example: with 1000 frames, seek(-5) goes to frame 0 and seek(2000) goes to frame 1000, the
    // end.
    frame = std::clamp<int64_t>(frame, 0, info_.frames);
    return sf_seek(sf_, frame, SEEK_SET) >= 0;
  }

 private:
  KMemoryFile file_;  // must outlive sf_, which reads through it
  SNDFILE* sf_ = nullptr;
  KSoundInfo info_;
};

// Maps each type to a libsndfile major format with its subtype. 0 marks a value outside the
// enumeration, and callers treat it as unsupported.
int FormatOf(KSoundFileType type) {
  switch (type) {
    case KSoundFileType::kWav:
      return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case KSoundFileType::kFlac:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case KSoundFileType::kOggVorbis:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case KSoundFileType::kMp3:
      // libsndfile 1.1 and later; sf_format_check still says whether mpg123/LAME are in.
      return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  }
  return 0;
}

}  // namespace

std::unique_ptr<KSoundDecoder> KSoundDecoder::Open(std::vector<uint8_t> bytes, std::string* error) {
  // When open fails, the decoder is destroyed here, which closes any SNDFILE it holds and frees
  // the bytes.
  auto decoder = std::make_unique<KSndfileDecoder>(std::move(bytes));
  if (!decoder->open(error)) return nullptr;
  return decoder;
}

// [SECTION] Encoding

bool CanEncodeSoundFile(KSoundFileType type) {
  // Probes with stereo at 44100 Hz. sf_format_check only checks the combination; nothing is
  // written.
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = 44100;
  info.format = FormatOf(type);
  return info.format != 0 && sf_format_check(&info) == SF_TRUE;
}

bool EncodeSoundFile(const std::string& path, KSoundFileType type, std::span<const float> samples,
                     int channels, int rate, std::string* error) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = FormatOf(type);
  // channels is checked here before it is used as a divisor below.
  if (channels <= 0 || info.format == 0 || sf_format_check(&info) != SF_TRUE) {
    if (error) *error = "format not supported by this libsndfile";
    return false;
  }
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!sf) {
    if (error) *error = sf_strerror(nullptr);
    return false;
  }
  // Trailing samples that do not fill a whole frame are dropped. Example: 7 samples in 2 channels
  // give 3 frames, and the seventh sample is not written.
  sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
  sf_count_t written = sf_writef_float(sf, samples.data(), frames);
  // The result of sf_close is checked as well, since closing flushes the data and completes the
  // file.
  int closeResult = sf_close(sf);
  if (written != frames || closeResult != 0) {
    if (error) *error = "short write";
    return false;
  }
  return true;
}

// [SECTION] Reading a script-named file

std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path, size_t limit,
                                                    std::string* error) {
  // Every failure goes through this lambda, which sets error when one is given and returns
  // nullopt.
  auto fail = [error](const std::string& why) -> std::optional<std::vector<uint8_t>> {
    if (error) *error = why;
    return std::nullopt;
  };
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait forever.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  // Closes fd on every return below, including the failures.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // fstat looks at the descriptor already opened, so the checks apply to exactly the file that is
  // then read.
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  // A size of 0 or less is refused before any read.
  if (st.st_size <= 0) return fail("empty file");
  if (static_cast<uint64_t>(st.st_size) > limit) return fail("file too large");
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    // Reads until the reported size is reached. An interrupted read is retried, and end of file or
    // an error stops the loop with what was read so far.
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // A file that shrank while being read keeps what was there.
  if (got == 0) return fail("read failed");
  // The vector is cut down to the bytes actually read.
  bytes.resize(got);
  return bytes;
}

}  // namespace drux
