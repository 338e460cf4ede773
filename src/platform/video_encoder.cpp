// video_encoder - see video_encoder.h.
//
// [SECTION] Helpers: error text, codec choice
// [SECTION] Opening: container, video stream, audio stream, header
// [SECTION] Encoding: frames, audio blocks, packets
// [SECTION] Finishing
#include "platform/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <vector>

namespace drux {

// [SECTION] Helpers: error text, codec choice

namespace {

// av_strerror writes FFmpeg's message for the code into the zeroed buffer, which is returned as a
// string.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Failures are reported through this helper, so callers may pass a null error pointer.
void Set(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// A container that cannot say (a negative answer) is given the codec to try.
bool ContainerTakes(const AVOutputFormat* format, AVCodecID id) {
  // avformat_query_codec answers 1 when the container takes the codec, 0 when it does not, and a
  // negative value when it cannot tell.
  return avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) != 0;
}

struct KCodecFree {
  // avcodec_free_context needs the pointer's address so it can null it, so the deleter passes its
  // own copy.
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using KCodecPtr = std::unique_ptr<AVCodecContext, KCodecFree>;

}  // namespace

// Everything one recording holds, owned through KVideoEncoder::s_. Its destructor frees whatever
// Open managed to create, so Open can return early at any step.
struct KVideoEncoder::KState {
  KVideoEncoderOptions options;
  AVFormatContext* format = nullptr;
  KCodecPtr video, audio;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  // The number of video frames encoded so far. It is also the next frame's pts, in the codec time
  // base of 1/fps.
  int64_t frames = 0;
  int64_t samples = 0;         // audio samples sent to the encoder
  std::vector<float> pending;  // interleaved stereo waiting for a whole encoder block
  bool headerWritten = false;
  bool finished = false;

  // The FFmpeg free calls accept null, so a state left half-built by a failed Open is freed by
  // this same code.
  ~KState() {
    sws_freeContext(scaler);
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    if (format != nullptr) {
      // The output handle exists only for containers that write a file. After Finish, avio_closep
      // has already set pb to null.
      if ((format->oformat->flags & AVFMT_NOFILE) == 0) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

// [SECTION] Opening: container, video stream, audio stream, header

namespace {

KCodecPtr OpenVideoCodec(const AVCodec* codec, const KVideoEncoderOptions& o, int width, int height,
                         bool globalHeader) {
  KCodecPtr c(avcodec_alloc_context3(codec));
  if (!c) return nullptr;
  // fps becomes a rational with a denominator of at most 100000, and the time base is its inverse,
  // so pts counts frames. Example: fps 30 gives a frame rate of 30/1, a time base of 1/30 and a
  // key frame every 30 frames; fps 0.5 gives a gop of 1.
  const AVRational rate = av_d2q(o.fps, 100000);
  c->width = width;
  c->height = height;
  c->framerate = rate;
  c->time_base = av_inv_q(rate);
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->gop_size = std::max(1, static_cast<int>(o.fps));  // a key frame a second keeps seeking cheap
  // With no B-frames, packets come out in the order the frames went in.
  c->max_b_frames = 0;
  if (codec->id == AV_CODEC_ID_H264) {
    // Near-transparent quality at the lowest cost: the fastest preset halves the time per
    // frame of the next one up for the same picture (over 40 dB on rendered frames); only
    // the file grows, by about a third.
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "crf", "16", 0);
  } else {
    // MPEG-4 gets a fixed quantiser: QSCALE is set, with global_quality in lambda units, here
    // quantiser 2.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 2;
  }
  // Containers that carry codec headers once (AVFMT_GLOBALHEADER) need this flag set before
  // avcodec_open2.
  if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c.get(), codec, nullptr) < 0) return nullptr;
  return c;
}

KCodecPtr OpenAudioCodec(const AVCodec* codec, int rate, bool globalHeader) {
  KCodecPtr c(avcodec_alloc_context3(codec));
  if (!c) return nullptr;
  // The encoder's first listed sample format is used. Open checks beforehand that FillSound can
  // write it.
  c->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  c->sample_rate = rate;
  // Two channels every time, because AddAudio and FillSound take interleaved stereo only.
  av_channel_layout_default(&c->ch_layout, 2);
  c->bit_rate = 192000;
  // A time base of one sample, so audio pts counts samples.
  c->time_base = AVRational{1, rate};
  if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c.get(), codec, nullptr) < 0) return nullptr;
  return c;
}

// The formats this file converts float stereo into.
bool KnownSampleFormat(AVSampleFormat f) {
  return f == AV_SAMPLE_FMT_FLTP || f == AV_SAMPLE_FMT_FLT || f == AV_SAMPLE_FMT_S16P ||
         f == AV_SAMPLE_FMT_S16;
}

}  // namespace

