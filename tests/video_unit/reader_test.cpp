// reader_test - KVideoReader on clips made by FFmpeg's MJPEG, MPEG-4 part 2 and raw video
// encoders in AVI: which frame each request shows, what a seek costs, colours and row order,
// size limits, the container chosen by name, and damaged or empty streams. The memory file's
// read and seek rules are checked on their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/video_reader.h"
#include "video_unit/clip_writer.h"

namespace drux {
namespace {

using test::FrameColour;
using test::FrameFromColour;
using test::KClipSpec;
using test::MakeClip;

// The index encoded by the pixel at (x, y), y counted from the top of the picture.
int FrameAtPixel(const KVideoReader& r, int x, int y) {
  const uint8_t* p = r.pixels() + (static_cast<size_t>(r.height() - 1 - y) * r.width() + x) * 4;
  return FrameFromColour(p);
}

std::unique_ptr<KVideoReader> OpenClip(const std::vector<uint8_t>& bytes, KVideoOpenError* e,
                                       std::string_view name = "clip.avi", int maxSide = 4096) {
  return KVideoReader::Open(bytes, name, maxSide, e);
}

// [SECTION] Frame selection per codec

struct KCodecCase {
  const char* label;
  AVCodecID codec;
};

class ReaderPerCodec : public ::testing::TestWithParam<KCodecCase> {};

TEST_P(ReaderPerCodec, ShowsTheRequestedFrameForEveryKindOfJump) {
  KClipSpec shape;
  shape.codec = GetParam().codec;
  shape.frames = 40;
  shape.gop = 10;
  const std::vector<uint8_t> clip = MakeClip(shape);
  ASSERT_FALSE(clip.empty());
  KVideoOpenError e = KVideoOpenError::kNone;
  auto r = OpenClip(clip, &e);
  ASSERT_NE(r, nullptr) << static_cast<int>(e);
  EXPECT_EQ(r->width(), 64);
  EXPECT_EQ(r->height(), 48);
  EXPECT_EQ(r->frameCount(), 40);
  EXPECT_NEAR(r->durationMs(), 40 * 40.0, 1e-6);  // 25 frames per second

  // Start, end, backward into another group, forward within one, far forward, back to 0.
  for (int n : {0, 39, 5, 6, 7, 8, 9, 10, 11, 27, 3, 38, 0, 20, 19, 1}) {
    ASSERT_TRUE(r->ReadFrame(n)) << n;
    EXPECT_EQ(r->currentFrame(), n);
    EXPECT_EQ(FrameAtPixel(*r, 0, 0), n) << "frame " << n;
    EXPECT_EQ(FrameAtPixel(*r, 63, 47), n) << "frame " << n;
  }
  EXPECT_FALSE(r->ReadFrame(40));
  EXPECT_FALSE(r->ReadFrame(-1));
  EXPECT_EQ(r->currentFrame(), 1);  // a refused request leaves the image
}

TEST_P(ReaderPerCodec, ConsecutiveFramesNeverSeekAndDecodeOnce) {
  KClipSpec shape;
  shape.codec = GetParam().codec;
  shape.frames = 30;
  const std::vector<uint8_t> clip = MakeClip(shape);
  KVideoOpenError e;
  auto r = OpenClip(clip, &e);
  ASSERT_NE(r, nullptr);
  for (int n = 0; n < 30; ++n) {
    ASSERT_TRUE(r->ReadFrame(n));
    ASSERT_EQ(FrameAtPixel(*r, 10, 10), n);
  }
  EXPECT_EQ(r->stats().seeks, 0);
  EXPECT_EQ(r->stats().framesDecoded, 30);
  EXPECT_EQ(r->stats().conversions, 30);
  // The same frame again costs nothing.
  ASSERT_TRUE(r->ReadFrame(29));
  EXPECT_EQ(r->stats().framesDecoded, 30);

  // A backward jump seeks once and decodes from the key frame at or before it: 10..13 for
  // MPEG-4 (a key frame every 10), 13 alone for the intra-only codecs.
  const bool intra = GetParam().codec != AV_CODEC_ID_MPEG4;
  ASSERT_TRUE(r->ReadFrame(13));
  EXPECT_EQ(FrameAtPixel(*r, 0, 0), 13);
  EXPECT_EQ(r->stats().seeks, 1);
  EXPECT_EQ(r->stats().framesDecoded, 30 + (intra ? 1 : 4));
  // Three ahead: MPEG-4 decodes on through its group; intra codecs seek straight to it.
  ASSERT_TRUE(r->ReadFrame(16));
  EXPECT_EQ(FrameAtPixel(*r, 0, 0), 16);
  EXPECT_EQ(r->stats().seeks, intra ? 2 : 1);
  EXPECT_EQ(r->stats().framesDecoded, 30 + (intra ? 2 : 7));
}

INSTANTIATE_TEST_SUITE_P(Codecs, ReaderPerCodec,
                         ::testing::Values(KCodecCase{"mjpeg", AV_CODEC_ID_MJPEG},
                                           KCodecCase{"mpeg4", AV_CODEC_ID_MPEG4},
                                           KCodecCase{"raw", AV_CODEC_ID_RAWVIDEO}),
                         [](const auto& info) { return std::string(info.param.label); });

// [SECTION] Colours, row order and odd widths

// Pixel (x, y) of every frame carries index x + width * y (raw video keeps colours exactly).
void FillByPosition(int, uint8_t* rgb, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto c = FrameColour(x + w * y);
      std::memcpy(rgb + (static_cast<size_t>(y) * w + x) * 3, c.data(), 3);
    }
}

TEST(Reader, OddWidthsKeepEveryPixelInPlace) {
  // Raw BGR24 rows of width 3 and 5 are padded to 12 and 16 bytes inside the AVI.
  for (int w : {3, 5, 7}) {
    KClipSpec shape;
    shape.codec = AV_CODEC_ID_RAWVIDEO;
    shape.width = w;
    shape.height = 5;
    shape.frames = 2;
    shape.fill = FillByPosition;
    const std::vector<uint8_t> clip = MakeClip(shape);
    KVideoOpenError e;
    auto r = OpenClip(clip, &e);
    ASSERT_NE(r, nullptr) << "width " << w;
    ASSERT_TRUE(r->ReadFrame(1));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = r->pixels() + (static_cast<size_t>(4 - y) * w + x) * 4;
        const auto c = FrameColour(x + w * y);
        EXPECT_EQ(p[0], c[0]) << w << " " << x << "," << y;
        EXPECT_EQ(p[1], c[1]) << w << " " << x << "," << y;
        EXPECT_EQ(p[2], c[2]) << w << " " << x << "," << y;
        EXPECT_EQ(p[3], 255);
      }
  }
}

