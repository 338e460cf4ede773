// Image decoding and the image operators, on files made by the real encoders (libjpeg and
// libpng, written here in the test): component counts, sizes around the 512 and 1024 limits,
// FitScreen, palette + tRNS, 16-bit, grey and grey + alpha, CMYK and YCCK, interlaced and
// progressive files, files missing only their end marker, headers the data cannot cover, and
// broken files. The row-by-row conversion is checked bit for bit against the padded square
// resampled by KBitmap::place, the way images were converted before.
#include <unistd.h>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include "bitmap/image_decode.h"
#include "bitmap/image_writer.h"
#include "bitmap_checks.h"
#include "common/embedded_block.h"
#include "common/op_harness.h"
#include "foundation/diagnostics.h"

namespace drux::test {
namespace {

// [SECTION] PNG decoding

TEST(ImageDecode, PngColourTypesBecomeRgba) {
  const PngSpec specs[] = {
      {7, 5, PNG_COLOR_TYPE_RGB, 8},         {7, 5, PNG_COLOR_TYPE_RGBA, 8},
      {7, 5, PNG_COLOR_TYPE_RGB, 16},        {9, 3, PNG_COLOR_TYPE_GRAY, 8},
      {9, 3, PNG_COLOR_TYPE_GRAY, 2},        {9, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8},
      {9, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 16}, {8, 2, PNG_COLOR_TYPE_PALETTE, 4, true},
  };
  for (const PngSpec& s : specs) {
    SCOPED_TRACE(testing::Message() << "type " << s.colorType << " depth " << s.bitDepth);
    std::vector<uint8_t> file = EncodePng(s);
    auto img = DecodePngFromMemory(file);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width, s.w);
    EXPECT_EQ(img->height, s.h);
    ASSERT_EQ(img->data.size(), static_cast<size_t>(s.w * s.h * 4));
    const uint8_t* p = img->data.data();
    if (s.colorType == PNG_COLOR_TYPE_GRAY || s.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
      EXPECT_EQ(p[0], p[1]);
      EXPECT_EQ(p[0], p[2]);
    }
    if (s.colorType == PNG_COLOR_TYPE_RGB || s.colorType == PNG_COLOR_TYPE_GRAY) {
      EXPECT_EQ(p[3], 255);
    }
    if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
      // Index 0 red with alpha 0, index 1 green with alpha 128, index 2 blue opaque.
      const uint8_t want[3][4] = {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}};
      for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(p[i * 4 + c], want[i][c]) << i << "," << c;
    }
  }
}

TEST(ImageDecode, BrokenPngDataIsRefused) {
  std::vector<uint8_t> good = EncodePng({64, 64, PNG_COLOR_TYPE_RGB, 8});
  EXPECT_FALSE(DecodePngFromMemory({}).has_value());
  EXPECT_FALSE(DecodePngFromMemory(std::span(good.data(), 31)).has_value());
  for (size_t cut : {size_t{40}, good.size() / 2, good.size() - 13}) {
    EXPECT_FALSE(DecodePngFromMemory(std::span(good.data(), cut)).has_value()) << cut;
  }
  std::vector<uint8_t> corrupt = good;
  for (size_t i = 60; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5a;
  EXPECT_FALSE(DecodePngFromMemory(corrupt).has_value());
  std::vector<uint8_t> notPng(100, 'x');
  EXPECT_FALSE(DecodePngFromMemory(notPng).has_value());
  // A header claiming a side beyond the cap is refused before anything is allocated.
  std::vector<uint8_t> huge = EncodePng({16, 16, PNG_COLOR_TYPE_RGB, 8});
  huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x00,
  huge[19] = 0x00;  // width 65536 (CRC now wrong too)
  EXPECT_FALSE(DecodePngFromMemory(huge).has_value());
}

// [SECTION] JPEG decoding and the loaders

class JpegFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("drux_jpeg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::path dir_, old_;
};

TEST_F(JpegFiles, ComponentsSizesAndFitScreen) {
  struct Case {
    int w, h, comps, fit;
    int64_t side;
    int64_t litRight;  // last column with image content on row 1 (approximately)
  } cases[] = {
      {300, 200, 3, 0, 512, 299}, {300, 200, 3, 1, 512, 511},  {300, 200, 1, 0, 512, 299},
      {40, 30, 3, 0, 64, 39},     {1000, 800, 3, 0, 512, 499},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.w << "x" << c.h << " comps " << c.comps << " fit " << c.fit);
    Write("03.jpg", EncodeJpeg(c.w, c.h, c.comps));
    KBitmap b = OpRunner("Load JPEG")
                    .Int("ImgNo", 22)
                    .Int("FitScreen", c.fit)
                    .Run();  // 22 mod 20 -> "03.jpg"
    ASSERT_EQ(b.side, c.side);
    int64_t right = -1;
    for (int64_t x = 0; x < b.side; ++x)
      if (b.pixels[(1 * b.side + x) * 4] > 0.1f) right = x;
    EXPECT_NEAR(right, c.litRight, 2);
    float red = b.pixels[(1 * b.side + 1) * 4];
    EXPECT_NEAR(red, 200.0f / 255, 0.05f);
    if (c.comps == 3) {
      EXPECT_FLOAT_EQ(b.pixels[(b.side + 1) * 4 + 3], Luminance(b.pixels + (b.side + 1) * 4));
    }
    if (c.comps == 1) {
      EXPECT_EQ(b.pixels[(b.side + 1) * 4 + 3], red);
    }
  }
}

