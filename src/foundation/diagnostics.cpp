// diagnostics - see diagnostics.h.
#include "foundation/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace drux {

namespace {

constexpr size_t kMessageBuffer = 4096;

KMessageSink& Sink() {
  static KMessageSink sink;
  return sink;
}

}  // namespace

void SetMessageSink(KMessageSink sink) {
  Sink() = std::move(sink);
}

bool MessageSinkInstalled() {
  return static_cast<bool>(Sink());
}

void EmitMessage(std::string_view text) {
  if (Sink()) Sink()(text);
}

void PrintMessage(const char* format, ...) {
  if (format == nullptr || std::strlen(format) >= kMessageBuffer) return;
  char text[kMessageBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  EmitMessage(text);
}

}  // namespace drux
