// loaders - the image operators Load JPEG, NullJPG and Load PNG.
//
// Load JPEG reads "01.jpg" .. "20.jpg" from the working directory; Load PNG decodes the file
// embedded in its File parameter. JPEG images larger than 512 and PNG images larger than 1024 per
// side are scaled down to that side (docs/media.md states the rules for authors). Images are
// converted as their rows are decoded (image_convert.cpp): a load holds its output, two rows of
// the padded image and the decoder's own state, never the padded square.
#include <cstdint>

#include "bitmap/exec_util.h"
#include "bitmap/image_decode.h"
#include "bitmap/operators.h"
#include "engine/embedded_file.h"
#include "engine/param_slots.h"
#include "foundation/diagnostics.h"

namespace drux {

namespace {

constexpr int64_t kJpegMaxSide = 512;
constexpr int64_t kPngMaxSide = 1024;

// One line under --log for an image accepted without its end marker.
void ReportMissingEnd(const char* className, const char* marker) {
  PrintMessage(
      "%s %s: the image data ends without its %s marker; every row is there, so it is "
      "used.\n",
      className, ExecContext().OperatorName().c_str(), marker);
}

}  // namespace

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
  // A missing, truncated or corrupt file leaves the output empty.
  KBitmapSink sink(ctx.Int(P::kFitScreen) != 0, kJpegMaxSide, *out);
  const KDecodeResult r = file.decode(sink);
  sink.finish(r.ok);
  if (r.ok && r.missingEnd) ReportMissingEnd("Load JPEG", "EOI");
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
  KBitmapSink sink(ctx.Int(P::kFitScreen) != 0, kPngMaxSide, *out);
  const KDecodeResult r = DecodePng(file->bytes, sink);
  sink.finish(r.ok);
  if (r.ok && r.missingEnd) ReportMissingEnd("Load PNG", "IEND");
}

}  // namespace drux
