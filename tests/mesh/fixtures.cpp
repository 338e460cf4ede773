// fixtures - out-of-line parts of mesh_fixtures.h.
#include "mesh/diagnostics.h"
#include "mesh_fixtures.h"

namespace drux::test {

void MessageCapture::SetMeshMessageSinkForTest(bool on) {
  KMeshMessageSink sink = [](const char* t) { Texts().emplace_back(t); };
  SetMeshMessageSink(on ? sink : nullptr);
}

}  // namespace drux::test
