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

KMessageSink& ReportCopy() {
  static KMessageSink copy;
  return copy;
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

void SetReportCopy(KMessageSink copy) {
  ReportCopy() = std::move(copy);
}

void Report(const char* format, ...) {
  if (format == nullptr || std::strlen(format) >= kMessageBuffer) return;
  char text[kMessageBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fputs(text, stderr);
  std::fflush(stderr);
  if (ReportCopy()) ReportCopy()(text);
}

}  // namespace drux
