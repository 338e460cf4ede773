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

void PrintMessage(const char* format, ...) {
  if (format == nullptr || std::strlen(format) >= kMessageBuffer) return;
  char text[kMessageBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (Sink()) Sink()(text);
}

void LoadTextFile(const char* path, std::unique_ptr<char[]>& buffer, int64_t& size) {
  buffer.reset();
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (file == nullptr) {
    size = -1;
    PrintMessage("%s failed to load.\n", path ? path : "(null)");
    return;
  }
  std::fseek(file, 0, SEEK_END);
  long length = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  if (length <= 0) {
    std::fclose(file);
    size = 0;
    PrintMessage("%s is empty.\n", path);
    return;
  }
  buffer = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
  size_t got = std::fread(buffer.get(), 1, static_cast<size_t>(length), file);
  std::fclose(file);
  buffer[got] = 0;
  size = static_cast<int64_t>(got);
}

uint64_t StringHash64(const char* text) {
  uint64_t h = 0;
  if (text == nullptr) return 0;
  for (const char* p = text; *p != 0; ++p) {
    int64_t c = static_cast<signed char>(*p);
    h = h * 31u + static_cast<uint64_t>(c);
  }
  return h;
}

}  // namespace drux
