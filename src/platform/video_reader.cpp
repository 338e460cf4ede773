// video_reader - see video_reader.h. FFmpeg headers stay inside platform/ (here and the encoder).
//
// Sections: [Memory file] [Containers] [Opening] [Frame selection] [Conversion]
//
// Which frame a decoded picture is:
// - AVI states no presentation times. Its time base is the frame time and each packet's
//   timestamp counts packets in decode order; the decoder presents a picture `has_b_frames`
//   packets after its own, and the best-effort timestamp of a presented picture is the count of
//   the packet that released it. So index = timestamp - start - has_b_frames (0 for streams
//   without reordering); pictures with no timestamp (the drained tail) count on from the last.
// - Other containers carry presentation timestamps. The stream's packet timestamps, sorted, are
//   the frames (read once at open: the bytes are in memory); a picture is the last frame at or
//   before its best-effort timestamp.
// A seek lands on a key frame by decode time. When the first picture it presents is already
// past the wanted frame (an open group of pictures, B-frames before the key frame, or a key flag
// on a frame that is not one), the seek steps back to the key frame before it.
#include "platform/video_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace drux {

// [SECTION] Memory file ----------------------------------------------------------------------

int KMemoryFile::Read(uint8_t* out, int count) {
  const auto size = static_cast<int64_t>(bytes.size());
  if (count <= 0 || position < 0 || position >= size) return -1;
  const int64_t n = std::min<int64_t>(count, size - position);
  std::memcpy(out, bytes.data() + position, static_cast<size_t>(n));
  position += n;
  return static_cast<int>(n);
}

int64_t KMemoryFile::Seek(int64_t offset, int whence) {
  const auto size = static_cast<int64_t>(bytes.size());
  int64_t base = 0;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = position;
      break;
    case SEEK_END:
      base = size;
      break;
    default:
      return -1;
  }
  // Like a file, the position may pass the end (reads there find nothing), but never go below
  // the start. Offsets come from the file: compare before adding so nothing overflows.
  if (offset < -base || offset > INT64_MAX - base) return -1;
  position = base + offset;
  return position;
}

namespace {

constexpr int kIOBufferSize = 32 * 1024;
// RGB with a fourth byte: swscale's YUV->RGB0 path is about a quarter faster than RGBA at
// 640 x 480 (the texture is RGB and ignores the byte; it is 255 unless the stream has alpha).
constexpr AVPixelFormat kOutputFormat = AV_PIX_FMT_RGB0;
// Decoder allocations follow the stream's frame size, which the file states: bound it.
constexpr int64_t kMaxSourcePixels = int64_t{8192} * 8192;
// Seeks that present a frame past the wanted one step back this many key frames at most.
constexpr int kMaxSeekSteps = 4;

int ReadPacket(void* opaque, uint8_t* buf, int size) {
  const int n = static_cast<KMemoryFile*>(opaque)->Read(buf, size);
  return n < 0 ? AVERROR_EOF : n;
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<KMemoryFile*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(file->bytes.size());
  const int64_t p = file->Seek(offset, whence & ~AVSEEK_FORCE);
  return p < 0 ? AVERROR(EINVAL) : p;
}

// Demuxers that follow references (playlists, external tracks) open them through here: refuse,
// so a file can never reach a path or a protocol.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// A timestamp computed in double, limited to what int64 holds (INT64_MIN stays a marker).
int64_t TimestampAt(double t) {
  if (!(t > -9.0e18)) return -static_cast<int64_t>(9e18);
  if (t > 9.0e18) return static_cast<int64_t>(9e18);
  return static_cast<int64_t>(std::llround(t));
}

bool IsKeyFrame(const AVFrame* f) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
  return (f->flags & AV_FRAME_FLAG_KEY) != 0;
#else
  return f->key_frame != 0;
#endif
}

void QuietLibraryLogs() {
  // Embedded clips are not the user's to fix; FFmpeg's per-packet complaints would flood
  // standard error. A caller that set its own level keeps it.
  if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_QUIET);
}

// [SECTION] Containers -----------------------------------------------------------------------

