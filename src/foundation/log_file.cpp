// log_file - see log_file.h.
#include "foundation/log_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace drux {

std::string IsoTimestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
  // Floor division, so times before 1970 keep milliseconds in 0..999.
  std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  // Worked example for -1500 ms: ms / 1000 is -1 and ms % 1000 is -500, so seconds becomes -2 and
  // millis is -1500 + 2000 = 500.
  const int millis = static_cast<int>(ms - static_cast<long long>(seconds) * 1000);
  std::tm local{};
  // The reentrant form, because Write may run on several threads at once.
  localtime_r(&seconds, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // Seconds east of UTC; 3600 prints +01:00 and -19800 gives 330 minutes, printed -05:30.
  const long offset = local.tm_gmtoff;
  // Offsets are within a day; the cast keeps the format's width known.
  const int minutes = static_cast<int>((offset < 0 ? -offset : offset) / 60 % 1440);
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03d%c%02d:%02d", date, millis, offset < 0 ? '-' : '+',
                minutes / 60, minutes % 60);
  return text;
}

KLogFile::~KLogFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool KLogFile::Open(const std::string& path, int64_t cap, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ != nullptr) std::fclose(file_);
  // "a" appends at the end and "e" asks for close-on-exec.
  file_ = std::fopen(path.c_str(), "ae");
  if (file_ == nullptr) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  struct stat info;
  // Only what fstat reports as not a regular file is refused, since rotation renames the file and
  // size_ counts bytes in it.
  if (::fstat(fileno(file_), &info) == 0 && !S_ISREG(info.st_mode)) {
    std::fclose(file_);
    file_ = nullptr;
    if (error) *error = "not a regular file";
    return false;
  }
  path_ = path;
  // A cap of zero or less falls back to kLogFileCap.
  cap_ = cap > 0 ? cap : kLogFileCap;
  // Starts from the existing size so earlier contents count toward the cap.
  size_ = static_cast<int64_t>(info.st_size);
  failed_ = false;
  return true;
}

void KLogFile::Write(std::string_view text) {
  WriteAt(text, std::chrono::system_clock::now());
}

void KLogFile::WriteAt(std::string_view text, std::chrono::system_clock::time_point when) {
  const std::string stamp = IsoTimestamp(when) + " ";
  std::string lines;
  lines.reserve(text.size() + stamp.size() + 1);
  // The empty() test gives an empty text one stamped line; "a\nb" yields two lines, while "a\n"
  // yields one because start reaches the size.
  for (size_t start = 0; start < text.size() || lines.empty();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines += stamp;
    lines.append(text.substr(start, end - start));
    lines += '\n';
    start = end + 1;
  }
  // Lines are built before the lock, so only the file work is serialized.
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr) return;
  RotateIfFull(lines.size());
  // Rotation may have left file_ null when the reopen failed.
  if (file_ == nullptr) return;
  const size_t written = std::fwrite(lines.data(), 1, lines.size(), file_);
  size_ += static_cast<int64_t>(written);
  if ((written != lines.size() || std::fflush(file_) != 0) && !failed_) {
    failed_ = true;
    std::fprintf(stderr, "cannot write the log file '%s': %s\n", path_.c_str(),
                 std::strerror(errno));
  }
}

void KLogFile::RotateIfFull(size_t incoming) {
  // An empty file is never rotated, so one text larger than the cap is still written whole.
  if (size_ == 0 || size_ + static_cast<int64_t>(incoming) <= cap_) return;
  std::fclose(file_);
  file_ = nullptr;
  const std::string older = path_ + ".1";
  if (std::rename(path_.c_str(), older.c_str()) != 0 && !failed_) {
    failed_ = true;
    std::fprintf(stderr, "cannot rotate the log file '%s' to '%s': %s\n", path_.c_str(),
                 older.c_str(), std::strerror(errno));
  }
  // A file that could not be moved away is begun anew all the same: the cap holds.
  file_ = std::fopen(path_.c_str(), "we");
  size_ = 0;
  if (file_ == nullptr && !failed_) {
    failed_ = true;
    std::fprintf(stderr, "cannot reopen the log file '%s': %s\n", path_.c_str(),
                 std::strerror(errno));
  }
}

}  // namespace drux
