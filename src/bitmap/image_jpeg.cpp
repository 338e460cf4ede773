// image_jpeg - JPEG decoding with libjpeg (62 API) into rows: DecodeJpeg from memory, KJpegFile
// from a file read a buffer at a time.
//
// One source manager serves both. When the data does not end with an EOI marker it serves one
// after the last byte: a file missing only its EOI then decodes as a complete one, and the
// result says so. Asking for data beyond that (a file cut inside its scans) is a failed decode,
// never a half-grey picture: libjpeg's premature-end warning, and its "hit a marker" warning
// when the marker is the one we supplied, jump out as errors.
//
// libjpeg reports fatal errors through error_exit, which must not return: ours jumps back
// (longjmp) to the call, which then fails and destroys the decompressor. Objects with
// destructors are declared before the setjmp and only resized after it.
//
// Before the decompressor allocates anything for the pixels, the data must be able to hold
// them: Huffman coding spends at least one bit on every 8 x 8 block (in a progressive file, in
// its first DC scan), so fewer bytes than blocks / 8 cannot be the image the header states.
// CMYK and YCCK files come out of libjpeg as CMYK and are turned into RGB here.
// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <utility>

#include "bitmap/image_decode.h"

namespace drux {

namespace {

constexpr JOCTET kEoi[2] = {0xFF, JPEG_EOI};

// [SECTION] Source manager

struct KJpegSource {
  jpeg_source_mgr pub;            // first: libjpeg hands back a pointer to it
  const uint8_t* data = nullptr;  // the whole file in memory, or
  std::FILE* file = nullptr;      // a file read into `buffer`
  std::array<JOCTET, 64 * 1024> buffer;
  int64_t size = 0;        // bytes of the file
  bool started = false;    // the memory block went out
  bool appendEoi = false;  // the data does not end with EOI: serve one after it
  bool eoiServed = false;
};

KJpegSource* SourceOf(j_decompress_ptr cinfo) {
  return reinterpret_cast<KJpegSource*>(cinfo->src);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  KJpegSource* src = SourceOf(cinfo);
  if (src->data != nullptr && !src->started) {
    src->started = true;
    src->pub.next_input_byte = src->data;
    src->pub.bytes_in_buffer = static_cast<size_t>(src->size);
    if (src->size > 0) return TRUE;
  }
  if (src->file != nullptr) {
    const size_t n = std::fread(src->buffer.data(), 1, src->buffer.size(), src->file);
    if (n > 0) {
      src->pub.next_input_byte = src->buffer.data();
      src->pub.bytes_in_buffer = n;
      return TRUE;
    }
  }
  if (src->appendEoi && !src->eoiServed) {
    src->eoiServed = true;
  } else {
    // Past the end of the data (and of the EOI we added): libjpeg's own managers warn and
    // insert an EOI; the warning ends the decode as a failure.
    WARNMS(cinfo, JWRN_JPEG_EOF);
  }
  src->pub.next_input_byte = kEoi;
  src->pub.bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  KJpegSource* src = SourceOf(cinfo);
  if (count <= 0) return;
  while (static_cast<size_t>(count) > src->pub.bytes_in_buffer) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

// [SECTION] Errors

struct KJpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<KJpegError*>(cinfo->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr cinfo, int level) {
  if (level != -1) return;  // trace messages
  const int code = cinfo->err->msg_code;
  const auto* src = reinterpret_cast<KJpegSource*>(reinterpret_cast<j_decompress_ptr>(cinfo)->src);
  // Data that ends inside the scans: past the end, or onto the EOI we supplied.
  if (code == JWRN_JPEG_EOF || (code == JWRN_HIT_MARKER && src != nullptr && src->eoiServed)) {
    OnJpegError(cinfo);
  }
}

void SilentOutput(j_common_ptr) {}

// [SECTION] Decoding

// Whether `size` bytes can hold the scans of the image in the header: at least one bit per
// block. Arithmetic coding can spend less and is not checked.
bool DataCoversImage(const jpeg_decompress_struct& cinfo, int64_t size) {
  if (cinfo.arith_code) return true;
  int maxH = 1, maxV = 1;
  for (int c = 0; c < cinfo.num_components; ++c) {
    maxH = std::max(maxH, cinfo.comp_info[c].h_samp_factor);
    maxV = std::max(maxV, cinfo.comp_info[c].v_samp_factor);
  }
  int64_t blocks = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const int64_t w =
        (static_cast<int64_t>(cinfo.image_width) * cinfo.comp_info[c].h_samp_factor + maxH - 1) /
        maxH;
    const int64_t h =
        (static_cast<int64_t>(cinfo.image_height) * cinfo.comp_info[c].v_samp_factor + maxV - 1) /
        maxV;
    blocks += ((w + 7) / 8) * ((h + 7) / 8);
  }
  return size * 8 >= blocks;
}

// CMYK as libjpeg delivers it to RGB: Adobe's files store the inks inverted (255 = no ink),
// others as they are. r = c' k' / 255 with c' and k' the inverted values, rounded.
void CmykToRgb(const JSAMPLE* cmyk, uint8_t* rgb, int64_t width, bool inverted) {
  for (int64_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    rgb[0] = static_cast<uint8_t>((c * k + 127) / 255);
    rgb[1] = static_cast<uint8_t>((m * k + 127) / 255);
    rgb[2] = static_cast<uint8_t>((y * k + 127) / 255);
  }
}

struct KJpegHeader {
  int64_t width = 0, height = 0;
  int components = 0;
};

// Reads the header into `header` and, with a sink, the rows into it.
KDecodeResult RunJpeg(KJpegSource& src, KJpegHeader* header, KRowSink* sink) {
  jpeg_decompress_struct cinfo;
  KJpegError err;
  std::vector<uint8_t> rgb;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  err.mgr.emit_message = OnJpegMessage;
  err.mgr.output_message = SilentOutput;
  cinfo.src = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return {};
  }
  jpeg_create_decompress(&cinfo);
  src.pub.init_source = InitSource;
  src.pub.fill_input_buffer = FillInputBuffer;
  src.pub.skip_input_data = SkipInputData;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = TermSource;
  src.pub.bytes_in_buffer = 0;
  src.pub.next_input_byte = nullptr;
  cinfo.src = &src.pub;
  jpeg_read_header(&cinfo, TRUE);
  header->width = cinfo.image_width;
  header->height = cinfo.image_height;
  header->components = cinfo.num_components;
  KDecodeResult result;
  if (sink == nullptr) {
    jpeg_destroy_decompress(&cinfo);
    result.ok = true;
    return result;
  }
  if (header->width > kMaxImageSide || header->height > kMaxImageSide ||
      !DataCoversImage(cinfo, src.size)) {
    jpeg_destroy_decompress(&cinfo);
    return result;
  }
  jpeg_start_decompress(&cinfo);
  const int comps = cinfo.output_components;
  const bool cmyk = comps == 4;
  const int64_t width = cinfo.output_width;
  if ((comps != 1 && comps != 3 && comps != 4) || width <= 0 ||
      !sink->begin(width, cinfo.output_height, cmyk ? 3 : comps)) {
    jpeg_destroy_decompress(&cinfo);
    return result;
  }
  if (cmyk) rgb.resize(static_cast<size_t>(width) * 3);
  JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(width * comps), 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int64_t y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, line, 1);
    if (cmyk) {
      CmykToRgb(line[0], rgb.data(), width, cinfo.saw_Adobe_marker);
      sink->row(y, rgb.data());
    } else {
      sink->row(y, line[0]);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  result.ok = true;
  result.missingEnd = src.eoiServed;
  return result;
}

// The source over an open file: its size, and whether its last two bytes are an EOI.
bool OpenFileSource(std::FILE* f, KJpegSource& src) {
  if (f == nullptr || std::fseek(f, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(f);
  if (size < 0) return false;
  src.file = f;
  src.size = size;
  JOCTET tail[2] = {0, 0};
  if (size >= 2 && std::fseek(f, -2, SEEK_END) == 0) {
    if (std::fread(tail, 1, 2, f) != 2) return false;
  }
  src.appendEoi = !(tail[0] == kEoi[0] && tail[1] == kEoi[1]);
  return std::fseek(f, 0, SEEK_SET) == 0;
}

struct KFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

KDecodeResult DecodeJpeg(std::span<const uint8_t> bytes, KRowSink& sink) {
  if (bytes.empty()) return {};
  auto src = std::make_unique<KJpegSource>();
  src->data = bytes.data();
  src->size = static_cast<int64_t>(bytes.size());
  src->appendEoi = !(bytes.size() >= 2 && bytes[bytes.size() - 2] == kEoi[0] &&
                     bytes[bytes.size() - 1] == kEoi[1]);
  KJpegHeader header;
  return RunJpeg(*src, &header, &sink);
}

KJpegFile::KJpegFile(std::string path) : path_(std::move(path)) {
  std::unique_ptr<std::FILE, KFileCloser> f(std::fopen(path_.c_str(), "rb"));
  auto src = std::make_unique<KJpegSource>();
  if (!OpenFileSource(f.get(), *src)) return;
  KJpegHeader header;
  if (!RunJpeg(*src, &header, nullptr).ok) return;
  width = header.width;
  height = header.height;
  components = header.components;
}

namespace {

class KDropSink final : public KRowSink {
 public:
  bool begin(int64_t, int64_t, int) override { return true; }
  void row(int64_t, const uint8_t*) override {}
};

}  // namespace

bool KJpegFile::decode() const {
  KDropSink sink;
  return decode(sink).ok;
}

KDecodeResult KJpegFile::decode(KRowSink& sink) const {
  if (width <= 0 || height <= 0) return {};
  std::unique_ptr<std::FILE, KFileCloser> f(std::fopen(path_.c_str(), "rb"));
  auto src = std::make_unique<KJpegSource>();
  if (!OpenFileSource(f.get(), *src)) return {};
  KJpegHeader header;
  return RunJpeg(*src, &header, &sink);
}

}  // namespace drux