// The three demuxers in use, by their signatures: RIFF....AVI (AVIX continues an OpenDML file),
// an ISO base media box at offset 4, the EBML magic. Other demuxers are never asked, so no probe
// can reach one that follows references.
const char* ContainerFor(std::span<const uint8_t> bytes, std::string_view name) {
  auto at = [&](size_t offset, const char* tag) {
    const size_t n = std::strlen(tag);
    return bytes.size() >= offset + n && std::memcmp(bytes.data() + offset, tag, n) == 0;
  };
  if (at(0, "RIFF") && (at(8, "AVI ") || at(8, "AVIX"))) return "avi";
  for (const char* box : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"})
    if (at(4, box)) return "mov";
  if (at(0, "\x1A\x45\xDF\xA3")) return "matroska";

  const size_t dot = name.rfind('.');
  std::string ext;
  if (dot != std::string_view::npos) {
    for (char c : name.substr(dot + 1))
      ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (ext == "mkv" || ext == "webm") return "matroska";
  if (ext == "mp4" || ext == "mov" || ext == "m4v") return "mov";
  return "avi";
}

}  // namespace

// [SECTION] Opening --------------------------------------------------------------------------

struct KVideoReader::Impl {
  KMemoryFile file;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* pulled = nullptr;   // scratch for the decoder's output
  AVFrame* chosen = nullptr;   // the frame to show
  AVFrame* pending = nullptr;  // decoded one past the target, shown next
  int pendingIndex = -1;
  bool hasPending = false;
  SwsContext* sws = nullptr;
  int streamIndex = -1;
  AVStream* stream = nullptr;

  int outWidth = 0, outHeight = 0;
  int frameCount = 0;
  double durationMs = 0.0;
  int64_t startTs = 0;
  double frameTs = 1.0;      // AVI: the frame time in time-base ticks (1)
  bool decodeOrder = false;  // AVI: timestamps count packets in decode order
  // Other containers: the frames' presentation timestamps, rising, and the end of the last one.
  std::vector<int64_t> times;
  int64_t endTs = 0;

  int current = -1;    // frame whose image is in rgba
  int consumed = -1;   // highest frame taken from the decoder since the last seek
  int lastIndex = -1;  // frame of the last picture taken from the decoder (-1: none yet)
  int64_t lastPacketTs = INT64_MIN;   // decode time of the last packet sent since the last seek
  int64_t firstPacketTs = INT64_MIN;  // decode time of the first packet after the last seek
  int highest = -1;                   // highest frame ever taken from the decoder
  int last = -1;                      // the last frame that decodes, once the data is found to end
  bool drained = false;               // the decoder reached the end; the next frame needs a seek
  bool flushSent = false;             // the end-of-stream packet went to the decoder
  bool endOfData = false;             // the decoder presented everything up to the end of the data
  int drainedPictures = 0;            // pictures presented since the end-of-stream packet
  std::vector<uint8_t> rgba;
  KVideoStats stats;

  ~Impl() {
    sws_freeContext(sws);
    av_frame_free(&pending);
    av_frame_free(&chosen);
    av_frame_free(&pulled);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format != nullptr) avformat_close_input(&format);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  KVideoOpenError open(const char* container, int maxSide);
  bool readTimes();
  bool readFrame(int n);
  bool seekTo(int64_t target);
  bool nextFrame(AVFrame* out, int* index);
  int indexOf(const AVFrame* f) const;
  int64_t timeOf(int n) const;
  int frameAt(double seconds) const;
  bool convert(const AVFrame* f);
};

KVideoOpenError KVideoReader::Impl::open(const char* container, int maxSide) {
  const AVInputFormat* demuxer = av_find_input_format(container);
  if (demuxer == nullptr) return KVideoOpenError::kNoDemuxer;
  decodeOrder = std::strcmp(container, "avi") == 0;

  auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
  if (buffer == nullptr) return KVideoOpenError::kOpenFailed;
  io = avio_alloc_context(buffer, kIOBufferSize, 0, &file, ReadPacket, nullptr, SeekPacket);
  if (io == nullptr) {
    av_free(buffer);
    return KVideoOpenError::kOpenFailed;
  }
  format = avformat_alloc_context();
  if (format == nullptr) return KVideoOpenError::kOpenFailed;
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->io_open = RefuseOpen;
  // On failure avformat_open_input frees the context (not our I/O), and nulls the pointer.
  if (avformat_open_input(&format, nullptr, demuxer, nullptr) < 0)
    return KVideoOpenError::kOpenFailed;

  // AVI headers state size, rate and length; other containers leave the rate to be measured,
  // within a bounded look at the first packets.
  if (!decodeOrder) {
    format->probesize = 1 << 20;
    format->max_analyze_duration = 5 * AV_TIME_BASE;
    if (avformat_find_stream_info(format, nullptr) < 0) return KVideoOpenError::kOpenFailed;
  }
  streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (streamIndex < 0) return KVideoOpenError::kOpenFailed;
  stream = format->streams[streamIndex];
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != streamIndex) format->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVCodecParameters* par = stream->codecpar;

  const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
  if (decoder == nullptr) return KVideoOpenError::kNoDecoder;

  // Size: stated by the file, so bounded before the decoder allocates anything for it.
  const int64_t maxPixels =
      std::min<int64_t>(static_cast<int64_t>(maxSide) * maxSide, kMaxSourcePixels);
  if (maxSide <= 0 || par->width <= 0 || par->height <= 0 ||
      static_cast<int64_t>(par->width) * par->height > maxPixels ||
      av_image_check_size(static_cast<unsigned>(par->width), static_cast<unsigned>(par->height), 0,
                          nullptr) < 0) {
    return KVideoOpenError::kBadSize;
  }
  outWidth = par->width, outHeight = par->height;
  if (outWidth > maxSide || outHeight > maxSide) {
    const double scale =
        std::min(static_cast<double>(maxSide) / outWidth, static_cast<double>(maxSide) / outHeight);
    outWidth = std::clamp(static_cast<int>(outWidth * scale), 1, maxSide);
    outHeight = std::clamp(static_cast<int>(outHeight * scale), 1, maxSide);
  }

  codec = avcodec_alloc_context3(decoder);
  if (codec == nullptr || avcodec_parameters_to_context(codec, par) < 0) {
    return KVideoOpenError::kNoDecoder;
  }
  codec->max_pixels = maxPixels;
  // One thread: frames come out as soon as their packet goes in (after the reordering delay
  // the stream declares), which keeps seeking exact and the next-frame path short.
  codec->thread_count = 1;
  codec->pkt_timebase = stream->time_base;
  if (avcodec_open2(codec, decoder, nullptr) < 0) return KVideoOpenError::kNoDecoder;

  packet = av_packet_alloc();
  if (packet == nullptr) return KVideoOpenError::kOpenFailed;

  const AVRational tb = stream->time_base;
  if (tb.num <= 0 || tb.den <= 0) return KVideoOpenError::kOpenFailed;
  if (decodeOrder) {
    // AVI states a frame rate (its time base) and a length in frames. The header's count stays
    // authoritative, as stored projects rely on it; the demuxer's own duration is an estimate
    // (it shortens it for a truncated file, which would slow the video down) and is not used.
    if (!(stream->nb_frames >= 1)) return KVideoOpenError::kNoFrames;
    frameCount = static_cast<int>(std::min<int64_t>(stream->nb_frames, INT_MAX));
    frameTs = 1.0;
    const double frameMs = av_q2d(tb) * 1000.0;
    durationMs = frameMs > 0.0 && std::isfinite(frameMs) ? frameMs * frameCount : 0.0;
    startTs = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  } else {
    if (!readTimes()) return KVideoOpenError::kOpenFailed;
    if (times.empty()) return KVideoOpenError::kNoFrames;
    frameCount = static_cast<int>(std::min<size_t>(times.size(), INT_MAX));
    startTs = times.front();
    frameTs = static_cast<double>(endTs - startTs) / frameCount;
    durationMs = static_cast<double>(endTs - startTs) * av_q2d(tb) * 1000.0;
  }

  pulled = av_frame_alloc();
  chosen = av_frame_alloc();
  pending = av_frame_alloc();
  if (pulled == nullptr || chosen == nullptr || pending == nullptr) {
    return KVideoOpenError::kOpenFailed;
  }
  rgba.assign(static_cast<size_t>(outWidth) * outHeight * 4, 0);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  lastPacketTs = startTs;  // the demuxer stands at the first packet
  return KVideoOpenError::kNone;
}

