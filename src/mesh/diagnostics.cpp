// diagnostics - see diagnostics.h.
#include "mesh/diagnostics.h"

#include <cstdarg>
#include <cstdio>

namespace drux {

namespace {
KMeshMessageSink g_sink = nullptr;
}

void SetMeshMessageSink(KMeshMessageSink sink) {
  g_sink = sink;
}

void MeshMessage(const char* format, ...) {
  if (!g_sink) return;  // formatting costs time on every topology build
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_sink(text);
}

}  // namespace drux
