// diagnostics - see diagnostics.h.
#include "foundation/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace drux {

namespace {

constexpr size_t kMessageBuffer = 4096;

// Function-local static, constructed on first call and empty until SetMessageSink installs a
// function, so diagnostics are dropped by default.
KMessageSink& Sink() {
  static KMessageSink sink;
  return sink;
}

KMessageSink& ReportCopy() {
  static KMessageSink copy;
  return copy;
}

// A format of kMessageBuffer characters or more is ignored (false); longer results are cut.
bool Format(char (&text)[kMessageBuffer], const char* format, va_list args) {
  if (format == nullptr || std::strlen(format) >= kMessageBuffer) return false;
  std::vsnprintf(text, kMessageBuffer, format, args);
  return true;
}

}  // namespace

void SetMessageSink(KMessageSink sink) {
  Sink() = std::move(sink);
}

bool MessageSinkInstalled() {
  return static_cast<bool>(Sink());
}

void EmitMessage(std::string_view text) {
  // Tested first because calling an empty std::function throws std::bad_function_call.
  if (Sink()) Sink()(text);
}

void PrintMessage(const char* format, ...) {
  char text[kMessageBuffer];
  va_list args;
  va_start(args, format);
  // The argument list is consumed inside Format and closed right after; the text is emitted only
  // when Format accepted the format.
  const bool formatted = Format(text, format, args);
  va_end(args);
  if (formatted) EmitMessage(text);
}

void SetReportCopy(KMessageSink copy) {
  ReportCopy() = std::move(copy);
}

void Report(const char* format, ...) {
  char text[kMessageBuffer];
  va_list args;
  va_start(args, format);
  const bool formatted = Format(text, format, args);
  va_end(args);
  if (!formatted) return;
  // Standard error is written and flushed before the copy is called, so the terminal gets the line
  // whether or not a copy is installed.
  std::fputs(text, stderr);
  std::fflush(stderr);
  if (ReportCopy()) ReportCopy()(text);
}

}  // namespace drux