TEST(Reader, LossyCodecsKeepTopAndBottomApart) {
  for (AVCodecID codec : {AV_CODEC_ID_MJPEG, AV_CODEC_ID_MPEG4}) {
    KClipSpec shape;
    shape.codec = codec;
    shape.width = codec == AV_CODEC_ID_MJPEG ? 67 : 66;  // MPEG-4 needs even sizes
    shape.height = 50;
    shape.frames = 3;
    // Top half frame 7's colour, bottom half frame 93's: an upside-down picture shows.
    shape.fill = [](int, uint8_t* rgb, int w, int h) {
      for (int y = 0; y < h; ++y) {
        const auto c = FrameColour(y < h / 2 ? 7 : 93);
        for (int x = 0; x < w; ++x)
          std::memcpy(rgb + (static_cast<size_t>(y) * w + x) * 3, c.data(), 3);
      }
    };
    const std::vector<uint8_t> clip = MakeClip(shape);
    KVideoOpenError e;
    auto r = OpenClip(clip, &e);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->ReadFrame(2));
    EXPECT_EQ(FrameAtPixel(*r, shape.width - 1, 2), 7);
    EXPECT_EQ(FrameAtPixel(*r, 0, 47), 93);
  }
}

// [SECTION] Size limits

TEST(Reader, WideStreamsAreScaledToTheMaximumSideAndHugeOnesRefused) {
  KClipSpec shape;
  shape.codec = AV_CODEC_ID_MJPEG;
  shape.width = 96;
  shape.height = 24;
  shape.frames = 2;
  const std::vector<uint8_t> clip = MakeClip(shape);
  KVideoOpenError e;
  // 96 x 24 = 2304 pixels fit under 64 * 64, but the width does not: scaled to 64 x 16.
  auto r = OpenClip(clip, &e, "clip.avi", 64);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width(), 64);
  EXPECT_EQ(r->height(), 16);
  ASSERT_TRUE(r->ReadFrame(1));
  EXPECT_EQ(FrameAtPixel(*r, 63, 15), 1);
  // More pixels than maxSide squared: refused before the decoder allocates anything.
  EXPECT_EQ(OpenClip(clip, &e, "clip.avi", 32), nullptr);
  EXPECT_EQ(e, KVideoOpenError::kBadSize);
}

