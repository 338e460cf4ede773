// Image decoding and the image operators, on files made by the real encoders (libjpeg and
// libpng, written here in the test): component counts, sizes around the 512 and 1024 limits,
// FitScreen, palette + tRNS, 16-bit, grey and grey + alpha, and broken files.
#include <unistd.h>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include "bitmap/image_decode.h"
#include "bitmap_checks.h"
#include "common/op_harness.h"

namespace drux::test {
namespace {

// [SECTION] Encoders

std::vector<uint8_t> EncodeJpeg(int w, int h, int comps, int quality = 95) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = comps;
  cinfo.in_color_space = comps == 1 ? JCS_GRAYSCALE : (comps == 3 ? JCS_RGB : JCS_CMYK);
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w * comps));
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < comps; ++c)
        row[x * comps + c] = static_cast<uint8_t>(c == 0 ? 200 : (x * 255 / w + y) & 255);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(mem, mem + size);
  free(mem);
  return out;
}

struct PngSpec {
  int w, h, colorType, bitDepth;
  bool trns = false;
};

void AppendPng(png_structp png, png_bytep data, png_size_t n) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + n);
}

std::vector<uint8_t> EncodePng(const PngSpec& s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendPng, nullptr);
  png_set_IHDR(png, info, s.w, s.h, s.bitDepth, s.colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color pal[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    png_set_PLTE(png, info, pal, 4);
    if (s.trns) {
      png_byte alpha[2] = {0, 128};
      png_set_tRNS(png, info, alpha, 2, nullptr);
    }
  }
  png_write_info(png, info);
  int channels = png_get_channels(png, info);
  size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<uint8_t> row(rowBytes);
  for (int y = 0; y < s.h; ++y) {
    for (size_t i = 0; i < rowBytes; ++i) {
      if (s.colorType == PNG_COLOR_TYPE_PALETTE)
        row[i] = static_cast<uint8_t>(i % 2 == 0 ? 0x01 : 0x23);  // 4-bit indices 0, 1, 2, 3
      else
        row[i] = static_cast<uint8_t>((i / std::max(1, channels)) * 3 + y * 5 +
                                      i % std::max(1, channels) * 60);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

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
      {40, 30, 4, 0, 64, 39},     {1000, 800, 3, 0, 512, 499},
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
    EXPECT_NEAR(red, c.comps == 4 ? 200.0f / 255 : 200.0f / 255, 0.05f);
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
  auto embed = [](const std::vector<uint8_t>& file) {
    // name length, name, byte count (one trailing byte beyond the file), bytes
    std::string s;
    auto put32 = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    put32(5);
    s += "a.png";
    put32(static_cast<uint32_t>(file.size() + 1));
    s.append(reinterpret_cast<const char*>(file.data()), file.size());
    s.push_back('\0');
    return s;
  };
  struct Case {
    int w, h, fit;
    int64_t side;
  } cases[] = {{1000, 800, 0, 1024}, {1100, 20, 0, 1024}, {300, 200, 1, 512}, {5, 3, 0, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    KBitmap b = OpRunner("Load PNG")
                    .Text(embed(EncodePng({c.w, c.h, PNG_COLOR_TYPE_RGBA, 8})))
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

}  // namespace
}  // namespace drux::test
