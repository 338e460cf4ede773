// video_bench - the video reader on two 640 x 480 clips made in memory by FFmpeg's encoders
// (250 frames, a key frame every 12): MPEG-4 part 2 without B-frames, and H.264 (libx264) with
// two B-frames between references, whose pictures leave the decoder late and reordered. Each
// runs against bare libavcodec loops over the same bytes in the same run:
//   Consecutive: open, then frames 0..99 in order. Ours decodes and converts each to RGBA; the
//     bare loop only decodes (the limit), and a second bare loop decodes and converts with
//     libswscale to the same RGB0 layout as ours (the same work without our bookkeeping).
//   Random: 100 frame indices drawn once (seed 1), each shown in turn. Ours seeks to the key
//     frame before each and decodes forward (or decodes on when that is cheaper); the bare loop
//     seeks with AVSEEK_FLAG_BACKWARD for every index and decodes up to its timestamp,
//     converting the frame it stops at (for the B-frame clip that is not always the right
//     frame: it is the cost of the plainest loop, not a correct one).
//   Upload: one 640 x 480 RGBA frame with glTexSubImage2D into the texture, then glFinish
//     (offscreen Mesa llvmpipe), and the whole Load AVI path per frame (decode, convert, upload).
// Decoders run on one thread everywhere. The clip is the benchmark's argument: 0 MPEG-4, 1 H.264
// with B-frames.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "../tests/common/embedded_block.h"
#include "../tests/video_unit/clip_writer.h"
#include "bench_gl.h"
#include "bitmap/texture.h"
#include "bitmap/video_texture.h"
#include "engine/class_table.h"
#include "engine/operator.h"
#include "engine/player.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "platform/sdl_window.h"
#include "platform/video_reader.h"

namespace drux {
namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 250, kRun = 100;

// Detail that moves: a gradient, a diagonal weave and a block pattern that shift each frame.
void FillMoving(int i, uint8_t* rgb, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = rgb + (static_cast<size_t>(y) * w + x) * 3;
      p[0] = static_cast<uint8_t>(x + 3 * i);
      p[1] = static_cast<uint8_t>(((x + y + 2 * i) & 32) ? 200 : 40);
      p[2] = static_cast<uint8_t>((((x + i) >> 4) ^ (y >> 4)) * 37);
    }
}

std::vector<uint8_t> MakeBenchClip(AVCodecID codec, int bFrames) {
  test::KClipSpec shape;
  shape.codec = codec;
  shape.width = kWidth;
  shape.height = kHeight;
  shape.frames = kFrames;
  shape.gop = 12;
  shape.bFrames = bFrames;
  shape.fill = FillMoving;
  return test::MakeClip(shape);
}

// 0: MPEG-4 part 2, no B-frames; 1: H.264 with B-frames (empty without libx264).
const std::vector<uint8_t>& Clip(int64_t kind = 0) {
  static const std::vector<uint8_t> mpeg4 = MakeBenchClip(AV_CODEC_ID_MPEG4, 0);
  static const std::vector<uint8_t> h264 = MakeBenchClip(AV_CODEC_ID_H264, 2);
  return kind == 1 ? h264 : mpeg4;
}

const std::vector<int>& RandomFrames() {
  static const std::vector<int> frames = [] {
    std::mt19937 rng(1);
    std::vector<int> f(kRun);
    for (int& n : f) n = static_cast<int>(rng() % kFrames);
    return f;
  }();
  return frames;
}

// [SECTION] The bare libavcodec loop

struct KBareMemory {
  const std::vector<uint8_t>* bytes;
  int64_t pos = 0;
};

int BareRead(void* opaque, uint8_t* buf, int size) {
  auto* m = static_cast<KBareMemory*>(opaque);
  const int64_t left = static_cast<int64_t>(m->bytes->size()) - m->pos;
  if (left <= 0) return AVERROR_EOF;
  const int n = static_cast<int>(std::min<int64_t>(left, size));
  std::memcpy(buf, m->bytes->data() + m->pos, static_cast<size_t>(n));
  m->pos += n;
  return n;
}