TEST_F(JpegFiles, MissingTruncatedAndCorruptFilesLeaveTheOutputEmpty) {
  EXPECT_EQ(OpRunner("Load JPEG").Int("ImgNo", 7).Run().side, 0);  // no file
  std::vector<uint8_t> good = EncodeJpeg(64, 64, 3);
  Write("01.jpg", std::vector<uint8_t>(
                      good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
  EXPECT_EQ(OpRunner("Load JPEG").Run().side, 0);
  std::vector<uint8_t> corrupt = good;
  for (size_t i = 2; i < corrupt.size(); i += 5) corrupt[i] ^= 0xff;
  Write("01.jpg", corrupt);
  EXPECT_EQ(OpRunner("Load JPEG").Run().side, 0);
  Write("01.jpg", std::vector<uint8_t>(good.begin(), good.begin() + 20));
  EXPECT_EQ(OpRunner("Load JPEG").Run().side, 0);
  // A negative ImgNo counts from the end of the table ("20.jpg") instead of before it.
  Write("20.jpg", good);
  EXPECT_EQ(OpRunner("Load JPEG").Int("ImgNo", -1).Run().side, 64);
}

TEST(ImageLoaders, LoadPngUsesItsEmbeddedFileAndTheTwoLimits) {
  struct Case {
    int w, h, fit;
    int64_t side;
  } cases[] = {{1000, 800, 0, 1024}, {1100, 20, 0, 1024}, {300, 200, 1, 512}, {5, 3, 0, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    KBitmap b = OpRunner("Load PNG")
                    .Text(EmbeddedFileBlock(EncodePng({c.w, c.h, PNG_COLOR_TYPE_RGBA, 8})))
                    .Int("FitScreen", c.fit)
                    .Run();
    EXPECT_EQ(b.side, c.side);
    EXPECT_TRUE(AllFinite(b));
  }
  EXPECT_EQ(OpRunner("Load PNG").Text("garbage").Run().side, 0);
  EXPECT_EQ(OpRunner("Load PNG").Run().side, 0);
  EXPECT_EQ(OpRunner("NullJPG").Run().side, 0);
}

TEST(ImageLoaders, ConvertPlacesTheImageTopLeftAndZeroesTheRest) {
  KDecodedImage img;
  img.width = 3, img.height = 2, img.components = 4;
  img.data.assign(3 * 2 * 4, 255);
  KBitmap out;
  ConvertToBitmap(img, false, 512, out);
  ASSERT_EQ(out.side, 4);
  EXPECT_EQ(out.pixels[(1 * 4 + 2) * 4], 255 * 0.003921569f);
  EXPECT_EQ(out.pixels[(1 * 4 + 3) * 4], 0.0f);
  EXPECT_EQ(out.pixels[(2 * 4 + 0) * 4], 0.0f);
}

// [SECTION] CMYK and YCCK

// Stripes 16 pixels wide of these inverted inks (Adobe's form: 255 = no ink): c', m', y', k'.
// The RGB each stands for is round(c' k' / 255) and so on, whatever way it is stored.
constexpr uint8_t kInks[][4] = {
    {255, 0, 0, 255},   {0, 255, 0, 255},    {0, 0, 255, 255},     {255, 255, 255, 255},
    {255, 255, 255, 0}, {255, 64, 128, 128}, {200, 200, 200, 255}, {90, 180, 30, 220},
};
constexpr int kStripes = sizeof(kInks) / sizeof(kInks[0]);

enum class KCmykForm { kAdobeCmyk, kPlainCmyk, kAdobeYcck };

// libjpeg's own CMYK writer. Adobe's files hold the inverted inks and say so with Adobe's
// marker; a file without the marker holds the inks as they are.
std::vector<uint8_t> EncodeCmykJpeg(KCmykForm form) {
  const int w = 16 * kStripes;
  return EncodeJpeg(
      w, 16, 4, 100, false,
      [&](int, uint8_t* row) {
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 4; ++c) {
            const uint8_t ink = kInks[x / 16][c];
            row[x * 4 + c] = form == KCmykForm::kPlainCmyk ? 255 - ink : ink;
          }
      },
      [&](jpeg_compress_struct& cinfo) {
        jpeg_set_colorspace(&cinfo, form == KCmykForm::kAdobeYcck ? JCS_YCCK : JCS_CMYK);
        cinfo.write_Adobe_marker = form != KCmykForm::kPlainCmyk;
      });
}

TEST_F(JpegFiles, CmykAndYcckBecomeRgbNotRgba) {
  for (KCmykForm form : {KCmykForm::kAdobeCmyk, KCmykForm::kPlainCmyk, KCmykForm::kAdobeYcck}) {
    SCOPED_TRACE(static_cast<int>(form));
    Write("05.jpg", EncodeCmykJpeg(form));
    KBitmap b = OpRunner("Load JPEG").Int("ImgNo", 4).Run();
    ASSERT_EQ(b.side, 128);
    for (int k = 0; k < kStripes; ++k) {
      const float* p = b.pixels + (8 * b.side + 16 * k + 8) * 4;
      for (int c = 0; c < 3; ++c) {
        const int want = (kInks[k][c] * kInks[k][3] + 127) / 255;
        EXPECT_NEAR(p[c] * 255.0f, static_cast<float>(want), 3.0f) << "stripe " << k << " c " << c;
      }
      // Three components: alpha is the luminance, as for any RGB image (not the black plate).
      EXPECT_FLOAT_EQ(p[3], Luminance(p)) << "stripe " << k;
    }
  }
}

// [SECTION] Rows against the padded square

// The conversion as it was: the image padded to its power-of-two square, then place().
KBitmap PaddedSquareReference(const KDecodedImage& img, bool fit, int64_t maxSide) {
  const int64_t s = powerOfTwoAtLeast(img.width, img.height);
  auto convert = [&](KBitmap& dst) {
    dst.clear();
    for (int64_t y = 0; y < img.height; ++y)
      for (int64_t x = 0; x < img.width; ++x) {
        const uint8_t* b = img.data.data() + (y * img.width + x) * img.components;
        float* d = dst.row(y) + x * 4;
        for (int c = 0; c < 4; ++c) {
          const int from = img.components == 1 ? 0 : std::min(c, img.components - 1);
          d[c] = static_cast<float>(b[from]) * 0.003921569f;
        }
        if (img.components == 3) d[3] = 0.3f * d[0] + 0.59f * d[1] + 0.11f * d[2];
      }
  };
  KBitmap out;
  if (s <= maxSide && !fit) {
    out.allocate(s);
    convert(out);
    return out;
  }
  KBitmap scratch;
  scratch.allocate(s);
  convert(scratch);
  out.allocate(std::min(s, maxSide));
  int64_t size = out.side;
  if (fit) {
    const float longer = static_cast<float>(std::max(img.width, img.height));
    size = static_cast<int64_t>(static_cast<float>(s) / longer * static_cast<float>(out.side));
  }
  out.place(scratch.pixels, s, 0, 0, size, size, true);
  return out;
}

KDecodedImage NoiseImage(int64_t w, int64_t h, int comps, uint32_t seed) {
  KDecodedImage img;
  img.width = w, img.height = h, img.components = comps;
  img.data.resize(static_cast<size_t>(w * h * comps));
  std::mt19937 rng(seed);
  for (auto& b : img.data) b = static_cast<uint8_t>(rng());
  return img;
}

TEST(ImageConvert, RowsGiveThePaddedSquaresResultBitForBit) {
  struct KCase {
    int64_t w, h;
    int comps;
    bool fit;
    int64_t maxSide;
  };
  const KCase cases[] = {
      {3, 2, 4, false, 512},      {300, 200, 3, false, 512}, {300, 200, 3, true, 512},
      {1000, 800, 3, false, 512}, {1000, 800, 1, true, 512}, {513, 1, 3, false, 512},
      {1100, 20, 4, false, 1024}, {5, 1500, 4, true, 1024},  {640, 480, 4, true, 1024},
      {1500, 40, 4, false, 1024}, {7, 9, 1, true, 512},      {129, 130, 3, true, 64},
  };
  uint32_t seed = 1;
  for (const KCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " comps " << c.comps << " fit " << c.fit
                                    << " max " << c.maxSide);
    const KDecodedImage img = NoiseImage(c.w, c.h, c.comps, seed++);
    const KBitmap want = PaddedSquareReference(img, c.fit, c.maxSide);
    KBitmap got;
    ConvertToBitmap(img, c.fit, c.maxSide, got);
    ASSERT_EQ(got.side, want.side);
    EXPECT_EQ(std::memcmp(got.pixels, want.pixels, static_cast<size_t>(want.floatCount) * 4), 0);
  }
}

// A 9000 x 4 image pads to 16384 square; halved four times into 1024 the bilinear taps fall on
// whole pixels, so output pixel (j, 0) is image pixel (16 j, 0) and rows below are 0.
TEST(ImageLoaders, AWideStripLoadsWithoutItsPaddedSquare) {
  const std::vector<uint8_t> file = EncodePng({9000, 4, PNG_COLOR_TYPE_RGBA, 8, false, false, 9});
  const auto img = DecodePngFromMemory(file);
  ASSERT_TRUE(img.has_value());
  KBitmap b = OpRunner("Load PNG").Text(EmbeddedFileBlock(file)).Run();
  ASSERT_EQ(b.side, 1024);
  int wrong = 0;
  for (int64_t j = 0; j < 1024; ++j) {
    const int64_t x = 16 * j;
    for (int c = 0; c < 4; ++c) {
      const float want =
          x < 9000 ? static_cast<float>(img->data[static_cast<size_t>(x * 4 + c)]) * 0.003921569f
                   : 0.0f;
      wrong += b.pixels[j * 4 + c] != want;
    }
  }
  EXPECT_EQ(wrong, 0);
  for (int64_t i = 1; i < 1024; ++i)
    for (int64_t k = 0; k < 1024 * 4; ++k) wrong += b.row(i)[k] != 0.0f;
  EXPECT_EQ(wrong, 0);
}

// [SECTION] Interlaced, progressive, missing end markers, headers the data cannot cover

// Records whether the decoder ever asked for room for the pixels.
class KWatchSink final : public KRowSink {
 public:
  bool begin(int64_t, int64_t, int) override { return asked = true; }
  void row(int64_t, const uint8_t*) override { ++rows; }
  bool asked = false;
  int64_t rows = 0;
};

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void PutBig32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

TEST(ImageDecode, InterlacedPngGivesTheSamePixels) {
  for (int type : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_PALETTE}) {
    const int depth = type == PNG_COLOR_TYPE_PALETTE ? 4 : 8;
    const auto plain = DecodePngFromMemory(EncodePng({37, 23, type, depth, true}));
    const auto laced = DecodePngFromMemory(EncodePng({37, 23, type, depth, true, true}));
    ASSERT_TRUE(plain && laced) << type;
    EXPECT_EQ(plain->data, laced->data) << type;
  }
}

