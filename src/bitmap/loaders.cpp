// loaders - the image operators Load JPEG, NullJPG and Load PNG, and the conversion of decoded
// 8-bit pixels into a bitmap they share.
//
// Load JPEG reads "01.jpg" .. "20.jpg" from the working directory; Load PNG decodes the file
// embedded in its File parameter. JPEG images larger than 512 and PNG images larger than 1024 per
// side are scaled down to that side.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bitmap/exec_util.h"
#include "bitmap/image_decode.h"
#include "bitmap/operators.h"
#include "engine/embedded_file.h"
#include "engine/param_slots.h"

namespace drux {

// [SECTION] Conversion

namespace {

constexpr int64_t kJpegMaxSide = 512;
constexpr int64_t kPngMaxSide = 1024;

void ConvertPixels(const KDecodedImage& image, KBitmap& dst) {
  float unit[256];
  for (int i = 0; i < 256; ++i) unit[i] = static_cast<float>(i) * 0.003921569f;
  const int comps = image.components;
  for (int64_t y = 0; y < image.height; ++y) {
    const uint8_t* s = image.data.data() + y * image.width * comps;
    float* d = dst.row(y);
    for (int64_t x = 0; x < image.width; ++x, s += comps, d += 4) {
      if (comps == 1) {
        d[0] = d[1] = d[2] = d[3] = unit[s[0]];
      } else if (comps == 3) {
        d[0] = unit[s[0]], d[1] = unit[s[1]], d[2] = unit[s[2]];
        d[3] = Luminance(d);
      } else {
        d[0] = unit[s[0]], d[1] = unit[s[1]], d[2] = unit[s[2]], d[3] = unit[s[3]];
      }
    }
  }
}

}  // namespace

void ConvertToBitmap(const KDecodedImage& image, bool fitScreen, int64_t maxSide, KBitmap& out) {
  const int64_t s = powerOfTwoAtLeast(image.width, image.height);
  const bool known = image.components == 1 || image.components == 3 || image.components == 4;
  if (s <= 0 || s > kMaxImageSide || !known ||
      static_cast<int64_t>(image.data.size()) < image.width * image.height * image.components) {
    out.release();
    return;
  }
  if (s <= maxSide && !fitScreen) {
    if (!out.allocate(s) || out.empty()) return;
    out.clear();
    ConvertPixels(image, out);
    return;
  }
  KBitmap scratch;
  if (!out.allocate(std::min(s, maxSide)) || out.empty() || !scratch.allocate(s) ||
      scratch.empty()) {
    out.release();
    return;
  }
  scratch.clear();
  ConvertPixels(image, scratch);
  int64_t size = out.side;
  if (fitScreen) {
    float longer = static_cast<float>(std::max(image.width, image.height));
    size = TruncToInt64(static_cast<float>(s) / longer * static_cast<float>(out.side));
  }
  out.place(scratch.pixels, s, 0, 0, size, size, true);
}

// [SECTION] Load JPEG

void ExecLoadJPEG() {
  namespace P = params::LoadJPEG;
  static constexpr const char* kNames[20] = {"01.jpg", "02.jpg", "03.jpg", "04.jpg", "05.jpg",
                                             "06.jpg", "07.jpg", "08.jpg", "09.jpg", "10.jpg",
                                             "11.jpg", "12.jpg", "13.jpg", "14.jpg", "15.jpg",
                                             "16.jpg", "17.jpg", "18.jpg", "19.jpg", "20.jpg"};
  KExecContext& ctx = ExecContext();
  KBitmap* out = OutputBitmap();
  if (out == nullptr) return;
  // A negative ImgNo counts from the end instead of indexing before the table.
  const int index = ((ctx.Int(P::kImgNo) % 20) + 20) % 20;
  KJpegFile file(kNames[index]);
  // Nothing is allocated until the image decoded: a missing, truncated or corrupt file leaves
  // the output empty.
  if (!file.decode()) return;
  KDecodedImage image{std::move(file.data), file.width, file.height, file.components};
  ConvertToBitmap(image, ctx.Int(P::kFitScreen) != 0, kJpegMaxSide, *out);
}

// [SECTION] NullJPG
//
// Its JPEG data would come from the data block of its placeholder parameter. Placeholder slots
// hold a plain 32-bit value from the project file, never a block that can be read, so there is
// nothing to decode and the output stays empty. Data that does arrive goes through the same
// in-memory decoder as Load JPEG (no temporary file), with FitScreen on.

void ExecNullJPG() {}

// [SECTION] Load PNG

void ExecLoadPNG() {
  namespace P = params::LoadPNG;
  KExecContext& ctx = ExecContext();
  KBitmap* out = OutputBitmap();
  if (out == nullptr) return;
  std::optional<KEmbeddedFile> file = ReadEmbeddedFile(ctx.String());
  if (!file || file->bytes.empty()) return;
  std::optional<KDecodedImage> image = DecodePngFromMemory(file->bytes);
  if (!image) return;
  ConvertToBitmap(*image, ctx.Int(P::kFitScreen) != 0, kPngMaxSide, *out);
}

}  // namespace drux