// The presentation timestamps of every packet of the stream, once (the bytes are in memory),
// then back to the start. A packet without one is placed a frame after the one before; the
// last frame lasts its packet's duration, or the mean spacing of the others.
bool KVideoReader::Impl::readTimes() {
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  const double tick = av_q2d(stream->time_base);
  const double rateTicks = rate.num > 0 && rate.den > 0 ? 1.0 / (av_q2d(rate) * tick) : 1.0;
  int64_t lastDuration = 0;
  int64_t firstDecode = INT64_MAX;
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == streamIndex && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
      const int64_t decode = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
      if (decode != AV_NOPTS_VALUE) firstDecode = std::min(firstDecode, decode);
      int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (ts == AV_NOPTS_VALUE) {
        ts = times.empty() ? 0 : TimestampAt(static_cast<double>(times.back()) + rateTicks);
      }
      times.push_back(ts);
      lastDuration = packet->duration;
    }
    av_packet_unref(packet);
  }
  // Back to the first packet by its own time (the QuickTime demuxer takes INT64_MIN for the
  // end).
  if (av_seek_frame(format, streamIndex, firstDecode == INT64_MAX ? 0 : firstDecode,
                    AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) < 0) {
    return false;
  }
  std::sort(times.begin(), times.end());
  // Two packets at one time are one frame: the second would never be shown.
  times.erase(std::unique(times.begin(), times.end()), times.end());
  if (times.empty()) return true;
  // The last frame ends where its packet says, else where the stream or the file says it ends
  // (Matroska keeps no durations for video blocks), else a spacing later.
  const double back = static_cast<double>(times.back());
  double end = lastDuration > 0 ? back + static_cast<double>(lastDuration) : 0.0;
  if (!(end > back) && stream->duration > 0) {
    const double from = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0.0;
    end = from + static_cast<double>(stream->duration);
  }
  if (!(end > back) && format->duration > 0) {
    const double from = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0.0;
    end = (from + static_cast<double>(format->duration)) / AV_TIME_BASE / tick;
  }
  if (!(end > back) && times.size() > 1) end = back + (back - times[times.size() - 2]);
  if (!(end > back)) end = back + std::max(1.0, rateTicks);
  endTs = TimestampAt(end);
  return true;
}

