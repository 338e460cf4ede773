// image_jpeg - KJpegFile: JPEG header and decoding with libjpeg (62 API), from memory.
//
// A file is read into memory and decoded through jpeg_mem_src, the same path as JPEG data
// embedded in a project. libjpeg reports fatal errors through error_exit, which must not return:
// ours jumps back (longjmp) to the call, which then fails and destroys the decompressor. Only
// plain C data lives across the setjmp. A file that ends early only draws a warning from libjpeg
// (it pads the image with grey); that warning is treated as a failure too, so a truncated file
// yields nothing rather than a half-grey picture.
// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <fstream>
#include <iterator>

#include "bitmap/image_decode.h"

namespace drux {

namespace {

struct KJpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<KJpegError*>(cinfo->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr cinfo, int level) {
  // Level -1 is a warning about the data; premature end of data is a failed decode.
  if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) OnJpegError(cinfo);
}

void SilentOutput(j_common_ptr) {}

struct KJpegResult {
  int64_t width = 0, height = 0;
  int components = 0;
  bool ok = false;
};

// Reads the header and, when `pixels` is given, the whole image into it. Kept free of C++
// objects with destructors between setjmp and the calls that may jump.
KJpegResult RunJpeg(const uint8_t* bytes, size_t count, std::vector<uint8_t>* pixels) {
  KJpegResult result;
  if (bytes == nullptr || count == 0) return result;
  jpeg_decompress_struct cinfo;
  KJpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  err.mgr.emit_message = OnJpegMessage;
  err.mgr.output_message = SilentOutput;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return KJpegResult{};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(count));
  jpeg_read_header(&cinfo, TRUE);
  result.width = cinfo.image_width;
  result.height = cinfo.image_height;
  result.components = cinfo.num_components;
  if (result.width > kMaxImageSide || result.height > kMaxImageSide) {
    jpeg_destroy_decompress(&cinfo);
    return KJpegResult{};
  }
  if (pixels != nullptr) {
    jpeg_start_decompress(&cinfo);
    const int64_t comps = cinfo.output_components;
    const int64_t rowBytes = static_cast<int64_t>(cinfo.output_width) * comps;
    if (comps != result.components || rowBytes <= 0) {
      jpeg_destroy_decompress(&cinfo);
      return KJpegResult{};
    }
    pixels->resize(static_cast<size_t>(rowBytes * cinfo.output_height));
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                 JPOOL_IMAGE, static_cast<JDIMENSION>(rowBytes), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
      const int64_t y = cinfo.output_scanline;
      jpeg_read_scanlines(&cinfo, line, 1);
      std::copy(line[0], line[0] + rowBytes, pixels->data() + y * rowBytes);
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  result.ok = true;
  return result;
}

}  // namespace

KJpegFile::KJpegFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (f) bytes_.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  ReadHeader();
}

KJpegFile::KJpegFile(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {
  ReadHeader();
}

void KJpegFile::ReadHeader() {
  KJpegResult r = RunJpeg(bytes_.data(), bytes_.size(), nullptr);
  if (!r.ok) return;
  width = r.width;
  height = r.height;
  components = r.components;
  size = width * height * components;
}

bool KJpegFile::decode() {
  if (width <= 0 || height <= 0) return false;
  std::vector<uint8_t> pixels;
  KJpegResult r = RunJpeg(bytes_.data(), bytes_.size(), &pixels);
  if (!r.ok || static_cast<int64_t>(pixels.size()) != size) return false;
  data = std::move(pixels);
  return true;
}

}  // namespace drux
