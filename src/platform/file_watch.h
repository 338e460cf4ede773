// file_watch - tells the player (and druxtool pack) that one file on disk has been rewritten.
//
// Linux inotify on the file's directory, not on the file itself: editors and packers usually
// write a new file and rename it over the old one, which a watch on the old inode would never
// see. Only finished writes count (a close after writing, or a rename onto the name), so a
// file is not reported while it is still being written. Where inotify cannot be had (no
// kernel support, the watch limit reached) the watcher falls back to comparing the file's
// size, modification time and inode on every poll. Poll() never blocks; Wait() blocks up to a
// timeout, for tools that have nothing else to do.
#pragma once

#include <string>

namespace drux {

class KFileWatch {
 public:
  enum class Mode { kInotify, kPolling };

  // Watches `path`; `forcePolling` skips inotify (tests of the fallback).
  explicit KFileWatch(std::string path, bool forcePolling = false);
  ~KFileWatch();
  KFileWatch(const KFileWatch&) = delete;
  KFileWatch& operator=(const KFileWatch&) = delete;

  // True once for every batch of finished writes since the last call.
  bool Poll();
  // Like Poll, but waits up to `timeoutMs` for a change (negative: without limit).
  bool Wait(int timeoutMs);

  Mode mode() const { return fd_ >= 0 ? Mode::kInotify : Mode::kPolling; }
  const std::string& path() const { return path_; }

 private:
  struct KSignature {
    bool exists = false;
    long long size = 0, mtimeNs = 0, inode = 0;
    bool operator==(const KSignature&) const = default;
  };
  static KSignature Stat(const std::string& path);
  bool DrainEvents();

  std::string path_;
  std::string name_;  // the last path component, matched against the directory's events
  int fd_ = -1;       // inotify descriptor, -1 when polling
  KSignature last_;
};

}  // namespace drux
