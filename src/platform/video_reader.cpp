// video_reader - see video_reader.h. FFmpeg headers stay inside platform/ (here and the encoder).
//
// Sections: [Memory file] [Opening] [Frame selection] [Conversion]
//
// Frame n is the one whose timestamp maps to n: index = round((pts - start) / frameTs), with
// frameTs the frame duration in the stream's time base (1 for AVI, whose time base is the
// frame rate). A stream with gaps shows the last frame at or before n.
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

// The container chosen by the embedded name; AVI for any other name.
const char* DemuxerForName(std::string_view name) {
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

// A timestamp computed in double, limited to what int64 holds (INT64_MIN stays a marker).
int64_t TimestampAt(double t) {
  if (!(t > -9.0e18)) return -static_cast<int64_t>(9e18);
  if (t > 9.0e18) return static_cast<int64_t>(9e18);
  return static_cast<int64_t>(std::llround(t));
}

void QuietLibraryLogs() {
  // Embedded clips are not the user's to fix; FFmpeg's per-packet complaints would flood
  // standard error. A caller that set its own level keeps it.
  if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_QUIET);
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
  bool hasPending = false;
  SwsContext* sws = nullptr;
  int streamIndex = -1;
  AVStream* stream = nullptr;

  int outWidth = 0, outHeight = 0;
  int frameCount = 0;
  double durationMs = 0.0;
  int64_t startTs = 0;
  double frameTs = 1.0;

  int current = -1;        // frame whose image is in rgba
  int consumed = -1;       // last frame index taken from the decoder since the last seek
  int64_t lastPts = 0;     // timestamp of the last frame taken from the decoder
  bool drained = false;    // the decoder reached the end; the next frame needs a seek
  bool flushSent = false;  // the end-of-stream packet went to the decoder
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

  KVideoOpenError open(std::string_view name, int maxSide);
  bool readFrame(int n);
  bool seekTo(int64_t target);
  bool nextFrame(AVFrame* out);
  int indexOf(int64_t pts) const;
  bool convert(const AVFrame* f);
};

KVideoOpenError KVideoReader::Impl::open(std::string_view name, int maxSide) {
  const AVInputFormat* demuxer = av_find_input_format(DemuxerForName(name));
  if (demuxer == nullptr) return KVideoOpenError::kNoDemuxer;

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
  if (std::strcmp(demuxer->name, "avi") != 0) {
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
  // One thread: frames come out as soon as their packet goes in, which keeps seeking exact and
  // the next-frame path short.
  codec->thread_count = 1;
  codec->pkt_timebase = stream->time_base;
  if (avcodec_open2(codec, decoder, nullptr) < 0) return KVideoOpenError::kNoDecoder;

  packet = av_packet_alloc();
  if (packet == nullptr) return KVideoOpenError::kOpenFailed;

  // Timing: AVI states a frame rate and a length in frames; other containers a duration.
  const AVRational tb = stream->time_base;
  if (tb.num <= 0 || tb.den <= 0) return KVideoOpenError::kOpenFailed;
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  const bool haveRate = rate.num > 0 && rate.den > 0;
  // Containers that time the whole file rather than the stream (Matroska) state it there.
  double seconds = 0.0;
  if (stream->duration > 0) {
    seconds = static_cast<double>(stream->duration) * av_q2d(tb);
  } else if (format->duration > 0) {
    seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
  }
  double frames = 0.0;
  if (stream->nb_frames > 0) {
    frames = static_cast<double>(stream->nb_frames);
  } else if (std::strcmp(demuxer->name, "avi") != 0) {
    // No stated length (Matroska): count the stream's packets once; the bytes are in memory.
    // The AVI header's own count stays authoritative, as stored projects rely on it.
    int64_t packets = 0;
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == streamIndex) ++packets;
      av_packet_unref(packet);
    }
    if (av_seek_frame(format, streamIndex, INT64_MIN, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) < 0) {
      return KVideoOpenError::kOpenFailed;
    }
    frames = static_cast<double>(packets);
  }
  if (!(frames >= 1.0)) return KVideoOpenError::kNoFrames;
  frameCount = static_cast<int>(std::min(frames, static_cast<double>(INT_MAX)));
  // The duration is the time of frameCount frames. An AVI stream's time base is its scale /
  // rate, one tick per frame; the demuxer's own duration is an estimate (it shortens it for a
  // truncated file, which would slow the video down) and is not used there.
  double frameMs = 0.0;
  if (std::strcmp(demuxer->name, "avi") == 0) {
    frameMs = av_q2d(tb) * 1000.0;
    frameTs = 1.0;
  } else if (haveRate) {
    frameMs = 1000.0 / av_q2d(rate);
    frameTs = 1.0 / (av_q2d(rate) * av_q2d(tb));
  } else if (seconds > 0.0) {
    frameMs = seconds * 1000.0 / frameCount;
    frameTs = seconds / av_q2d(tb) / frameCount;
  }
  if (!(frameTs > 0.0) || !std::isfinite(frameTs)) frameTs = 1.0;
  durationMs = frameMs > 0.0 && std::isfinite(frameMs) ? frameMs * frameCount : 0.0;
  startTs = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;

  pulled = av_frame_alloc();
  chosen = av_frame_alloc();
  pending = av_frame_alloc();
  if (pulled == nullptr || chosen == nullptr || pending == nullptr) {
    return KVideoOpenError::kOpenFailed;
  }
  rgba.assign(static_cast<size_t>(outWidth) * outHeight * 4, 0);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  lastPts = startTs;  // the demuxer stands at the first frame
  return KVideoOpenError::kNone;
}

