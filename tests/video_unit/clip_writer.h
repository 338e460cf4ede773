// clip_writer - video clips made in memory by FFmpeg's encoders (its own, and libx264 for
// H.264) and muxers, for the video tests and the video benchmark.
//
// Frame i is filled by a callback in RGB24 (rows top first), converted to the encoder's pixel
// format with libswscale, encoded, and muxed into the container (AVI by default) written to a
// seekable memory file (the AVI muxer goes back to fill in the header's frame counts). Options:
// B-frames, presentation times of one's own (a variable frame rate), and an interleaved MP3
// sound stream. FrameColour/FrameFromColour encode a frame index in a flat colour coarse enough
// to survive lossy codecs.
// Header-only: the test folders and the benchmark include it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace drux::test {

// Five levels per channel: 125 frames told apart after a lossy round trip (levels 52 apart).
inline constexpr int kColourLevels[5] = {24, 76, 128, 180, 232};

inline std::array<uint8_t, 3> FrameColour(int i) {
  i %= 125;
  return {static_cast<uint8_t>(kColourLevels[i % 5]),
          static_cast<uint8_t>(kColourLevels[(i / 5) % 5]),
          static_cast<uint8_t>(kColourLevels[(i / 25) % 5])};
}

// The frame index a colour stands for (nearest level per channel).
inline int FrameFromColour(const uint8_t* rgb) {
  auto level = [](int v) {
    int best = 0;
    for (int k = 1; k < 5; ++k)
      if (std::abs(v - kColourLevels[k]) < std::abs(v - kColourLevels[best])) best = k;
    return best;
  };
  return level(rgb[0]) + 5 * level(rgb[1]) + 25 * level(rgb[2]);
}

struct KClipSpec {
  AVCodecID codec = AV_CODEC_ID_MPEG4;
  int width = 64, height = 48;
  int frames = 30;
  int fps = 25;
  int gop = 10;     // key frame every gop frames
  int bFrames = 0;  // B-frames between reference frames (MPEG-4 part 2, H.264)
  // Presentation time of each frame in milliseconds (time base 1/1000); empty: frame i at i/fps.
  std::vector<int64_t> timesMs;
  bool mp3 = false;  // an MP3 sound stream (a 440 Hz tone) interleaved with the video
  const char* container = "avi";
  // Fills frame i (RGB24, rows top first, stride width * 3). Default: FrameColour(i) flat.
  std::function<void(int i, uint8_t* rgb, int width, int height)> fill;
};

namespace detail {

struct KMemoryOut {
  std::vector<uint8_t> bytes;
  int64_t pos = 0;
};

inline int WriteOut(void* opaque, uint8_t* buf, int size) {
  auto* m = static_cast<KMemoryOut*>(opaque);
  if (m->pos + size > static_cast<int64_t>(m->bytes.size())) m->bytes.resize(m->pos + size);
  std::memcpy(m->bytes.data() + m->pos, buf, static_cast<size_t>(size));
  m->pos += size;
  return size;
}

inline int64_t SeekOut(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<KMemoryOut*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(m->bytes.size());
  whence &= ~AVSEEK_FORCE;
  int64_t p = whence == SEEK_SET   ? offset
              : whence == SEEK_CUR ? m->pos + offset
                                   : static_cast<int64_t>(m->bytes.size()) + offset;
  if (p < 0) return -1;
  m->pos = p;
  return p;
}

// The MP3 stream beside the video: a tone, encoded up to a time as the video advances.
struct KToneStream {
  AVCodecContext* enc = nullptr;
  AVStream* st = nullptr;
  AVFrame* frame = nullptr;
  int64_t samples = 0;