int64_t BareSeek(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<KBareMemory*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(m->bytes->size());
  whence &= ~AVSEEK_FORCE;
  m->pos = whence == SEEK_SET   ? offset
           : whence == SEEK_CUR ? m->pos + offset
                                : static_cast<int64_t>(m->bytes->size()) + offset;
  return m->pos;
}

// Demuxer + decoder over the clip, the plainest way FFmpeg's examples do it.
struct KBareDecoder {
  KBareMemory mem;
  AVIOContext* io = nullptr;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  std::vector<uint8_t> rgba = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 4);

  explicit KBareDecoder(const std::vector<uint8_t>& clip) : mem{&clip} {
    io = avio_alloc_context(static_cast<uint8_t*>(av_malloc(32768)), 32768, 0, &mem, BareRead,
                            nullptr, BareSeek);
    fmt = avformat_alloc_context();
    fmt->pb = io;
    avformat_open_input(&fmt, nullptr, av_find_input_format("avi"), nullptr);
    const AVCodecParameters* par = fmt->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, par);
    dec->thread_count = 1;
    avcodec_open2(dec, codec, nullptr);
  }
  ~KBareDecoder() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
  // The next frame in presentation order.
  bool Next() {
    while (true) {
      if (avcodec_receive_frame(dec, frame) == 0) return true;
      if (av_read_frame(fmt, pkt) < 0) return false;
      avcodec_send_packet(dec, pkt);
      av_packet_unref(pkt);
    }
  }
  void Convert() {
    sws = sws_getCachedContext(sws, frame->width, frame->height,
                               static_cast<AVPixelFormat>(frame->format), kWidth, kHeight,
                               AV_PIX_FMT_RGB0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t* dst[4] = {rgba.data() + static_cast<size_t>(kHeight - 1) * kWidth * 4};
    const int stride[4] = {-kWidth * 4};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
  }
};

void BM_BareDecodeConsecutive(benchmark::State& state) {
  const bool convert = state.range(1) != 0;
  const std::vector<uint8_t>& clip = Clip(state.range(0));
  if (clip.empty()) return state.SkipWithError("no encoder for this clip");
  for (auto _ : state) {
    KBareDecoder d(clip);
    for (int n = 0; n < kRun; ++n) {
      if (!d.Next()) state.SkipWithError("clip ended");
      if (convert) d.Convert();
    }
    benchmark::DoNotOptimize(d.frame->data[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_BareDecodeConsecutive)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"clip", "convert"})
    ->Unit(benchmark::kMillisecond);

void BM_BareDecodeRandom(benchmark::State& state) {
  const std::vector<uint8_t>& clip = Clip(state.range(0));
  if (clip.empty()) return state.SkipWithError("no encoder for this clip");
  for (auto _ : state) {
    KBareDecoder d(clip);
    for (int n : RandomFrames()) {
      av_seek_frame(d.fmt, 0, n, AVSEEK_FLAG_BACKWARD);
      avcodec_flush_buffers(d.dec);
      while (d.Next() && d.frame->best_effort_timestamp < n) {
      }
      d.Convert();
    }
    benchmark::DoNotOptimize(d.rgba[0]);
  }
  state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_BareDecodeRandom)->Arg(0)->Arg(1)->ArgName("clip")->Unit(benchmark::kMillisecond);

// [SECTION] Ours

void BM_ReaderConsecutive(benchmark::State& state) {
  const std::vector<uint8_t>& clip = Clip(state.range(0));
  if (clip.empty()) return state.SkipWithError("no encoder for this clip");
  for (auto _ : state) {
    auto r = KVideoReader::Open(clip, "clip.avi", 4096, nullptr);
    for (int n = 0; n < kRun; ++n) r->ReadFrame(n);
    benchmark::DoNotOptimize(r->pixels()[0]);
  }
  state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_ReaderConsecutive)->Arg(0)->Arg(1)->ArgName("clip")->Unit(benchmark::kMillisecond);

void BM_ReaderRandom(benchmark::State& state) {
  const std::vector<uint8_t>& clip = Clip(state.range(0));
  if (clip.empty()) return state.SkipWithError("no encoder for this clip");
  int64_t seeks = 0, decoded = 0;
  for (auto _ : state) {
    auto r = KVideoReader::Open(clip, "clip.avi", 4096, nullptr);
    for (int n : RandomFrames()) r->ReadFrame(n);
    benchmark::DoNotOptimize(r->pixels()[0]);
    seeks = r->stats().seeks;
    decoded = r->stats().framesDecoded;
  }
  state.SetItemsProcessed(state.iterations() * kRun);
  state.counters["seeks"] = static_cast<double>(seeks);
  state.counters["decoded"] = static_cast<double>(decoded);
}
BENCHMARK(BM_ReaderRandom)->Arg(0)->Arg(1)->ArgName("clip")->Unit(benchmark::kMillisecond);

// [SECTION] Upload

KPlayer* Player() {
  return bench::GLPlayer(64, 64);
}

void BM_UploadFrame(benchmark::State& state) {
  if (Player() == nullptr) return state.SkipWithError("no GL context");
  KTexture texture;
  AttachVideo(texture, Clip(), "clip.avi");
  auto r = KVideoReader::Open(Clip(), "clip.avi", 4096, nullptr);
  r->ReadFrame(7);
  glBindTexture(GL_TEXTURE_2D, texture.glName);
  for (auto _ : state) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    r->pixels());
    glFinish();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_UploadFrame)->Unit(benchmark::kMicrosecond);