KVideoEncoder::KVideoEncoder(std::unique_ptr<KState> state) : s_(std::move(state)) {}

// A recording that was not finished is finished here, with no error text.
KVideoEncoder::~KVideoEncoder() {
  if (s_) Finish(nullptr);
}

std::unique_ptr<KVideoEncoder> KVideoEncoder::Open(const std::string& path,
                                                   const KVideoEncoderOptions& options,
                                                   std::string* error) {
  // YUV 4:2:0 stores colour at half resolution, so both sides are rounded down to even numbers.
  // Example: 641×481 is encoded as 640×480, while a width of 1 becomes 0 and is refused.
  const int width = options.width & ~1;
  const int height = options.height & ~1;
  if (width < 2 || height < 2) {
    Set(error, "a frame of " + std::to_string(options.width) + "x" +
                   std::to_string(options.height) + " pixels is too small to encode");
    return nullptr;
  }
  // Written as !(fps > 0) so that NaN is refused along with zero and negative rates.
  if (!(options.fps > 0) || options.fps > 1000) {
    Set(error, "cannot encode at " + std::to_string(options.fps) + " frames per second");
    return nullptr;
  }
  auto s = std::make_unique<KState>();
  s->options = options;
  // FFmpeg's own line about an unknown extension would only repeat the reason given below.
  const int logLevel = av_log_get_level();
  av_log_set_level(AV_LOG_QUIET);
  const int allocated = avformat_alloc_output_context2(&s->format, nullptr, nullptr, path.c_str());
  // The encoders' progress and statistics lines are noise on the player's standard error;
  // their errors still show.
  av_log_set_level(std::min(logLevel, AV_LOG_ERROR));
  if (allocated < 0 || s->format == nullptr) {
    // Tells a missing extension from an unknown one: the dot must come after the last slash.
    // Example: "out.d/clip" has no extension, while "clip.xyz" reports '.xyz'.
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    Set(error, hasExtension ? "no video container is known for '" + path.substr(dot) + "'"
                            : "the file name needs an extension that names a container (.mp4)");
    return nullptr;
  }
  const AVOutputFormat* container = s->format->oformat;
  const bool globalHeader = (container->flags & AVFMT_GLOBALHEADER) != 0;

  // Video: H.264 first, then MPEG-4 part 2, each only if the container takes it and it opens.
  for (AVCodecID id : {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4}) {
    // When H.264 is not allowed, only MPEG-4 part 2 is tried.
    if (id == AV_CODEC_ID_H264 && !options.allowH264) continue;
    if (!ContainerTakes(container, id)) continue;
    const AVCodec* codec = avcodec_find_encoder(id);
    if (codec == nullptr) continue;
    // A codec that fails to open falls through to the next candidate.
    s->video = OpenVideoCodec(codec, options, width, height, globalHeader);
    if (s->video) break;
  }
  if (!s->video) {
    Set(error, std::string("no H.264 or MPEG-4 encoder for the ") + container->name +
                   " container in this FFmpeg");
    return nullptr;
  }
  s->videoStream = avformat_new_stream(s->format, nullptr);
  // Parameters are copied after the codec is open, so the stream also carries the header data that
  // opening produced.
  if (s->videoStream == nullptr ||
      avcodec_parameters_from_context(s->videoStream->codecpar, s->video.get()) < 0) {
    Set(error, "cannot add a video stream");
    return nullptr;
  }
  // The stream's time base is only a request; the muxer may change it when the header is written,
  // which is why Encode rescales every packet.
  s->videoStream->time_base = s->video->time_base;
  s->videoStream->avg_frame_rate = s->video->framerate;

  if (options.audio) {
    for (AVCodecID id : {AV_CODEC_ID_AAC, AV_CODEC_ID_MP2}) {
      if (!ContainerTakes(container, id)) continue;
      const AVCodec* codec = avcodec_find_encoder(id);
      // An encoder whose first sample format FillSound cannot write is passed over before it is
      // opened.
      if (codec == nullptr || codec->sample_fmts == nullptr ||
          !KnownSampleFormat(codec->sample_fmts[0]))
        continue;
      s->audio = OpenAudioCodec(codec, options.audioRate, globalHeader);
      if (s->audio) break;
    }
    if (!s->audio) {
      Set(error, std::string("no AAC or MP2 audio encoder for the ") + container->name +
                     " container in this FFmpeg");
      return nullptr;
    }
    s->audioStream = avformat_new_stream(s->format, nullptr);
    if (s->audioStream == nullptr ||
        avcodec_parameters_from_context(s->audioStream->codecpar, s->audio.get()) < 0) {
      Set(error, "cannot add an audio stream");
      return nullptr;
    }
    s->audioStream->time_base = s->audio->time_base;
    s->sound = av_frame_alloc();
    if (s->sound == nullptr) return nullptr;
    s->sound->format = s->audio->sample_fmt;
    s->sound->sample_rate = s->audio->sample_rate;
    av_channel_layout_copy(&s->sound->ch_layout, &s->audio->ch_layout);
    // Encoders that take any block size still get blocks of a sensible length.
    s->sound->nb_samples = s->audio->frame_size > 0 ? s->audio->frame_size : 1024;
    // The audio frame's buffer is allocated once here for a whole block and reused by AddAudio and
    // Finish.
    if (av_frame_get_buffer(s->sound, 0) < 0) {
      Set(error, "out of memory");
      return nullptr;
    }
  }

  s->picture = av_frame_alloc();
  s->packet = av_packet_alloc();
  if (s->picture == nullptr || s->packet == nullptr) {
    Set(error, "out of memory");
    return nullptr;
  }
  // The picture is a YUV 4:2:0 frame of the even size, refilled from RGBA on each AddFrame.
  s->picture->format = s->video->pix_fmt;
  s->picture->width = width;
  s->picture->height = height;
  if (av_frame_get_buffer(s->picture, 0) < 0) {
    Set(error, "out of memory");
    return nullptr;
  }
  // Same size in and out: a colour conversion only, the odd last row or column left out.
  s->scaler = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                             SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (s->scaler == nullptr) {
    Set(error, "no RGBA to YUV conversion");
    return nullptr;
  }

  // Containers flagged AVFMT_NOFILE do their own output, so no file is opened for them.
  if ((container->flags & AVFMT_NOFILE) == 0) {
    const int rc = avio_open(&s->format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
      Set(error, AvError(rc));
      return nullptr;
    }
  }
  const int rc = avformat_write_header(s->format, nullptr);
  if (rc < 0) {
    Set(error, "cannot write the " + std::string(container->name) + " header: " + AvError(rc));
    // Nothing playable was begun; leave no empty file behind.
    if ((container->flags & AVFMT_NOFILE) == 0) {
      avio_closep(&s->format->pb);
      std::remove(path.c_str());
    }
    return nullptr;
  }
  // headerWritten tells Finish that a trailer is due.
  s->headerWritten = true;
  // A KVideoEncoder comes to exist only here, after the header is written; every earlier return
  // frees the partial state through KState's destructor.
  return std::unique_ptr<KVideoEncoder>(new KVideoEncoder(std::move(s)));
}