// [SECTION] Containers by content

TEST(Reader, ContainersAreKnownByTheirBytesTheNameIsOnlyAHint) {
  KClipSpec shape;
  shape.codec = AV_CODEC_ID_MJPEG;
  shape.frames = 6;
  KVideoOpenError e;
  for (const char* container : {"matroska", "mp4", "avi"}) {
    shape.container = container;
    const std::vector<uint8_t> clip = MakeClip(shape);
    ASSERT_FALSE(clip.empty()) << container;
    // An MP4 or Matroska file embedded under an AVI name (or none) opens as what it is.
    for (std::string_view name : {"intro.avi", "", "intro", "intro.MKV", "intro.mp4.avi"}) {
      auto r = OpenClip(clip, &e, name);
      ASSERT_NE(r, nullptr) << container << " as " << name;
      EXPECT_EQ(r->frameCount(), 6) << container << " as " << name;
      EXPECT_NEAR(r->durationMs(), 6 * 40.0, 1e-6) << container << " as " << name;
      EXPECT_EQ(r->timestamped(), std::string(container) != "avi");
      ASSERT_TRUE(r->ReadFrame(4));
      EXPECT_EQ(FrameAtPixel(*r, 5, 5), 4) << container << " as " << name;
    }
  }
  // Bytes that are no container fail whatever their name promises.
  std::vector<uint8_t> noise(4096);
  std::mt19937 rng(3);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  for (std::string_view name : {"x.mp4", "x.mkv", "x.avi"}) {
    EXPECT_EQ(OpenClip(noise, &e, name), nullptr) << name;
    EXPECT_EQ(e, KVideoOpenError::kOpenFailed);
  }
}

// [SECTION] Reordering codecs and presentation times

// Frame i: its index colour on the top half, moving detail below, so that lossy codecs spend
// real bits on every frame (cut clips then end where their bytes end).
void FillWithDetail(int i, uint8_t* rgb, int w, int h) {
  const auto c = FrameColour(i);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = rgb + (static_cast<size_t>(y) * w + x) * 3;
      if (y < h / 2) {
        std::memcpy(p, c.data(), 3);
      } else {
        p[0] = static_cast<uint8_t>(x * 7 + i * 13 + y * y);
        p[1] = static_cast<uint8_t>((x ^ y) * 5 + i * 29);
        p[2] = static_cast<uint8_t>(x * y + i * 71);
      }
    }
}

bool HaveEncoder(AVCodecID id) {
  return avcodec_find_encoder(id) != nullptr;
}

struct KReorderCase {
  const char* label;
  AVCodecID codec;
  const char* container;
  bool mp3;
};

class ReaderReordering : public ::testing::TestWithParam<KReorderCase> {};

