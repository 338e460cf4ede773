// log_file - KLogFile, a diagnostic log on disk for unattended runs (druxplay --log-file).
//
// Every line is appended with the local time in front, ISO 8601 to the millisecond with the
// offset from UTC ("2025-03-01T14:05:09.123+01:00 text"), and flushed at once, so a crash or a
// power cut loses nothing that was written. A text of several lines gets the time on each line,
// so every line of the file can be sorted and filtered on its own. When the next text would take
// the file past its size cap, the file becomes PATH.1 (replacing an older PATH.1) and a new
// PATH is begun: at most twice the cap is ever on disk, and nothing needs a log rotation service.
// Writes may come from several threads; each text is written whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace drux {

// 10 MiB: weeks of a normal run's log (a few lines per reload or reconnection), small enough
// to read on the kiosk itself.
inline constexpr int64_t kLogFileCap = int64_t{10} << 20;

// "YYYY-MM-DDTHH:MM:SS.mmm+HH:MM" in the local time zone (TZ).
std::string IsoTimestamp(std::chrono::system_clock::time_point when);

class KLogFile {
 public:
  KLogFile() = default;
  ~KLogFile();
  KLogFile(const KLogFile&) = delete;
  KLogFile& operator=(const KLogFile&) = delete;

  // Opens `path` for appending, creating it. False with the system's reason in *error.
  bool Open(const std::string& path, int64_t cap, std::string* error);
  // Writes every line of `text` with the time now in front; a missing final newline is added.
  void Write(std::string_view text);
  void WriteAt(std::string_view text, std::chrono::system_clock::time_point when);

  const std::string& path() const { return path_; }
  int64_t size() const { return size_; }

 private:
  void RotateIfFull(size_t incoming);

  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string path_;
  int64_t cap_ = kLogFileCap;
  int64_t size_ = 0;
  bool failed_ = false;  // a failed write or rotation has been reported once
};

}  // namespace drux
