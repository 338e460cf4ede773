// video_reader - a video stream decoded from bytes in memory (FFmpeg behind this seam).
//
// The bytes are a file embedded in the project; the reader serves them to the demuxer through
// its own I/O callbacks, so nothing in the file can name a path or a protocol to open. The AVI
// demuxer is forced; a few other containers are accepted only when the embedded name's
// extension asks for them. Frames are decoded on demand by index: the next frame (or one later
// in the same group of pictures) decodes forward, anything else seeks to the key frame at or
// before it first. Each shown frame is converted to 8-bit RGBA (the fourth byte 255 unless the
// stream carries alpha; the texture is RGB and ignores it) with its rows bottom first (GL's
// order), at a size no larger than the caller's maximum side.
//
// The reader borrows the bytes: they must outlive it. Not thread-safe; one reader per video.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace drux {

enum class KVideoOpenError {
  kNone,
  kNoDemuxer,   // the container format is not available in this FFmpeg build
  kOpenFailed,  // not a readable container, or no video stream in it
  kNoDecoder,   // no decoder for the stream's codec, or it would not open
  kNoFrames,    // the stream reports no frames
  kBadSize,     // no usable frame size
};

struct KVideoStats {
  int64_t seeks = 0;          // seeks to a key frame
  int64_t framesDecoded = 0;  // frames that came out of the decoder
  int64_t conversions = 0;    // frames converted to RGBA
};

class KVideoReader {
 public:
  // Opens the first video stream of `bytes`. `name` is the embedded file's name; only its
  // extension is looked at (".mkv", ".webm", ".mp4", ".mov", ".m4v" ask for those containers;
  // bytes that are not one are still tried as AVI). `maxSide` bounds the output width and height (a
  // larger stream is scaled down to fit, keeping its aspect). Null on failure, with the reason in
  // `error`.
  static std::unique_ptr<KVideoReader> Open(std::span<const uint8_t> bytes, std::string_view name,
                                            int maxSide, KVideoOpenError* error);
  ~KVideoReader();
  KVideoReader(const KVideoReader&) = delete;
  KVideoReader& operator=(const KVideoReader&) = delete;

  int width() const;  // of the RGBA output
  int height() const;
  int frameCount() const;     // above 0 for an open reader
  double durationMs() const;  // 0 when the stream header gives no duration

  // Makes frame n (0 <= n < frameCount) the current image. False when n is out of range or the
  // frame cannot be decoded; the previous image then stays.
  bool ReadFrame(int n);
  int currentFrame() const;  // -1 before the first frame
  // width * height * 4 bytes, the bottom row first; black before the first frame.
  const uint8_t* pixels() const;
  const KVideoStats& stats() const;

 private:
  struct Impl;
  explicit KVideoReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The memory I/O rules on their own (what the demuxer's callbacks do), so they can be checked
// without a container: a read copies what exists from the position and returns its count, or
// -1 once the position is at or past the end; a seek may pass the end, as in a file, but one
// below 0 (or beyond the int64 range) fails with -1 and leaves the position alone.
struct KMemoryFile {
  std::span<const uint8_t> bytes;
  int64_t position = 0;
  int Read(uint8_t* out, int count);
  int64_t Seek(int64_t offset, int whence);  // SEEK_SET, SEEK_CUR, SEEK_END
};

}  // namespace drux