  bool open(AVFormatContext* fmt) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (codec == nullptr) return false;
    st = avformat_new_stream(fmt, nullptr);
    enc = avcodec_alloc_context3(codec);
    enc->sample_rate = 44100;
    enc->sample_fmt = AV_SAMPLE_FMT_S16P;
    av_channel_layout_default(&enc->ch_layout, 1);
    enc->bit_rate = 64000;
    enc->time_base = AVRational{1, 44100};
    if (avcodec_open2(enc, codec, nullptr) < 0) return false;
    avcodec_parameters_from_context(st->codecpar, enc);
    st->time_base = enc->time_base;
    frame = av_frame_alloc();
    frame->format = enc->sample_fmt;
    frame->nb_samples = enc->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    frame->sample_rate = 44100;
    return av_frame_get_buffer(frame, 0) >= 0;
  }
  // Encodes the tone up to `seconds` (all of it when `flush`) and muxes the packets.
  void encodeTo(AVFormatContext* fmt, AVPacket* pkt, double seconds, bool flush) {
    while (static_cast<double>(samples) / 44100.0 < seconds) {
      av_frame_make_writable(frame);
      auto* out = reinterpret_cast<int16_t*>(frame->data[0]);
      for (int k = 0; k < frame->nb_samples; ++k)
        out[k] =
            static_cast<int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 *
                                                   static_cast<double>(samples + k) / 44100.0));
      frame->pts = samples;
      samples += frame->nb_samples;
      avcodec_send_frame(enc, frame);
      drainTo(fmt, pkt);
    }
    if (flush) {
      avcodec_send_frame(enc, nullptr);
      drainTo(fmt, pkt);
    }
  }
  void drainTo(AVFormatContext* fmt, AVPacket* pkt) {
    while (avcodec_receive_packet(enc, pkt) == 0) {
      // The encoder's priming samples would start the sound before the picture and shift the
      // whole file's timeline; the tone starts at 0 instead.
      pkt->pts += enc->initial_padding;
      pkt->dts += enc->initial_padding;
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(fmt, pkt);
    }
  }
  ~KToneStream() {
    av_frame_free(&frame);
    avcodec_free_context(&enc);
  }
};

inline AVPixelFormat EncoderFormat(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MJPEG:
      return AV_PIX_FMT_YUVJ420P;
    case AV_CODEC_ID_RAWVIDEO:
      return AV_PIX_FMT_BGR24;
    default:
      return AV_PIX_FMT_YUV420P;
  }
}

}  // namespace detail

