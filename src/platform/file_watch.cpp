// file_watch - see file_watch.h.
#include "platform/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

namespace drux {

namespace {

// The polling fallback's pace inside Wait(); Poll() itself checks at once.
constexpr int kPollingStepMs = 50;

}  // namespace

KFileWatch::KFileWatch(std::string path, bool forcePolling) : path_(std::move(path)) {
  const size_t slash = path_.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
  name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  last_ = Stat(path_);
  if (forcePolling) return;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  if (::inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

KFileWatch::~KFileWatch() {
  if (fd_ >= 0) ::close(fd_);
}

KFileWatch::KSignature KFileWatch::Stat(const std::string& path) {
  KSignature s;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return s;
  s.exists = true;
  s.size = static_cast<long long>(info.st_size);
  s.mtimeNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  s.inode = static_cast<long long>(info.st_ino);
  return s;
}

// Reads every queued event; true when one names our file.
bool KFileWatch::DrainEvents() {
  bool hit = false;
  alignas(struct inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      // The kernel pads the name with zeros; an overflowed queue may have lost ours.
      if ((event->mask & IN_Q_OVERFLOW) != 0) hit = true;
      if (event->len > 0 && name_ == event->name) hit = true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
  return hit;
}

bool KFileWatch::Poll() {
  if (fd_ >= 0) return DrainEvents();
  const KSignature now = Stat(path_);
  if (now == last_) return false;
  last_ = now;
  // A file that has gone away is no new version; its return is.
  return now.exists;
}

bool KFileWatch::Wait(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? INT_MAX : timeoutMs);
  for (;;) {
    if (Poll()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (timeoutMs >= 0 && left <= 0) return false;
    const int step = timeoutMs < 0 ? -1 : static_cast<int>(left);
    if (fd_ >= 0) {
      struct pollfd p {
        fd_, POLLIN, 0
      };
      ::poll(&p, 1, step);
    } else {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(step < 0 ? kPollingStepMs : std::min(step, kPollingStepMs)));
    }
  }
}

}  // namespace drux
