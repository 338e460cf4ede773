// text_file - see text_file.h.
#include "foundation/text_file.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "foundation/diagnostics.h"

namespace drux {

namespace {

// A file that is missing is usually missing for good (the shader files the player looks for on
// every new program): it is reported the first time only.
bool FirstReportOf(const char* path) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> lock(mutex);
  return reported.insert(path ? path : "").second;
}

}  // namespace

void LoadTextFile(const char* path, std::unique_ptr<char[]>& buffer, int64_t& size) {
  buffer.reset();
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (file == nullptr) {
    size = -1;
    if (FirstReportOf(path)) PrintMessage("%s failed to load.\n", path ? path : "(null)");
    return;
  }
  std::fseek(file, 0, SEEK_END);
  long length = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  if (length <= 0) {
    std::fclose(file);
    size = 0;
    if (FirstReportOf(path)) PrintMessage("%s is empty.\n", path);
    return;
  }
  buffer = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
  size_t got = std::fread(buffer.get(), 1, static_cast<size_t>(length), file);
  std::fclose(file);
  buffer[got] = 0;
  size = static_cast<int64_t>(got);
}

}  // namespace drux