// [SECTION] Frame selection ------------------------------------------------------------------

// The decode time of frame n, for seeking: its own presentation time in timestamped containers
// (a key frame is decoded no later than it is presented), its index in AVI.
int64_t KVideoReader::Impl::timeOf(int n) const {
  if (!decodeOrder) return times[static_cast<size_t>(n)];
  return TimestampAt(static_cast<double>(startTs) + n * frameTs);
}

// Timestamps come from the file: worked in double so that no subtraction can overflow.
int KVideoReader::Impl::indexOf(const AVFrame* f) const {
  int64_t ts = f->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) ts = f->pts;
  if (ts == AV_NOPTS_VALUE && decodeOrder && flushSent && lastPacketTs != INT64_MIN) {
    // Drained at the end: each picture stands where the packets after the last would have
    // released it.
    ts = TimestampAt(static_cast<double>(lastPacketTs) + (drainedPictures + 1) * frameTs);
  }
  if (ts == AV_NOPTS_VALUE) return lastIndex < 0 ? -1 : lastIndex + 1;  // untimed: count on
  if (decodeOrder) {
    const double i =
        std::round((static_cast<double>(ts) - static_cast<double>(startTs)) / frameTs) -
        std::max(codec->has_b_frames, 0);
    return static_cast<int>(std::clamp(i, -1.0, static_cast<double>(INT_MAX)));
  }
  const auto it = std::upper_bound(times.begin(), times.end(), ts);
  return static_cast<int>(it - times.begin()) - 1;
}

int KVideoReader::Impl::frameAt(double seconds) const {
  if (!(seconds > 0.0) || !std::isfinite(seconds) || times.empty()) return 0;
  const double span = static_cast<double>(endTs - startTs);
  if (!(span > 0.0)) return 0;
  double ticks = seconds / av_q2d(stream->time_base);
  // Container timestamps are rounded to ticks, and a float time to 24 bits: a time made as
  // k / rate must still reach frame k.
  ticks += 0.5 + 1e-3 * span / frameCount + ticks * 0x1p-24;
  ticks = std::fmod(ticks, span);
  const double at = static_cast<double>(startTs) + ticks;
  const auto it = std::upper_bound(times.begin(), times.end(), at,
                                   [](double t, int64_t v) { return t < static_cast<double>(v); });
  return std::max(0, static_cast<int>(it - times.begin()) - 1);
}