// [SECTION] Encoding: frames, audio blocks, packets

namespace {

// Sends one frame (null: drain) and writes every packet that comes out.
bool Encode(AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVPacket* packet,
            const AVFrame* frame, std::string* error) {
  // A null frame starts draining, and AVERROR_EOF then only means draining had already begun, so
  // it is not treated as an error.
  int rc = avcodec_send_frame(codec, frame);
  if (rc < 0 && !(frame == nullptr && rc == AVERROR_EOF)) {
    Set(error, "encoding failed: " + AvError(rc));
    return false;
  }
  for (;;) {
    // Packets are pulled until the encoder wants more input (EAGAIN) or has nothing left after
    // draining (EOF).
    rc = avcodec_receive_packet(codec, packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) {
      Set(error, "encoding failed: " + AvError(rc));
      return false;
    }
    // Timestamps are moved from the codec's time base to the stream's, which the muxer may have
    // changed.
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    // av_interleaved_write_frame takes the packet's data and leaves the packet blank, so the same
    // packet serves the next receive.
    rc = av_interleaved_write_frame(format, packet);
    if (rc < 0) {
      Set(error, "cannot write: " + AvError(rc));
      return false;
    }
  }
}

// Interleaved float stereo into the encoder's frame, whatever its sample layout.
void FillSound(AVFrame* frame, const float* in, int count) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  for (int i = 0; i < count; ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      // Samples are clamped to [-1, 1] before conversion. 16-bit output scales by 32767 and
      // truncates, so 0.5 gives 16383 and -1.0 gives -32767.
      const float v = std::clamp(in[i * 2 + ch], -1.0f, 1.0f);
      switch (format) {
        case AV_SAMPLE_FMT_FLTP:
          // Planar formats put each channel in its own plane, with data[0] for left and data[1]
          // for right. Packed formats interleave both channels in data[0].
          reinterpret_cast<float*>(frame->data[ch])[i] = v;
          break;
        case AV_SAMPLE_FMT_FLT:
          reinterpret_cast<float*>(frame->data[0])[i * 2 + ch] = v;
          break;
        case AV_SAMPLE_FMT_S16P:
          reinterpret_cast<int16_t*>(frame->data[ch])[i] = static_cast<int16_t>(v * 32767.0f);
          break;
        // The default case writes packed 16-bit, the last format that KnownSampleFormat lets
        // through.
        default:
          reinterpret_cast<int16_t*>(frame->data[0])[i * 2 + ch] =
              static_cast<int16_t>(v * 32767.0f);
          break;
      }
    }
  }
}

}  // namespace

