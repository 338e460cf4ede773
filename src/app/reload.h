// reload - druxplay --watch and SIGHUP: the running project replaced by a new version of its file.
//
// Checked between two frames: when the watched file has been saved (--watch), or when asked
// (ReloadNow, on SIGHUP). A new version is read once and parsed before anything is
// touched, so a file that does not load (half written, broken, not a project) leaves the
// running project playing and prints the reader's one-line error with its byte offset. A file
// that parses replaces the project as a first load would start it: the old graph and every
// object it owns are released (GL objects included, while the context is current), the save
// registry and the four music tracks are emptied, a fresh script state is made, the loading
// display runs, scripts 2 and 3 start, the clock restarts and the player is primed. The
// message-server connection is kept: a server sees one client for the whole session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_watch.h"

namespace drux {

class KPlayer;

// What a reload leaves behind, for the "reloaded" log line and the leak checks.
struct KReloadFigures {
  int operators = 0;
  int64_t residentKiB = 0;  // the process's resident memory
  int glTextures = 0;       // live texture names
  int glLists = 0;          // live display lists
};

class KProjectReloader {
 public:
  // `watch` false: no file watch; only ReloadNow reloads.
  KProjectReloader(KPlayer& player, std::string path, bool watch = true, bool forcePolling = false);

  // Reloads when the file has changed since the last call. True when the project was replaced.
  bool Check();
  // Reloads whether or not the file changed. True when the project was replaced.
  bool ReloadNow();
  int64_t reloads() const { return reloads_; }
  // The file watch, or null without one.
  const KFileWatch* watch() const { return watch_.get(); }

 private:
  KPlayer& player_;
  std::string path_;
  std::unique_ptr<KFileWatch> watch_;
  int64_t reloads_ = 0;
};

// The figures now (GL counts need the current context).
KReloadFigures MeasureReloadFigures(KPlayer& player);

}  // namespace drux