TEST(ImageDecode, AHeaderTheDataCannotCoverIsRefusedBeforeAnyRoomIsAsked) {
  // A real 16 x 16 PNG whose header (CRC mended) then claims 16384 x 16384: its IDAT could
  // inflate to 1032 times its size at most, far short of the rows.
  std::vector<uint8_t> png = EncodePng({16, 16, PNG_COLOR_TYPE_RGB, 8});
  PutBig32(png, 16, 16384);
  PutBig32(png, 20, 16384);
  PutBig32(png, 29, Crc32(png.data() + 12, 17));
  KWatchSink sink;
  EXPECT_FALSE(DecodePng(png, sink).ok);
  EXPECT_FALSE(sink.asked);
  EXPECT_EQ(OpRunner("Load PNG").Text(EmbeddedFileBlock(png)).Run().side, 0);

  // A real 16 x 16 JPEG whose frame header claims 16384 x 16384: one bit per 8 x 8 block at
  // the least would take 6 MB.
  std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, 3);
  size_t sof = 2;
  while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, jpeg.size());
  jpeg[sof + 5] = 0x40, jpeg[sof + 6] = 0x00;  // height 16384
  jpeg[sof + 7] = 0x40, jpeg[sof + 8] = 0x00;  // width 16384
  KWatchSink jsink;
  EXPECT_FALSE(DecodeJpeg(jpeg, jsink).ok);
  EXPECT_FALSE(jsink.asked);

  // A file at the edge stays in: flat rows, which zlib packs nearly as tightly as deflate can.
  const std::vector<uint8_t> flat =
      EncodePng({4096, 4096, PNG_COLOR_TYPE_GRAY, 8, false, false, 9, true});
  EXPECT_GT(4096.0 * 4097.0 / static_cast<double>(flat.size()), 900.0);
  KWatchSink flatSink;
  EXPECT_TRUE(DecodePng(flat, flatSink).ok);
  EXPECT_EQ(flatSink.rows, 4096);
}