bool KVideoEncoder::AddFrame(const uint8_t* rgba, bool bottomUp, std::string* error) {
  KState& s = *s_;
  if (s.finished) {
    Set(error, "the recording is finished");
    return false;
  }
  // The encoder may still hold a reference to the last picture, so the frame is made writable,
  // copied if shared, before it is overwritten.
  if (av_frame_make_writable(s.picture) < 0) {
    Set(error, "out of memory");
    return false;
  }
  // The caller's RGBA rows are options.width pixels long, while the scaler reads only the
  // even-rounded width and height.
  const int stride = s.options.width * 4;
  const uint8_t* first = rgba;
  int lineStep = stride;
  if (bottomUp) {
    // GL's first row is the picture's last: walk the rows backwards.
    first = rgba + static_cast<size_t>(s.options.height - 1) * stride;
    lineStep = -stride;
  }
  const uint8_t* const planes[1] = {first};
  const int strides[1] = {lineStep};
  sws_scale(s.scaler, planes, strides, 0, s.video->height, s.picture->data, s.picture->linesize);
  // frames is advanced only after the frame is encoded, so a failed frame leaves no gap in the
  // timestamps.
  s.picture->pts = s.frames;
  if (!Encode(s.format, s.video.get(), s.videoStream, s.packet, s.picture, error)) return false;
  ++s.frames;
  return true;
}