// [SECTION] Frame selection ------------------------------------------------------------------

// Timestamps come from the file: worked in double so that no subtraction can overflow.
int KVideoReader::Impl::indexOf(int64_t pts) const {
  const double i = std::round((static_cast<double>(pts) - static_cast<double>(startTs)) / frameTs);
  return static_cast<int>(std::clamp(i, -1.0, static_cast<double>(INT_MAX)));
}

// The next decoded frame in presentation order, or false at the end of the stream.
bool KVideoReader::Impl::nextFrame(AVFrame* out) {
  if (hasPending) {
    av_frame_move_ref(out, pending);
    hasPending = false;
    return true;
  }
  while (true) {
    const int r = avcodec_receive_frame(codec, out);
    if (r == 0) {
      ++stats.framesDecoded;
      return true;
    }
    if (r != AVERROR(EAGAIN)) {
      drained = true;  // end of stream, or a decoder that gave up
      return false;
    }
    if (flushSent) {
      drained = true;
      return false;
    }
    // Feed packets of our stream; damaged packets are skipped, as a player would.
    bool sent = false;
    while (!sent) {
      const int rr = av_read_frame(format, packet);
      if (rr < 0) {
        avcodec_send_packet(codec, nullptr);
        flushSent = true;
        break;
      }
      if (packet->stream_index == streamIndex) {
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
  drained = flushSent = false;
  consumed = -1;
  lastPts = INT64_MIN;
  return true;
}

bool KVideoReader::Impl::readFrame(int n) {
  if (n < 0 || n >= frameCount) return false;
  if (n == current) return true;
  const int64_t target = TimestampAt(static_cast<double>(startTs) + n * frameTs);

  // Decoding on is cheaper than a seek when no key frame lies between here and the target.
  bool forward = !drained && n > consumed;
  if (forward && lastPts != INT64_MIN) {
    const AVIndexEntry* key =
        avformat_index_get_entry_from_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
    // The next frame always decodes on, even across a key frame.
    if (n != consumed + 1 && (key == nullptr || key->timestamp > lastPts)) forward = false;
  } else {
    forward = forward && lastPts != INT64_MIN;
  }
  if (!forward && !seekTo(target)) return false;

  bool have = false;
  while (nextFrame(pulled)) {
    int64_t pts = pulled->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = pulled->pts;
    if (pts == AV_NOPTS_VALUE) {
      // Untimed frames count on from the last one.
      pts = lastPts == INT64_MIN ? target : TimestampAt(static_cast<double>(lastPts) + frameTs);
    }
    const int index = indexOf(pts);
    if (index > n && have) {
      av_frame_move_ref(pending, pulled);
      hasPending = true;
      break;
    }
    lastPts = pts;
    consumed = std::max(consumed, index);
    av_frame_unref(chosen);
    av_frame_move_ref(chosen, pulled);
    have = true;
    if (index >= n) break;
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
  KVideoOpenError e = bytes.empty() ? KVideoOpenError::kOpenFailed : impl->open(name, maxSide);
  if (e == KVideoOpenError::kOpenFailed && std::strcmp(DemuxerForName(name), "avi") != 0) {
    // A clip whose name promises another container but that does not parse as one is read as
    // AVI, which every stored project may rely on.
    impl = std::make_unique<Impl>();
    impl->file.bytes = bytes;
    e = impl->open({}, maxSide);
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