TEST(ImageDecode, ProgressiveJpegGivesTheBaselinePixels) {
  for (int comps : {1, 3}) {
    const std::vector<uint8_t> base = EncodeJpeg(45, 31, comps, 90);
    const std::vector<uint8_t> prog = EncodeJpeg(45, 31, comps, 90, true);
    KBitmap a, b;
    KBitmapSink sa(false, 512, a), sb(false, 512, b);
    EXPECT_TRUE(DecodeJpeg(base, sa).ok);
    EXPECT_TRUE(DecodeJpeg(prog, sb).ok);
    sa.finish(true), sb.finish(true);
    ASSERT_EQ(a.side, 64);
    ASSERT_EQ(b.side, 64);
    EXPECT_EQ(std::memcmp(a.pixels, b.pixels, 64 * 64 * 16), 0) << comps;
  }
}

// What common decoders accept: every row there, only the end marker missing. The image is the
// complete file's, and one line says so.
TEST_F(JpegFiles, FilesMissingOnlyTheirEndMarkerLoadWithOneLine) {
  std::vector<std::string> messages;
  SetMessageSink([&](std::string_view m) { messages.emplace_back(m); });
  const std::vector<uint8_t> png = EncodePng({70, 33, PNG_COLOR_TYPE_RGBA, 8});
  ASSERT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");
  const std::vector<uint8_t> noIend(png.begin(), png.end() - 12);
  KBitmap whole = OpRunner("Load PNG").Text(EmbeddedFileBlock(png)).Run();
  EXPECT_TRUE(messages.empty());
  KBitmap cut = OpRunner("Load PNG").Text(EmbeddedFileBlock(noIend)).Run();
  ASSERT_EQ(cut.side, whole.side);
  EXPECT_EQ(std::memcmp(cut.pixels, whole.pixels, static_cast<size_t>(whole.floatCount) * 4), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Load PNG ?: the image data ends without its IEND marker; every row is there, so it "
            "is used.\n");  // "?": no operator record runs it here
  // Cut inside the image data it is still refused, without a word.
  const std::vector<uint8_t> inData(png.begin(), png.end() - 40);
  EXPECT_EQ(OpRunner("Load PNG").Text(EmbeddedFileBlock(inData)).Run().side, 0);
  EXPECT_EQ(messages.size(), 1u);

  const std::vector<uint8_t> jpeg = EncodeJpeg(70, 33, 3);
  ASSERT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  ASSERT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  Write("02.jpg", jpeg);
  KBitmap wholeJ = OpRunner("Load JPEG").Int("ImgNo", 1).Run();
  Write("02.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.end() - 2));
  KBitmap cutJ = OpRunner("Load JPEG").Int("ImgNo", 1).Run();
  ASSERT_EQ(cutJ.side, 128);
  EXPECT_EQ(std::memcmp(cutJ.pixels, wholeJ.pixels, 128 * 128 * 16), 0);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1],
            "Load JPEG ?: the image data ends without its EOI marker; every row is there, so it "
            "is used.\n");
  // Missing more than the marker is still a failed decode (the test above cuts at half).
  Write("02.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.end() - 40));
  EXPECT_EQ(OpRunner("Load JPEG").Int("ImgNo", 1).Run().side, 0);
  EXPECT_EQ(messages.size(), 2u);
  SetMessageSink({});
}

}  // namespace
}  // namespace drux::test
