// video_reader - a video stream decoded from bytes in memory (FFmpeg behind this seam).
//
// The bytes are a file embedded in the project; the reader serves them to the demuxer through
// its own I/O callbacks, so nothing in the file can name a path or a protocol to open. Only the
// AVI, MP4/QuickTime and Matroska/WebM demuxers are used: the container is recognised by its
// first bytes, the embedded name's extension is a hint for bytes that say nothing, and AVI is
// the last resort.
//
// Frames are counted in presentation order. In AVI (constant rate, timestamps that count packets
// in decode order) frame n is the n-th picture the decoder presents; in the other containers the
// frames are their presentation timestamps in rising order, so a variable rate keeps each
// frame's own interval. Decoding is on demand: the next frame (or one later in the same group of
// pictures) decodes forward, anything else seeks to the key frame before it and decodes forward
// from there, the decoder's reordering delay accounted for and its last frames drained at the
// end of the stream. A stream whose data ends before the frames its header promises ends at the
// last frame that decodes; later requests show that frame.
//
// Each shown frame is converted to 8-bit RGBA (the fourth byte 255 unless the stream carries
// alpha; the texture is RGB and ignores it) with its rows bottom first (GL's order), at a size no
// larger than the caller's maximum side.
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
  // extension is looked at, and only when the first bytes name no container (".mkv", ".webm",
  // ".mp4", ".mov", ".m4v" ask for those; anything else is tried as AVI). `maxSide` bounds the
  // output width and height (a larger stream is scaled down to fit, keeping its aspect). Null on
  // failure, with the reason in `error`.
  static std::unique_ptr<KVideoReader> Open(std::span<const uint8_t> bytes, std::string_view name,
                                            int maxSide, KVideoOpenError* error);
  ~KVideoReader();
  KVideoReader(const KVideoReader&) = delete;
  KVideoReader& operator=(const KVideoReader&) = delete;

  int width() const;  // of the RGBA output
  int height() const;
  int frameCount() const;     // above 0 for an open reader
  double durationMs() const;  // 0 when the stream header gives no duration
  // True when frames are placed by their presentation timestamps (every container but AVI);
  // FrameAt then maps a time to its frame. AVI frames are index x frame time.
  bool timestamped() const;
  // The frame whose presentation interval holds `seconds` from the first frame, the time taken
  // modulo the duration; 0 for negative or non-finite times. A tolerance of half a time-base
  // tick, plus a thousandth of the mean frame and the rounding of a float time, lets a time
  // computed as k / rate show frame k although the container rounds its timestamps to ticks.
  int FrameAt(double seconds) const;
  // The last frame that decodes: frameCount() - 1 until the data is found to end earlier.
  int lastFrame() const;

  // Makes frame n (0 <= n < frameCount) the current image; past lastFrame() that frame is
  // shown. False when n is out of range or nothing can be decoded; the previous image then stays.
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
