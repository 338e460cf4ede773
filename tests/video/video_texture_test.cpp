// video_texture_test - the "Load AVI" operator and KAVI on the offscreen Mesa context, with clips
// made by FFmpeg's encoders: the frame each Time shows (read back from the texture), replacing
// the embedded data, damaged and empty clips with their one message, row order at width 3, a
// share of the texture outliving its first record, and a golden image of the video on a box.
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bitmap/png_file.h"
#include "bitmap/texture.h"
#include "bitmap/video_texture.h"
#include "common/embedded_block.h"
#include "common/gl_fixture.h"
#include "common/op_harness.h"
#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "foundation/diagnostics.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/readback.h"
#include "golden/golden.h"
#include "mesh/mesh_fixtures.h"
#include "operators/register_all.h"
#include "platform/video_reader.h"
#include "render/core/material.h"
#include "video_unit/clip_writer.h"

namespace drux {
namespace {

using test::EmbeddedFileBlock;
using test::FrameColour;
using test::FrameFromColour;
using test::KClipSpec;
using test::MakeClip;

// [SECTION] Helpers

// The texture's level 0 as RGBA bytes, GL row order (bottom first).
std::vector<uint8_t> TexturePixels(const KTexture& t) {
  std::vector<uint8_t> p(static_cast<size_t>(t.width) * t.height * 4);
  glBindTexture(GL_TEXTURE_2D, t.glName);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return p;
}

int TextureFrame(const KTexture& t) {
  const std::vector<uint8_t> p = TexturePixels(t);
  const int centre =
      FrameFromColour(&p[(static_cast<size_t>(t.height / 2) * t.width + t.width / 2) * 4]);
  EXPECT_EQ(FrameFromColour(p.data()), centre) << "corner and centre differ";
  return centre;
}

class VideoGL : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    RegisterAllOperators();
    SetMessageSink([this](std::string_view m) { messages_.emplace_back(m); });
    op_.name = "screen video";  // names the operator in diagnostics
    loadAVI_.op = &op_;
  }
  void TearDown() override {
    SetMessageSink({});
    ExecContext().op = nullptr;  // op_ goes with the fixture
    GLTest::TearDown();
  }
  // "Load AVI" as the engine runs it: class defaults, Time and File set, the persistent output.
  void RunLoadAVI(KTexture& out, float time, const std::string& fileBlock) {
    loadAVI_.Float("Time", time).Text(fileBlock).Execute(&out);
  }
  std::vector<std::string> messages_;
  KOperator op_;
  test::OpRunner loadAVI_{"Load AVI"};
};

// [SECTION] Time to frame

