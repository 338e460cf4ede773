// encoder_test - KVideoEncoder on its own: both video codecs (H.264 where this FFmpeg has it,
// and the MPEG-4 part 2 fallback every build has) decode back through libavformat to the
// frames that went in, and an odd size loses its last column and row, not its picture.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "authoring.h"
#include "platform/video_encoder.h"

namespace drux::test {
namespace {

// A soft moving picture: gradients and a bright square that travels, bottom row first. Its
// edges are mostly brightness: 4:2:0 video keeps colour at half resolution, so a saturated
// colour edge (a yellow square on a red-green ramp) measures near 30 dB whatever the codec.
std::vector<uint8_t> Picture(int width, int height, int frame) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      const bool square = std::abs(x - (10 + frame * 3)) < 8 && std::abs(y - height / 2) < 8;
      p[0] = static_cast<uint8_t>(square ? 250 : 96 + x * 64 / width);
      p[1] = static_cast<uint8_t>(square ? 240 : 96 + y * 64 / height);
      p[2] = static_cast<uint8_t>(square ? 230 : 128);
      p[3] = 255;
    }
  }
  return rgba;
}

// The same picture as a viewer sees it (top row first), cut to the encoded size.
KImage TopDown(const std::vector<uint8_t>& rgba, int width, int height, int outW, int outH) {
  KImage image;
  image.width = outW;
  image.height = outH;
  for (int row = 0; row < outH; ++row) {
    const uint8_t* src = &rgba[static_cast<size_t>(height - 1 - row) * width * 4];
    image.rgba.insert(image.rgba.end(), src, src + static_cast<size_t>(outW) * 4);
  }
  return image;
}

TEST(VideoEncoder, BothCodecsDecodeToTheirInput) {
  struct KCase {
    bool allowH264;
    int width, height;
  } cases[] = {{true, 96, 64}, {false, 96, 64}, {false, 97, 63}};
  for (const KCase& c : cases) {
    const bool h264 = c.allowH264 && avcodec_find_encoder(AV_CODEC_ID_H264) != nullptr;
    SCOPED_TRACE(std::string(h264 ? "h264 " : "mpeg4 ") + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    KScratch dir("encoder");
    KVideoEncoderOptions options;
    options.width = c.width;
    options.height = c.height;
    options.fps = 25;
    options.allowH264 = c.allowH264;
    std::string error;
    auto encoder = KVideoEncoder::Open((dir / "clip.mp4").string(), options, &error);
    ASSERT_TRUE(encoder) << error;
    EXPECT_STREQ(encoder->audioCodec(), "");
    std::vector<std::vector<uint8_t>> pictures;
    for (int k = 0; k < 12; ++k) {
      pictures.push_back(Picture(c.width, c.height, k));
      ASSERT_TRUE(encoder->AddFrame(pictures.back().data(), true, &error)) << error;
    }
    ASSERT_TRUE(encoder->Finish(&error)) << error;
    EXPECT_FALSE(encoder->AddFrame(pictures.front().data(), true, &error)) << "after Finish";

    KDecodedVideo video = DecodeVideo(dir / "clip.mp4");
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.videoCodec, h264 ? "h264" : "mpeg4");
    EXPECT_EQ(video.width, c.width & ~1);
    EXPECT_EQ(video.height, c.height & ~1);
    EXPECT_TRUE(video.audioCodec.empty());
    ASSERT_EQ(video.frames.size(), pictures.size());
    for (size_t k = 0; k < pictures.size(); ++k) {
      EXPECT_GE(
          Psnr(video.frames[k], TopDown(pictures[k], c.width, c.height, video.width, video.height)),
          35.0)
          << "frame " << k;
    }
  }
}

}  // namespace
}  // namespace drux::test
