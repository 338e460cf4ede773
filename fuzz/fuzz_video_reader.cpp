// fuzz_video_reader - libFuzzer target for the video reader: open an embedded clip from memory
// and decode its first frames.
//
// The input is the clip's bytes, read as AVI (the container the player forces). Any input must
// open or be refused without reading out of bounds, an open reader must announce a size within
// the bound and at least one frame, and a decoded frame must fit the size it announced
// (AddressSanitizer watches the conversion). The maximum
// side is small so that sizes stated by the file cannot exhaust memory.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/video_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  drux::KVideoOpenError error = drux::KVideoOpenError::kNone;
  auto reader =
      drux::KVideoReader::Open(std::span<const uint8_t>(data, size), "fuzz.avi", 512, &error);
  if (reader == nullptr) {
    if (error == drux::KVideoOpenError::kNone) std::abort();
    return 0;
  }
  if (reader->width() < 1 || reader->height() < 1 || reader->width() > 512 ||
      reader->height() > 512 || reader->frameCount() < 1) {
    std::abort();
  }
  const int n = reader->frameCount();
  for (int frame : {0, 1 % n, n - 1}) {
    if (reader->ReadFrame(frame)) {
      // Read the first and last byte of the image the frame was converted into (alpha may
      // come from the stream; only the bounds matter here).
      const uint8_t* p = reader->pixels();
      const size_t last = static_cast<size_t>(reader->width()) * reader->height() * 4 - 1;
      volatile uint8_t sink = static_cast<uint8_t>(p[0] + p[last]);
      (void)sink;
    }
  }
  return 0;
}