TEST(VideoFrameAt, TruncatesAndFallsBackTo24FramesPerSecond) {
  // Expected values: trunc(t * 1000 / msPerFrame) in exact decimal arithmetic.
  struct KCase {
    float t;
    double msPerFrame;
    int64_t frame;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const KCase cases[] = {
      {0.0f, 40, 0},
      {0.039f, 40, 0},
      {0.041f, 40, 1},
      {0.2f, 40, 5},
      {1.6f, 40, 40},
      {0.5f, 40, 12},
      {-0.5f, 40, 0},
      {-1e30f, 40, 0},
      {nan, 40, 0},
      {inf, 40, 0},
      {1.0f, 0, 24},
      {1.0f, -3, 24},
      {0.05f, 0, 1},
      {1.0f, nan, 24},
      {36000.0f, 40, 900000},
      {2.01f, 1000.0 / 30, 60},
      {1e30f, 1e-30, static_cast<int64_t>(9.0e18)},
  };
  for (const KCase& c : cases) EXPECT_EQ(VideoFrameAt(c.t, c.msPerFrame), c.frame) << c.t;
}

// At matched rates every player frame k (time k / rate, a float) shows clip frame k: with plain
// truncation a 25 fps clip at 25 fps showed 0,0,1,2,3,5,5,7,7,9,10,10. Checked over ten hours.
TEST(VideoFrameAt, MatchedRatesShowFrameKAtTimeKOverRate) {
  for (double rate : {24.0, 25.0, 30.0, 30000.0 / 1001.0, 50.0, 60.0, 120.0}) {
    const double msPerFrame = 1000.0 / rate;
    int wrong = 0;
    const int64_t frames = static_cast<int64_t>(36000.0 * rate);
    for (int64_t k = 0; k < frames; ++k) {
      const auto t = static_cast<float>(static_cast<double>(k) / rate);
      wrong += VideoFrameAt(t, msPerFrame) != k;
      // Half a frame later is still frame k: the tolerance moves no other time (checked where a
      // float still resolves an eighth of a frame).
      const auto mid = static_cast<float>((static_cast<double>(k) + 0.5) / rate);
      if ((std::nextafter(mid, 1e9f) - mid) * rate < 0.125) {
        wrong += VideoFrameAt(mid, msPerFrame) != k;
      }
    }
    EXPECT_EQ(wrong, 0) << rate << " fps";
  }
}

struct KPlayedClip {
  const char* label;
  AVCodecID codec;
  const char* container;
  int bFrames;
  const char* name;
};

// The issue as a user sees it: Time = the player's time at --fixed-fps 25 (frame / 25 as a float),
// one clip frame per player frame, whatever the codec reorders or the container is called.
TEST_F(VideoGL, AtTheClipsOwnRateEachPlayerFrameShowsTheNextClipFrame) {
  const KPlayedClip clips[] = {
      {"mjpeg avi", AV_CODEC_ID_MJPEG, "avi", 0, "clip.avi"},
      {"mpeg4 B-frames avi", AV_CODEC_ID_MPEG4, "avi", 2, "clip.avi"},
      {"h264 B-frames avi", AV_CODEC_ID_H264, "avi", 2, "clip.avi"},
      {"h264 B-frames mp4 named .avi", AV_CODEC_ID_H264, "mp4", 2, "clip.avi"},
      {"mpeg4 mkv", AV_CODEC_ID_MPEG4, "matroska", 0, "clip.mkv"},
  };
  for (const KPlayedClip& c : clips) {
    if (avcodec_find_encoder(c.codec) == nullptr) continue;  // an FFmpeg without libx264
    KClipSpec shape;
    shape.codec = c.codec;
    shape.container = c.container;
    shape.bFrames = c.bFrames;
    shape.frames = 36;
    shape.gop = 12;
    const std::string block = EmbeddedFileBlock(MakeClip(shape), c.name);
    KTexture tex;
    std::vector<int> shown;
    std::vector<int> expected;
    for (int k = 0; k < 50; ++k) {  // on past the end: frame 36 is frame 0 again
      RunLoadAVI(tex, static_cast<float>(k / 25.0), block);
      ASSERT_TRUE(tex.valid) << c.label;
      shown.push_back(TextureFrame(tex));
      expected.push_back(k % 36);
    }
    EXPECT_EQ(shown, expected) << c.label;
  }
  EXPECT_TRUE(messages_.empty());
}

// A variable frame rate keeps each frame on screen for its own interval: through a one-second
// hold the picture stays (before: it flipped between two frames every few player frames).
TEST_F(VideoGL, AVariableRateClipHoldsEachFrameForItsInterval) {
  KClipSpec shape;
  shape.codec = AV_CODEC_ID_MPEG4;
  shape.container = "mp4";
  shape.timesMs = {0, 40, 80, 1080, 1120, 1160};  // frame 2 holds for a second
  shape.frames = 6;
  const std::string block = EmbeddedFileBlock(MakeClip(shape), "vfr.mp4");
  KTexture tex;
  for (int k = 0; k < 36; ++k) {  // 30 player frames per second
    const double t = k / 30.0;
    RunLoadAVI(tex, static_cast<float>(t), block);
    const int expected = t < 0.04   ? 0
                         : t < 0.08 ? 1
                         : t < 1.08 ? 2
                         : t < 1.12 ? 3
                         : t < 1.16 ? 4
                                    : 5;
    EXPECT_EQ(TextureFrame(tex), expected) << "player frame " << k;
  }
}

TEST_F(VideoGL, TimeShowsItsFrameModuloTheLength) {
  KClipSpec shape;
  shape.frames = 40;  // 25 frames per second: 1.6 seconds
  const std::string block = EmbeddedFileBlock(MakeClip(shape), "clip.avi");
  KTexture tex;
  // Start, within, the end (wraps to 0), past the end, backward, far forward, negative.
  struct KCase {
    float t;
    int frame;
  };
  const KCase cases[] = {{0.0f, 0},  {0.02f, 0},  {0.5f, 12},    {1.6f, 0},
                         {1.62f, 0}, {1.7f, 2},   {0.3f, 7},     {1000.1f, 2},
                         {-3.0f, 0}, {1.59f, 39}, {36000.0f, 0}, {0.06f, 1}};
  for (const KCase& c : cases) {
    RunLoadAVI(tex, c.t, block);
    ASSERT_TRUE(tex.video) << c.t;
    EXPECT_EQ(tex.video->shownFrame(), c.frame) << c.t;
    EXPECT_EQ(TextureFrame(tex), c.frame) << c.t;
  }
  EXPECT_TRUE(tex.valid);
  EXPECT_EQ(tex.width, 64);
  EXPECT_EQ(tex.height, 48);
  EXPECT_FLOAT_EQ(tex.video->msPerFrame(), 40.0f);
  EXPECT_TRUE(tex.linear);
  EXPECT_FALSE(tex.mipmap);
  EXPECT_TRUE(messages_.empty());
}

// [SECTION] Replacing the data

TEST_F(VideoGL, SameDataKeepsTheVideoOtherDataReplacesIt) {
  KClipSpec a;
  a.frames = 20;
  KClipSpec b;
  b.codec = AV_CODEC_ID_MJPEG;
  b.width = 33;
  b.height = 17;
  b.frames = 10;
  b.fill = [](int i, uint8_t* rgb, int w, int h) {
    const auto c = FrameColour(100 + i);
    for (int p = 0; p < w * h; ++p) std::memcpy(rgb + p * 3, c.data(), 3);
  };
  const std::string blockA = EmbeddedFileBlock(MakeClip(a), "a.avi");
  const std::string blockB = EmbeddedFileBlock(MakeClip(b), "b.avi");

  KTexture tex;
  RunLoadAVI(tex, 0.2f, blockA);
  std::weak_ptr<KAVI> first = tex.video;
  const GLuint firstName = tex.glName;
  RunLoadAVI(tex, 0.4f, blockA);  // same bytes in a new block: only the frame changes
  EXPECT_EQ(tex.video, first.lock());
  EXPECT_EQ(tex.glName, firstName);
  EXPECT_EQ(TextureFrame(tex), 10);

  RunLoadAVI(tex, 0.3f, blockB);
  EXPECT_TRUE(first.expired()) << "the old decoder is closed";
  EXPECT_FALSE(glIsTexture(firstName)) << "and its texture deleted";
  ASSERT_TRUE(tex.video);
  EXPECT_EQ(tex.width, 33);
  EXPECT_EQ(tex.height, 17);
  EXPECT_EQ(TextureFrame(tex), 107);

  // No bytes at all keeps what plays (the operator has nothing to replace it with).
  RunLoadAVI(tex, 0.0f, std::string());
  EXPECT_EQ(TextureFrame(tex), 100);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(VideoGL, ASharedTextureOutlivesItsFirstRecord) {
  KClipSpec shape;
  shape.frames = 10;
  const std::string block = EmbeddedFileBlock(MakeClip(shape), "clip.avi");
  auto owner = std::make_unique<KTexture>();
  RunLoadAVI(*owner, 0.0f, block);
  KTexture sharer;
  sharer.shareFrom(*owner);
  std::weak_ptr<KAVI> video = owner->video;
  owner.reset();
  ASSERT_FALSE(video.expired());
  // The sharer still shows frames: the video writes into the shared name, not the dead record.
  ShowVideoAt(sharer, 0.2f);
  EXPECT_EQ(TextureFrame(sharer), 5);
  sharer.release();
  EXPECT_TRUE(video.expired());
}

// [SECTION] Damaged and empty clips

TEST_F(VideoGL, UnusableClipsLeaveTheTextureEmptyWithOneMessage) {
  KClipSpec shape;
  shape.codec = AV_CODEC_ID_MJPEG;
  shape.frames = 4;
  const std::vector<uint8_t> good = MakeClip(shape);
  std::vector<uint8_t> noise(3000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
  std::vector<uint8_t> headless(good.begin() + 64, good.end());
  struct KCase {
    const char* label;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  const KCase cases[] = {
      {"zero frames", test::WithZeroFrameCount(good),
       "test.DRUX+: the video stream has no frames.\n"},
      {"noise", noise, "test.DRUX+ failed to open AVI stream from memory.\n"},
      {"no header", headless, "test.DRUX+ failed to open AVI stream from memory.\n"},
  };
  for (const KCase& c : cases) {
    messages_.clear();
    KTexture tex;
    const std::string block = EmbeddedFileBlock(c.bytes, "clip.avi");
    for (float t : {0.0f, 0.5f, -1.0f}) RunLoadAVI(tex, t, block);
    EXPECT_FALSE(tex.valid) << c.label;
    EXPECT_EQ(tex.glName, 0u) << c.label;
    ASSERT_TRUE(tex.video) << c.label;
    EXPECT_FALSE(tex.video->ready()) << c.label;
    EXPECT_EQ(tex.video->shownFrame(), -1) << c.label;
    ASSERT_EQ(messages_.size(), 1u) << c.label;  // reported once, not every frame
    EXPECT_EQ(messages_[0], c.message) << c.label;
    // A good clip afterwards replaces the broken one.
    RunLoadAVI(tex, 0.09f, EmbeddedFileBlock(good, "clip.avi"));
    EXPECT_TRUE(tex.valid) << c.label;
    EXPECT_EQ(TextureFrame(tex), 2) << c.label;
  }
}

TEST_F(VideoGL, AClipCutShortShowsWhatExistsAndDoesNotRetryEveryFrame) {
  KClipSpec shape;
  shape.codec = AV_CODEC_ID_MJPEG;
  shape.frames = 20;
  // Cut inside frame 8's chunk: the header still promises 20 frames.
  const std::vector<uint8_t> clip = test::CutInsideFrame(MakeClip(shape), 8, 16);
  ASSERT_FALSE(clip.empty());
  const std::string block = EmbeddedFileBlock(clip, "cut.avi");
  KTexture tex;
  RunLoadAVI(tex, 0.13f, block);  // frame 3
  ASSERT_TRUE(tex.valid);
  EXPECT_EQ(TextureFrame(tex), 3);
  RunLoadAVI(tex, 0.61f, block);  // frame 15 is gone: the last frame before the cut, or frame 3
  const int shown = TextureFrame(tex);
  EXPECT_TRUE(shown == 3 || shown == 7) << shown;
  const int64_t decoded = tex.video->reader()->stats().framesDecoded;
  const int64_t seeks = tex.video->reader()->stats().seeks;
  for (int k = 0; k < 5; ++k) RunLoadAVI(tex, 0.61f, block);
  EXPECT_EQ(tex.video->reader()->stats().framesDecoded, decoded);
  EXPECT_EQ(tex.video->reader()->stats().seeks, seeks);
  RunLoadAVI(tex, 0.21f, block);  // and frames that exist still show
  EXPECT_EQ(TextureFrame(tex), 5);
}

// Played through from the start, a clip cut short shows every frame it has, then holds its last
// one; the log says once where it ends.
TEST_F(VideoGL, AClipCutShortHoldsItsLastFrameAndSaysWhereItEnds) {
  KClipSpec shape;
  shape.codec = AV_CODEC_ID_MPEG4;
  shape.frames = 100;
  shape.gop = 12;
  // Cut inside frame 43's chunk: 43 of 100 frames are whole.
  const std::vector<uint8_t> clip = test::CutInsideFrame(MakeClip(shape), 43, 12);
  ASSERT_FALSE(clip.empty());
  const std::string block = EmbeddedFileBlock(clip, "cut.avi");
  KTexture tex;
  for (int k = 0; k < 100; ++k) {
    RunLoadAVI(tex, static_cast<float>(k / 25.0), block);
    ASSERT_TRUE(tex.valid);
    EXPECT_EQ(TextureFrame(tex), std::min(k, 42)) << "player frame " << k;
  }
  EXPECT_EQ(tex.video->shownFrame(), 42);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Load AVI screen video: the video data ends at frame 42 (43 of its 100 frames "
            "decode); later times show frame 42.\n");
  // Holding costs nothing: no seek and no decode once the end is known.
  const KVideoStats before = tex.video->reader()->stats();
  for (int k = 43; k < 100; k += 7) RunLoadAVI(tex, static_cast<float>(k / 25.0), block);
  EXPECT_EQ(tex.video->reader()->stats().seeks, before.seeks);
  EXPECT_EQ(tex.video->reader()->stats().framesDecoded, before.framesDecoded);
  RunLoadAVI(tex, 0.4f, block);  // and back to a frame that exists
  EXPECT_EQ(TextureFrame(tex), 10);
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(VideoGL, MissingTextureOrDataStaysNotReady) {
  KAVI noTexture(nullptr, std::vector<uint8_t>(100, 1));
  EXPECT_FALSE(noTexture.ready());
  noTexture.showFrame(3);  // does nothing
  KTexture tex;
  KAVI noData(&tex, {});
  EXPECT_FALSE(noData.ready());
  EXPECT_FALSE(tex.valid);
  EXPECT_TRUE(messages_.empty());
}

// [SECTION] Colours and rows

TEST_F(VideoGL, WidthThreeKeepsEveryRowsColours) {
  KClipSpec shape;
  shape.codec = AV_CODEC_ID_RAWVIDEO;
  shape.width = 3;
  shape.height = 4;
  shape.frames = 2;
  shape.fill = [](int i, uint8_t* rgb, int w, int h) {
    for (int p = 0; p < w * h; ++p) {
      const auto c = FrameColour(p + 50 * i);
      std::memcpy(rgb + p * 3, c.data(), 3);
    }
  };
  KTexture tex;
  RunLoadAVI(tex, 0.05f, EmbeddedFileBlock(MakeClip(shape), "tiny.avi"));
  ASSERT_EQ(tex.width, 3);
  ASSERT_EQ(tex.height, 4);
  const std::vector<uint8_t> p = TexturePixels(tex);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) {
      // Picture row y (from the top) is texture row 3 - y (GL counts from the bottom).
      const uint8_t* px = &p[(static_cast<size_t>(3 - y) * 3 + x) * 4];
      const auto c = FrameColour(x + 3 * y + 50);
      EXPECT_EQ(px[0], c[0]) << x << "," << y;
      EXPECT_EQ(px[1], c[1]) << x << "," << y;
      EXPECT_EQ(px[2], c[2]) << x << "," << y;
    }
}

// [SECTION] Golden: the video on a box

TEST_F(VideoGL, VideoOnABoxMatchesItsGolden) {
  // A frame with a picture that shows orientation: four quadrants and a diagonal stripe.
  KClipSpec shape;
  shape.codec = AV_CODEC_ID_MPEG4;
  shape.width = 128;
  shape.height = 96;
  shape.frames = 12;
  shape.fill = [](int i, uint8_t* rgb, int w, int h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int quadrant = (x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0);
        const bool stripe = std::abs((x - i * 8) - y) < 6;
        const uint8_t q[4][3] = {{220, 40, 40}, {40, 200, 60}, {40, 80, 220}, {230, 210, 40}};
        uint8_t* p = rgb + (static_cast<size_t>(y) * w + x) * 3;
        if (stripe) {
          p[0] = p[1] = p[2] = 250;
        } else {
          std::memcpy(p, q[quadrant], 3);
        }
      }
  };
  KTexture tex;
  RunLoadAVI(tex, 5 * 0.04f + 0.01f, EmbeddedFileBlock(MakeClip(shape), "box.avi"));
  ASSERT_TRUE(tex.valid);
  ASSERT_EQ(tex.video->shownFrame(), 5);

  auto box = test::MakeBox();  // the cube from -1 to 1
  box->MapUVW({});             // box mapping into UV channel 1: each face shows the whole frame
  box->ComputeBounds();
  auto* material = new KMaterial(UnlitMaterial({1, 1, 1, 1}));
  material->setTexture(&tex, 0);
  box->material.reset(material);

  glViewport(0, 0, kGLWidth, kGLHeight);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_LIGHTING);
  glClearColor(0.1f, 0.1f, 0.12f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, static_cast<double>(kGLWidth) / kGLHeight, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(2.6, 2.1, 3.6, 0, 0, 0, 0, 1, 0);
  ASSERT_TRUE(box->Draw(nullptr, 0, false, 0));
  glDisable(GL_DEPTH_TEST);

  const KImage frame = ReadFramebuffer(kGLWidth, kGLHeight, true);
  if (const char* dir = std::getenv("DRUX_VIDEO_PNG_DIR")) {
    WritePng(std::string(dir) + "/video_box.png", frame);
  }
  EXPECT_TRUE(golden::MatchesGolden(frame, "video_box"));
}

}  // namespace
}  // namespace drux