// The next decoded frame in presentation order and its index, or false at the end of the
// stream.
bool KVideoReader::Impl::nextFrame(AVFrame* out, int* index) {
  if (hasPending) {
    av_frame_move_ref(out, pending);
    hasPending = false;
    *index = pendingIndex;
    return true;
  }
  while (true) {
    const int r = avcodec_receive_frame(codec, out);
    if (r == 0) {
      ++stats.framesDecoded;
      *index = indexOf(out);
      if (flushSent) ++drainedPictures;
      lastIndex = std::max(*index, lastIndex);
      return true;
    }
    if (r != AVERROR(EAGAIN)) {
      drained = true;  // end of stream, or a decoder that gave up
      endOfData = flushSent && r == AVERROR_EOF;
      return false;
    }
    if (flushSent) {
      drained = endOfData = true;
      return false;
    }
    // Feed packets of our stream; damaged packets are skipped, as a player would.
    bool sent = false;
    while (!sent) {
      const int rr = av_read_frame(format, packet);
      if (rr < 0) {
        // The end of the data: the decoder gives up the pictures it still holds.
        avcodec_send_packet(codec, nullptr);
        flushSent = true;
        break;
      }
      if (packet->stream_index == streamIndex) {
        const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (ts != AV_NOPTS_VALUE) {
          if (firstPacketTs == INT64_MIN) firstPacketTs = ts;
          lastPacketTs = ts;
        }
        // The decoder is empty here (receive said EAGAIN), so a refusal means a bad packet.
        avcodec_send_packet(codec, packet);
        sent = true;
      }
      av_packet_unref(packet);
    }
  }
}

bool KVideoReader::Impl::seekTo(int64_t target) {
  ++stats.seeks;
  if (av_seek_frame(format, streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(format, streamIndex, startTs, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) < 0) {
    return false;
  }
  avcodec_flush_buffers(codec);
  av_frame_unref(pending);
  hasPending = false;
  drained = flushSent = endOfData = false;
  drainedPictures = 0;
  consumed = lastIndex = -1;
  lastPacketTs = firstPacketTs = INT64_MIN;
  return true;
}

bool KVideoReader::Impl::readFrame(int n) {
  if (n < 0 || n >= frameCount) return false;
  if (last >= 0 && n > last) n = last;  // the data ends before: its last frame stays
  if (n == current) return true;
  int64_t target = timeOf(n);

  // Decoding on is cheaper than a seek when no key frame lies between here and the target.
  bool forward = !drained && n > consumed && lastPacketTs != INT64_MIN;
  if (forward && n != consumed + 1) {  // the next frame always decodes on, even across a key
    const AVIndexEntry* key =
        avformat_index_get_entry_from_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
    if (key == nullptr || key->timestamp > lastPacketTs) forward = false;
  }

  bool have = false;
  int64_t back = 1;  // how far the next step back goes, growing fourfold
  for (int step = 0;; ++step) {
    if (!forward && !seekTo(target)) return false;
    // After a seek the pictures count from the first key frame presented: one before it was
    // decoded without its references (a demuxer that indexed a damaged file as it read calls
    // every packet a key frame).
    bool keySeen = forward;
    forward = false;
    auto mayStepBack = [&] {
      return step < kMaxSeekSteps && (firstPacketTs == INT64_MIN || firstPacketTs > startTs);
    };
    bool stepBack = false;
    int index = -1;
    while (nextFrame(pulled, &index)) {
      if (!keySeen) {
        if (!IsKeyFrame(pulled) && mayStepBack()) continue;
        keySeen = true;
        // The first picture after the seek is already later: so is the key frame.
        if (index > n && mayStepBack()) {
          stepBack = true;
          break;
        }
      }
      if (index > n && have) {
        av_frame_move_ref(pending, pulled);
        pendingIndex = index;
        hasPending = true;
        break;
      }
      consumed = std::max(consumed, index);
      highest = std::max(highest, index);
      av_frame_unref(chosen);
      av_frame_move_ref(chosen, pulled);
      have = true;
      if (index >= n) break;
    }
    if (!keySeen && mayStepBack()) stepBack = true;  // the data ended before a key frame
    if (!stepBack) break;
    av_frame_unref(pulled);
    target = (firstPacketTs != INT64_MIN ? firstPacketTs : target) - back;
    back *= 4;
  }
  // Everything up to the end of the data came out and no picture reached frame n: the stream
  // ends at the highest frame that decoded, whatever the header promised.
  if (endOfData && highest >= 0 && highest < n && (!have || consumed < n)) {
    last = highest;
    if (!have || consumed != last) return readFrame(last);
    n = last;
  }
  if (!have || !convert(chosen)) return false;
  current = n;
  return true;
}

// [SECTION] Conversion -----------------------------------------------------------------------

bool KVideoReader::Impl::convert(const AVFrame* f) {
  if (f->width <= 0 || f->height <= 0 || f->format < 0) return false;
  if (static_cast<int64_t>(f->width) * f->height > kMaxSourcePixels) return false;
  // The decoder may change size mid-stream; the output size never changes.
  // The fast YUV->RGB path works in blocks of 8 pixels and leaves the last columns of other
  // widths black; accurate rounding with full chroma interpolation takes the exact path.
  const bool fastPath = f->width == outWidth && f->height == outHeight && outWidth % 8 == 0;
  const int flags = SWS_BILINEAR | (fastPath ? 0 : SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT);
  sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                             outWidth, outHeight, kOutputFormat, flags, nullptr, nullptr, nullptr);
  if (sws == nullptr) return false;
  // Written from the last row up, so the buffer is in GL's row order without a copy.
  const int stride = outWidth * 4;
  uint8_t* dst[4] = {rgba.data() + static_cast<size_t>(outHeight - 1) * stride, nullptr, nullptr,
                     nullptr};
  const int dstStride[4] = {-stride, 0, 0, 0};
  if (sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride) != outHeight) return false;
  ++stats.conversions;
  return true;
}