// The file's bytes; empty when FFmpeg refused (the reason on stderr).
inline std::vector<uint8_t> MakeClip(const KClipSpec& shape) {
  using namespace detail;
  auto fail = [](const char* what) {
    std::fprintf(stderr, "clip_writer: %s\n", what);
    return std::vector<uint8_t>{};
  };
  const AVCodec* codec = avcodec_find_encoder(shape.codec);
  if (codec == nullptr) return fail("no encoder");
  KMemoryOut out;
  constexpr int kBuf = 64 * 1024;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBuf));
  AVIOContext* io = avio_alloc_context(buffer, kBuf, 1, &out, nullptr, WriteOut, SeekOut);
  AVFormatContext* fmt = nullptr;
  avformat_alloc_output_context2(&fmt, nullptr, shape.container, nullptr);
  if (io == nullptr || fmt == nullptr) return fail("no muxer");
  fmt->pb = io;
  fmt->flags |= AVFMT_FLAG_CUSTOM_IO;

  AVStream* st = avformat_new_stream(fmt, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = shape.width;
  enc->height = shape.height;
  enc->pix_fmt = EncoderFormat(shape.codec);
  const bool timed = !shape.timesMs.empty();
  enc->time_base = timed ? AVRational{1, 1000} : AVRational{1, shape.fps};
  enc->framerate = AVRational{shape.fps, 1};
  enc->gop_size = shape.gop;
  enc->max_b_frames = shape.bFrames;
  enc->thread_count = 1;
  if (shape.codec == AV_CODEC_ID_H264) {
    // Flat test frames would make every frame a scene cut, and adaptive B-frames none at all.
    av_opt_set(enc->priv_data, "x264-params", "scenecut=0:b-adapt=0", 0);
    av_opt_set(enc->priv_data, "preset", "veryfast", 0);
  }
  if (shape.codec == AV_CODEC_ID_MPEG4) {
    enc->bit_rate = 2'000'000;
    // Every frame of a test clip is a new colour: without this each one would be a key frame.
    av_opt_set_int(enc, "sc_threshold", 1'000'000'000, AV_OPT_SEARCH_CHILDREN);
  }
  if (shape.codec == AV_CODEC_ID_MJPEG) {
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 3;
  }
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(enc, codec, nullptr) < 0) return fail("encoder would not open");
  avcodec_parameters_from_context(st->codecpar, enc);
  st->time_base = enc->time_base;
  KToneStream tone;
  if (shape.mp3 && !tone.open(fmt)) return fail("no MP3 encoder");
  if (avformat_write_header(fmt, nullptr) < 0) return fail("header");

  AVFrame* frame = av_frame_alloc();
  frame->format = enc->pix_fmt;
  frame->width = shape.width;
  frame->height = shape.height;
  av_frame_get_buffer(frame, 0);
  SwsContext* sws =
      sws_getContext(shape.width, shape.height, AV_PIX_FMT_RGB24, shape.width, shape.height,
                     enc->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
  std::vector<uint8_t> rgb(static_cast<size_t>(shape.width) * shape.height * 3);
  AVPacket* pkt = av_packet_alloc();
  // A packet's duration: the muxers time the last frame by it.
  auto durationOf = [&](int64_t pts) -> int64_t {
    if (!timed) return 1;
    const auto& t = shape.timesMs;
    for (size_t k = 0; k + 1 < t.size(); ++k)
      if (t[k] == pts) return t[k + 1] - t[k];
    return 1000 / shape.fps;
  };
  auto drain = [&]() {
    while (avcodec_receive_packet(enc, pkt) == 0) {
      if (pkt->duration <= 0) pkt->duration = durationOf(pkt->pts);
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(fmt, pkt);
    }
  };
  for (int i = 0; i < shape.frames; ++i) {
    if (shape.fill) {
      shape.fill(i, rgb.data(), shape.width, shape.height);
    } else {
      const auto c = FrameColour(i);
      for (size_t p = 0; p < rgb.size(); p += 3) std::memcpy(&rgb[p], c.data(), 3);
    }
    av_frame_make_writable(frame);
    const uint8_t* src[1] = {rgb.data()};
    const int srcStride[1] = {shape.width * 3};
    sws_scale(sws, src, srcStride, 0, shape.height, frame->data, frame->linesize);
    frame->pts = timed ? shape.timesMs[static_cast<size_t>(i) % shape.timesMs.size()] : i;
    frame->pict_type = (i % shape.gop == 0) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    avcodec_send_frame(enc, frame);
    drain();
    if (shape.mp3) tone.encodeTo(fmt, pkt, static_cast<double>(i + 1) / shape.fps, false);
  }
  avcodec_send_frame(enc, nullptr);
  drain();
  if (shape.mp3) tone.encodeTo(fmt, pkt, static_cast<double>(shape.frames) / shape.fps, true);
  av_write_trailer(fmt);

  av_packet_free(&pkt);
  sws_freeContext(sws);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(fmt);
  av_freep(&io->buffer);
  avio_context_free(&io);
  return std::move(out.bytes);
}

// Finds a four-byte tag; -1 when absent.
inline int64_t FindTag(const std::vector<uint8_t>& bytes, const char* tag, size_t from = 0) {
  for (size_t i = from; i + 4 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], tag, 4) == 0) return static_cast<int64_t>(i);
  return -1;
}

inline void Put32(std::vector<uint8_t>& bytes, int64_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k)
    bytes[static_cast<size_t>(at + k)] = static_cast<uint8_t>(v >> (8 * k));
}

// The clip cut `keep` bytes into the chunk of video frame `frame` (its "00dc" tag), as a file
// whose writing stopped there; empty when the clip has no such chunk.
inline std::vector<uint8_t> CutInsideFrame(std::vector<uint8_t> bytes, int frame, size_t keep) {
  int64_t chunk = FindTag(bytes, "movi");
  for (int k = 0; k <= frame && chunk > 0; ++k)
    chunk = FindTag(bytes, "00dc", static_cast<size_t>(chunk) + 4);
  if (chunk <= 0) return {};
  bytes.resize(std::min(bytes.size(), static_cast<size_t>(chunk) + keep));
  return bytes;
}

// The clip with every statement of its length set to 0 frames: avih's total frames, the video
// strh's length and the OpenDML dmlh total.
inline std::vector<uint8_t> WithZeroFrameCount(std::vector<uint8_t> bytes) {
  // avih: 'avih' size, then microsec, maxbytes, padding, flags, totalframes (offset 8 + 16).
  if (int64_t a = FindTag(bytes, "avih"); a >= 0) Put32(bytes, a + 8 + 16, 0);
  // strh: 'strh' size, fccType, handler, flags, prio/lang, initial, scale, rate, start, length.
  if (int64_t s = FindTag(bytes, "strh"); s >= 0) Put32(bytes, s + 8 + 32, 0);
  if (int64_t d = FindTag(bytes, "dmlh"); d >= 0) Put32(bytes, d + 8, 0);
  return bytes;
}

}  // namespace drux::test
