// fixtures - out-of-line parts of mesh_fixtures.h.
#include "foundation/diagnostics.h"
#include "mesh_fixtures.h"

namespace drux::test {

void MessageCapture::CaptureForTest(bool on) {
  if (on) {
    SetMessageSink([](std::string_view t) { Texts().emplace_back(t); });
  } else {
    SetMessageSink(nullptr);
  }
}

}  // namespace drux::test