// [SECTION] Public interface -----------------------------------------------------------------

KVideoReader::KVideoReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KVideoReader::~KVideoReader() = default;

std::unique_ptr<KVideoReader> KVideoReader::Open(std::span<const uint8_t> bytes,
                                                 std::string_view name, int maxSide,
                                                 KVideoOpenError* error) {
  QuietLibraryLogs();
  auto impl = std::make_unique<Impl>();
  impl->file.bytes = bytes;
  const char* container = ContainerFor(bytes, name);
  KVideoOpenError e = bytes.empty() ? KVideoOpenError::kOpenFailed : impl->open(container, maxSide);
  if (e == KVideoOpenError::kOpenFailed && std::strcmp(container, "avi") != 0) {
    // Bytes that do not parse as the container their start or name suggests are read as AVI,
    // which every stored project may rely on.
    impl = std::make_unique<Impl>();
    impl->file.bytes = bytes;
    e = impl->open("avi", maxSide);
  }
  if (error != nullptr) *error = e;
  if (e != KVideoOpenError::kNone) return nullptr;
  return std::unique_ptr<KVideoReader>(new KVideoReader(std::move(impl)));
}

int KVideoReader::width() const {
  return impl_->outWidth;
}
int KVideoReader::height() const {
  return impl_->outHeight;
}
int KVideoReader::frameCount() const {
  return impl_->frameCount;
}
double KVideoReader::durationMs() const {
  return impl_->durationMs;
}
bool KVideoReader::timestamped() const {
  return !impl_->decodeOrder;
}
int KVideoReader::FrameAt(double seconds) const {
  return impl_->frameAt(seconds);
}
int KVideoReader::lastFrame() const {
  return impl_->last >= 0 ? impl_->last : impl_->frameCount - 1;
}
bool KVideoReader::ReadFrame(int n) {
  return impl_->readFrame(n);
}
int KVideoReader::currentFrame() const {
  return impl_->current;
}
const uint8_t* KVideoReader::pixels() const {
  return impl_->rgba.data();
}
const KVideoStats& KVideoReader::stats() const {
  return impl_->stats;
}

}  // namespace drux