// B-frames come out of the decoder late and in another order than they are stored: every
// request must still show its own frame (before: H.264 showed n - 2, MPEG-4 part 2 n - 1).
TEST_P(ReaderReordering, EveryRequestShowsItsOwnFrame) {
  const KReorderCase& c = GetParam();
  if (!HaveEncoder(c.codec) || (c.mp3 && !HaveEncoder(AV_CODEC_ID_MP3))) {
    GTEST_SKIP() << "no encoder in this FFmpeg";
  }
  KClipSpec shape;
  shape.codec = c.codec;
  shape.container = c.container;
  shape.mp3 = c.mp3;
  shape.width = 96;
  shape.height = 64;
  shape.frames = 60;
  shape.gop = 12;
  shape.bFrames = 2;
  shape.fill = FillWithDetail;
  const std::vector<uint8_t> clip = MakeClip(shape);
  ASSERT_FALSE(clip.empty());
  KVideoOpenError e;
  auto r = OpenClip(clip, &e);
  ASSERT_NE(r, nullptr) << static_cast<int>(e);
  ASSERT_EQ(r->frameCount(), 60);
  // Forward from the start, then jumps into and across groups, backward play, the drained end.
  std::vector<int> order;
  for (int n = 0; n < 60; ++n) order.push_back(n);
  for (int n : {59, 58, 30, 11, 12, 13, 35, 23, 24, 0, 47, 10, 9, 8, 7, 6, 5}) order.push_back(n);
  for (int n = 59; n >= 40; --n) order.push_back(n);
  for (int n : order) {
    ASSERT_TRUE(r->ReadFrame(n)) << n;
    EXPECT_EQ(r->currentFrame(), n);
    EXPECT_EQ(FrameAtPixel(*r, 10, 5), n) << c.label << " frame " << n;
  }
  EXPECT_EQ(r->lastFrame(), 59);
  // Consecutive frames never seek: the first 60 requests above decoded each frame once.
  auto fresh = OpenClip(clip, &e);
  for (int n = 0; n < 60; ++n) ASSERT_TRUE(fresh->ReadFrame(n));
  EXPECT_EQ(fresh->stats().seeks, 0) << c.label;
  EXPECT_EQ(fresh->stats().framesDecoded, 60) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ReaderReordering,
    ::testing::Values(KReorderCase{"h264_avi", AV_CODEC_ID_H264, "avi", false},
                      KReorderCase{"h264_avi_mp3", AV_CODEC_ID_H264, "avi", true},
                      KReorderCase{"h264_mp4", AV_CODEC_ID_H264, "mp4", false},
                      KReorderCase{"h264_mkv", AV_CODEC_ID_H264, "matroska", false},
                      KReorderCase{"mpeg4_avi", AV_CODEC_ID_MPEG4, "avi", false},
                      KReorderCase{"mpeg4_avi_mp3", AV_CODEC_ID_MPEG4, "avi", true},
                      KReorderCase{"mpeg4_mp4", AV_CODEC_ID_MPEG4, "mp4", false}),
    [](const auto& info) { return std::string(info.param.label); });

// A variable frame rate: each frame shows for its own interval, a second-long gap included.
TEST(Reader, VariableRateFramesKeepTheirOwnIntervals) {
  // Presentation times in ms: 25 fps, a one-second hold on frame 4, then 50 fps.
  const std::vector<int64_t> times = {0, 40, 80, 120, 160, 1160, 1180, 1200, 1220, 1240};
  for (const char* container : {"mp4", "matroska"}) {
    KClipSpec shape;
    shape.codec = AV_CODEC_ID_MPEG4;
    shape.container = container;
    shape.frames = static_cast<int>(times.size());
    shape.timesMs = times;
    const std::vector<uint8_t> clip = MakeClip(shape);
    KVideoOpenError e;
    auto r = OpenClip(clip, &e, "vfr.avi");
    ASSERT_NE(r, nullptr) << container;
    ASSERT_TRUE(r->timestamped());
    ASSERT_EQ(r->frameCount(), 10) << container;
    EXPECT_NEAR(r->durationMs(), 1280.0, 1e-6) << container;  // the last frame lasts 40 ms
    struct KCase {
      double seconds;
      int frame;
    };
    const KCase cases[] = {
        {0.0, 0},  {0.039, 0}, {0.04, 1}, {0.159, 3}, {0.16, 4}, {0.5, 4},
        {0.9, 4},  {1.159, 4}, {1.16, 5}, {1.179, 5}, {1.18, 6}, {1.279, 9},
        {1.28, 0}, {1.32, 1},  {-1.0, 0}, {2.56, 0},  {2.57, 0}, {1.28 + 1.16, 5},
    };
    for (const KCase& k : cases) {
      EXPECT_EQ(r->FrameAt(k.seconds), k.frame) << container << " at " << k.seconds;
      // Player times are floats: the float nearest each boundary still reaches its frame.
      EXPECT_EQ(r->FrameAt(static_cast<float>(k.seconds)), k.frame)
          << container << " at float " << k.seconds;
    }
    // Through the hold the picture stays on frame 4 (before: it flipped between two frames).
    for (int step = 0; step <= 30; ++step) {
      const int n = r->FrameAt(0.16 + step * (1.0 / 30));
      ASSERT_TRUE(r->ReadFrame(n));
      EXPECT_EQ(FrameAtPixel(*r, 3, 3), 0.16 + step / 30.0 < 1.16 ? 4 : 5) << step;
    }
  }
}