void BM_LoadAVIConsecutive(benchmark::State& state) {
  if (Player() == nullptr) return state.SkipWithError("no GL context");
  for (auto _ : state) {
    KTexture texture;
    AttachVideo(texture, Clip(), "clip.avi");
    for (int n = 0; n < kRun; ++n) texture.video->showFrame(n);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_LoadAVIConsecutive)->Unit(benchmark::kMillisecond);

// [SECTION] The Load AVI operator

// The showcase's kind of clip: 160 x 120, 24 frames a second, two seconds.
const std::vector<uint8_t>& SmallClip() {
  static const std::vector<uint8_t> clip = [] {
    test::KClipSpec shape;
    shape.codec = AV_CODEC_ID_MPEG4;
    shape.width = 160;
    shape.height = 120;
    shape.frames = 48;
    shape.fps = 24;
    shape.fill = FillMoving;
    return test::MakeClip(shape);
  }();
  return clip;
}

// One execution of "Load AVI" as the engine runs it each frame (its Time animated). Arg 0: the
// time stays within one frame of the clip, so nothing is decoded (the figure to hold under
// 20 us); arg 1: every execution shows the next frame (decode, convert, one texture update,
// glFinish).
void BM_LoadAVIExecution(benchmark::State& state) {
  if (Player() == nullptr) return state.SkipWithError("no GL context");
  const KOperatorClass& cls = ClassTable()[static_cast<size_t>(FindClass("Load AVI"))];
  KOperator op(cls);
  const std::array<uint32_t, 64> defaults = DefaultSlots(cls);
  std::memcpy(op.baseValues.get(), defaults.data(), static_cast<size_t>(op.slotCount) * 4);
  op.SetBaseString(test::EmbeddedFileBlock(SmallClip(), "clip.avi"));
  const int time = op.FindParam("Time")->slot;
  const bool advance = state.range(0) != 0;
  int64_t frame = 0;
  for (auto _ : state) {
    if (advance) ++frame;
    op.SetBaseFloat(time, static_cast<float>(frame % 48) / 24.0f + 0.001f);
    op.upToDate = false;
    op.EvaluateIfNeeded();
    if (advance) glFinish();
  }
  const auto* texture = static_cast<const KTexture*>(op.output.get());
  state.counters["shown"] = texture && texture->video ? texture->video->shownFrame() : -1;
  state.counters["decoded"] = texture && texture->video && texture->video->reader()
                                  ? texture->video->reader()->stats().framesDecoded
                                  : 0;
}
BENCHMARK(BM_LoadAVIExecution)->Arg(0)->Arg(1)->ArgName("new_frame")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace drux
