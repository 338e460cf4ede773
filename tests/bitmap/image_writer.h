// image_writer - JPEG and PNG files made in memory by libjpeg and libpng, for the image tests
// and the image-loading benchmark.
//
// EncodeJpeg: grey, RGB or CMYK (as given, with the library's defaults for the colour space),
// baseline or progressive; by default channel 0 is 200 and the others a diagonal ramp, or rows
// from a callback. EncodePng: any colour type and depth, a four-entry palette with optional tRNS,
// Adam7 interlacing, a zlib level, rows of a position pattern or all zero. Header-only.
#pragma once

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace drux::test {

// Fills row y of a JPEG (width * components bytes).
using KJpegRowFill = std::function<void(int y, uint8_t* row)>;
// Changes the compressor's settings after the defaults (colour space, markers).
using KJpegSetup = std::function<void(jpeg_compress_struct& cinfo)>;

inline std::vector<uint8_t> EncodeJpeg(int w, int h, int comps, int quality = 95,
                                       bool progressive = false, const KJpegRowFill& fill = {},
                                       const KJpegSetup& setup = {}) {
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
  if (setup) setup(cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w * comps));
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = static_cast<int>(cinfo.next_scanline);
    if (fill) {
      fill(y, row.data());
    } else {
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < comps; ++c)
          row[x * comps + c] = static_cast<uint8_t>(c == 0 ? 200 : (x * 255 / w + y) & 255);
    }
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
  bool interlaced = false;
  int level = 6;      // zlib compression level
  bool flat = false;  // every byte 0
};

inline void AppendPng(png_structp png, png_bytep data, png_size_t n) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + n);
}

inline std::vector<uint8_t> EncodePng(const PngSpec& s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendPng, nullptr);
  png_set_IHDR(png, info, s.w, s.h, s.bitDepth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, s.level);
  if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color pal[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    png_set_PLTE(png, info, pal, 4);
    if (s.trns) {
      png_byte alpha[2] = {0, 128};
      png_set_tRNS(png, info, alpha, 2, nullptr);
    }
  }
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  int channels = png_get_channels(png, info);
  size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<uint8_t> row(rowBytes);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < s.h; ++y) {
      for (size_t i = 0; i < rowBytes; ++i) {
        if (s.flat)
          row[i] = 0;
        else if (s.colorType == PNG_COLOR_TYPE_PALETTE)
          row[i] = static_cast<uint8_t>(i % 2 == 0 ? 0x01 : 0x23);  // 4-bit indices 0, 1, 2, 3
        else
          row[i] = static_cast<uint8_t>((i / std::max(1, channels)) * 3 + y * 5 +
                                        i % std::max(1, channels) * 60);
      }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace drux::test