// Matched rates: a float time k / rate shows frame k, though the container rounds its times to
// its ticks (Matroska to milliseconds: frame 2 of a 30 fps clip starts at 67 ms).
TEST(Reader, MatchedRatesShowEveryFrameOnce) {
  for (int fps : {25, 30, 60}) {
    for (const char* container : {"mp4", "matroska"}) {
      KClipSpec shape;
      shape.codec = AV_CODEC_ID_MJPEG;
      shape.container = container;
      shape.fps = fps;
      shape.frames = 3 * fps;
      const std::vector<uint8_t> clip = MakeClip(shape);
      KVideoOpenError e;
      auto r = OpenClip(clip, &e);
      ASSERT_NE(r, nullptr);
      ASSERT_EQ(r->frameCount(), 3 * fps);
      for (int k = 0; k < 6 * fps; ++k) {
        const float t = static_cast<float>(static_cast<double>(k) / fps);
        ASSERT_EQ(r->FrameAt(t), k % (3 * fps)) << container << " " << fps << " fps, k " << k;
      }
    }
  }
}

// [SECTION] Damaged and empty streams

TEST(Reader, NoFramesOrNoStreamIsNotAVideo) {
  KClipSpec shape;
  shape.codec = AV_CODEC_ID_MJPEG;
  shape.frames = 5;
  const std::vector<uint8_t> clip = MakeClip(shape);
  KVideoOpenError e;
  EXPECT_EQ(OpenClip(test::WithZeroFrameCount(clip), &e), nullptr);
  EXPECT_EQ(e, KVideoOpenError::kNoFrames);

  shape.frames = 0;  // a header and nothing else
  EXPECT_EQ(OpenClip(MakeClip(shape), &e), nullptr);
  EXPECT_EQ(e, KVideoOpenError::kNoFrames);

  EXPECT_EQ(OpenClip({}, &e), nullptr);
  EXPECT_EQ(e, KVideoOpenError::kOpenFailed);
  std::vector<uint8_t> noise(4096);
  std::mt19937 rng(7);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  EXPECT_EQ(OpenClip(noise, &e), nullptr);
  EXPECT_EQ(e, KVideoOpenError::kOpenFailed);
}

TEST(Reader, TruncatedAndDamagedClipsFailFramesNotTheProcess) {
  KClipSpec shape;
  shape.codec = AV_CODEC_ID_MPEG4;
  shape.frames = 30;
  const std::vector<uint8_t> clip = MakeClip(shape);
  // Cut in the middle of frame 20's chunk: the header still promises 30.
  const std::vector<uint8_t> cut = test::CutInsideFrame(clip, 20, 20);
  ASSERT_FALSE(cut.empty());
  KVideoOpenError e;
  auto r = OpenClip(cut, &e);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->frameCount(), 30);
  EXPECT_NEAR(r->durationMs(), 30 * 40.0, 1e-6);  // the header's rate, not the cut's length
  ASSERT_TRUE(r->ReadFrame(2));
  EXPECT_EQ(FrameAtPixel(*r, 0, 0), 2);
  // Past the cut: the last frame that exists (19, or the damaged 20), or nothing.
  if (r->ReadFrame(29)) {
    EXPECT_LE(FrameAtPixel(*r, 0, 0), 20);
  }
  ASSERT_TRUE(r->ReadFrame(1));  // and back again after reaching the end
  EXPECT_EQ(FrameAtPixel(*r, 0, 0), 1);

  // Scribbled frame data: every frame may be read in any order without harm.
  std::vector<uint8_t> damaged = clip;
  std::mt19937 rng(11);
  const int64_t movi = test::FindTag(damaged, "movi");
  ASSERT_GT(movi, 0);
  // Inside the frames' payloads only, so the container stays readable.
  for (int64_t at = test::FindTag(damaged, "00dc", static_cast<size_t>(movi)); at > 0;
       at = test::FindTag(damaged, "00dc", static_cast<size_t>(at) + 4)) {
    uint32_t size = 0;
    std::memcpy(&size, &damaged[static_cast<size_t>(at) + 4], 4);
    if (size < 8 || static_cast<size_t>(at) + 8 + size > damaged.size()) continue;
    for (int k = 0; k < 6; ++k)
      damaged[static_cast<size_t>(at) + 8 + 4 + rng() % (size - 4)] = static_cast<uint8_t>(rng());
  }
  r = OpenClip(damaged, &e);
  ASSERT_NE(r, nullptr);  // the headers before the frame data are intact
  for (int n : {0, 29, 3, 17, 16, 18, 1}) {
    const int before = r->currentFrame();
    const bool read = r->ReadFrame(n);
    EXPECT_EQ(r->currentFrame(), read ? n : before);
  }
}