bool KVideoEncoder::AddAudio(const float* interleaved, int frames, std::string* error) {
  KState& s = *s_;
  // Without an audio stream, the samples are accepted and dropped; an empty call is also accepted.
  if (!s.audio || frames <= 0) return true;
  if (s.finished) {
    Set(error, "the recording is finished");
    return false;
  }
  // New samples join what earlier calls left over, since the encoder takes only whole blocks of
  // nb_samples.
  s.pending.insert(s.pending.end(), interleaved, interleaved + static_cast<size_t>(frames) * 2);
  const int block = s.sound->nb_samples;
  size_t used = 0;
  // Example: with a block of 1024, 500 frames pending and 1600 added make 2100. Two blocks go out
  // and 52 frames stay pending.
  while (s.pending.size() - used >= static_cast<size_t>(block) * 2) {
    if (av_frame_make_writable(s.sound) < 0) {
      Set(error, "out of memory");
      return false;
    }
    FillSound(s.sound, s.pending.data() + used, block);
    // pts counts samples in the 1/rate time base, so each block starts where the last one ended.
    s.sound->pts = s.samples;
    s.samples += block;
    used += static_cast<size_t>(block) * 2;
    if (!Encode(s.format, s.audio.get(), s.audioStream, s.packet, s.sound, error)) return false;
  }
  // Consumed samples are erased once, after the loop, rather than block by block.
  s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(used));
  return true;
}

// [SECTION] Finishing

bool KVideoEncoder::Finish(std::string* error) {
  KState& s = *s_;
  if (s.finished) return true;
  // finished is set before any work, so a second call, or the destructor after an explicit Finish,
  // returns at once.
  s.finished = true;
  bool ok = true;
  if (s.audio && !s.pending.empty()) {
    // The tail: a short last block where the encoder allows one, else padded with silence.
    const int block = s.sound->nb_samples;
    const int have = static_cast<int>(s.pending.size() / 2);
    const bool small = (s.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    // Example: with a block of 1024 and 52 frames left, the frame is filled with those 52 and 972
    // frames of silence. With small last frames allowed, only 52 are sent and samples grows by 52;
    // otherwise it grows by 1024.
    s.pending.resize(static_cast<size_t>(block) * 2, 0.0f);
    if (av_frame_make_writable(s.sound) >= 0) {
      FillSound(s.sound, s.pending.data(), block);
      if (small) s.sound->nb_samples = have;
      s.sound->pts = s.samples;
      s.samples += s.sound->nb_samples;
      ok = Encode(s.format, s.audio.get(), s.audioStream, s.packet, s.sound, error) && ok;
      // nb_samples is set back so the frame again describes a full block.
      s.sound->nb_samples = block;
    }
    s.pending.clear();
  }
  // Drains both encoders with a null frame. Because Encode comes before "&& ok", each step runs
  // even after an earlier failure.
  ok = Encode(s.format, s.video.get(), s.videoStream, s.packet, nullptr, error) && ok;
  if (s.audio) ok = Encode(s.format, s.audio.get(), s.audioStream, s.packet, nullptr, error) && ok;
  // The trailer's and the close's messages are set only when nothing failed before, so an earlier
  // reason is kept.
  if (s.headerWritten) {
    const int rc = av_write_trailer(s.format);
    if (rc < 0 && ok) {
      Set(error, "cannot finish the file: " + AvError(rc));
      ok = false;
    }
  }
  // pb is closed and nulled here, so the destructor later finds it null.
  if ((s.format->oformat->flags & AVFMT_NOFILE) == 0) {
    const int rc = avio_closep(&s.format->pb);
    if (rc < 0 && ok) {
      Set(error, "cannot close the file: " + AvError(rc));
      ok = false;
    }
  }
  return ok;
}

const char* KVideoEncoder::videoCodec() const {
  // The name of the FFmpeg encoder that Open settled on.
  return s_->video->codec->name;
}
const char* KVideoEncoder::audioCodec() const {
  // An empty string when the recording has no audio.
  return s_->audio ? s_->audio->codec->name : "";
}
int KVideoEncoder::encodedWidth() const {
  // The even-rounded width, which may be one less than the width asked for.
  return s_->video->width;
}
int KVideoEncoder::encodedHeight() const {
  return s_->video->height;
}
int64_t KVideoEncoder::framesWritten() const {
  // The number of frames that AddFrame encoded without failing.
  return s_->frames;
}

}  // namespace drux