// Data cut inside frame 43 of 100: the frames before it decode in any order, the stream ends
// there, and later requests show its last frame without decoding again. The demuxer, with no
// index left, calls every packet it finds a key frame: seeks step back to a real one.
TEST(Reader, ACutClipEndsWhereItsDataEnds) {
  for (AVCodecID codec : {AV_CODEC_ID_MJPEG, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264}) {
    if (!HaveEncoder(codec)) continue;
    KClipSpec shape;
    shape.codec = codec;
    shape.width = 96;
    shape.height = 64;
    shape.frames = 100;
    shape.gop = 12;
    shape.fill = FillWithDetail;
    const std::vector<uint8_t> clip = test::CutInsideFrame(MakeClip(shape), 43, 40);
    ASSERT_FALSE(clip.empty());
    const char* label = avcodec_get_name(codec);
    KVideoOpenError e;
    auto r = OpenClip(clip, &e);
    ASSERT_NE(r, nullptr) << label;
    EXPECT_EQ(r->frameCount(), 100) << label;  // what the header says
    // A jump past the end first: everything decodes up to the cut, the last frame shows (43,
    // of which a few bytes are left, when the decoder makes a picture of them).
    ASSERT_TRUE(r->ReadFrame(90)) << label;
    const int last = r->lastFrame();
    EXPECT_TRUE(last == 42 || last == 43) << label << " " << last;
    EXPECT_EQ(r->currentFrame(), last) << label;
    for (int n : {5, 41, 17, 30, 29, 0, 42, 36, 35}) {
      ASSERT_TRUE(r->ReadFrame(n)) << label << " " << n;
      EXPECT_EQ(FrameAtPixel(*r, 10, 5), n) << label << " " << n;
    }
    ASSERT_TRUE(r->ReadFrame(99));
    EXPECT_EQ(r->currentFrame(), last);
    const KVideoStats before = r->stats();
    for (int n : {last, 70, 99, 60}) {
      ASSERT_TRUE(r->ReadFrame(n)) << label << " " << n;
      EXPECT_EQ(r->currentFrame(), last);
    }
    EXPECT_EQ(r->stats().seeks, before.seeks) << label;
    EXPECT_EQ(r->stats().framesDecoded, before.framesDecoded) << label;
  }
}

// [SECTION] Memory file rules

TEST(MemoryFile, ReadsWhatExistsThenEndOfFile) {
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7};
  KMemoryFile f{data};
  uint8_t out[16] = {};
  EXPECT_EQ(f.Read(out, 4), 4);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(f.Read(out, 10), 3);  // the rest, not the requested count
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[2], 7);
  EXPECT_EQ(f.Read(out, 1), -1);  // then end of file
  EXPECT_EQ(f.position, 7);
}

TEST(MemoryFile, SeeksNeverGoBelowTheStart) {
  const std::vector<uint8_t> data(10);
  struct KCase {
    int64_t from, offset;
    int whence;
    int64_t result;  // -1: refused, position unchanged
  };
  const KCase cases[] = {
      {0, 4, SEEK_SET, 4},          {0, 10, SEEK_SET, 10},        {0, 11, SEEK_SET, 11},
      {0, -1, SEEK_SET, -1},        {6, 3, SEEK_CUR, 9},          {6, -7, SEEK_CUR, -1},
      {6, -6, SEEK_CUR, 0},         {0, -3, SEEK_END, 7},         {0, 1, SEEK_END, 11},
      {5, INT64_MAX, SEEK_CUR, -1}, {0, INT64_MIN, SEEK_END, -1}, {0, 0, 99, -1},
  };
  for (const KCase& c : cases) {
    KMemoryFile f{data, c.from};
    EXPECT_EQ(f.Seek(c.offset, c.whence), c.result) << c.from << " " << c.offset << " " << c.whence;
    EXPECT_EQ(f.position, c.result < 0 ? c.from : c.result);
  }
}

}  // namespace
}  // namespace drux
