// reload - see reload.h.
#include "app/reload.h"

#include <unistd.h>
#include <cstdio>

#include "engine/exec_context.h"
#include "engine/files.h"
#include "engine/hooks.h"
#include "engine/loading.h"
#include "engine/operator.h"
#include "engine/player.h"
#include "engine/project.h"
#include "engine/project_reader.h"
#include "foundation/diagnostics.h"
#include "gl/gl.h"
#include "script/message_client.h"
#include "script/music.h"

namespace drux {

namespace {

// GL hands out small names first; a project that needs more than this many live textures or
// display lists is far beyond anything the leak check is for.
constexpr GLuint kNameScanLimit = 1u << 16;

int64_t ResidentKiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long long pages = 0, resident = 0;
  const int n = std::fscanf(f, "%lld %lld", &pages, &resident);
  std::fclose(f);
  if (n != 2) return 0;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

KReloadFigures MeasureReloadFigures(KPlayer& player) {
  KReloadFigures f;
  f.operators = player.operatorCount();
  f.residentKiB = ResidentKiB();
  for (GLuint name = 1; name < kNameScanLimit; ++name) {
    if (glIsTexture(name) == GL_TRUE) ++f.glTextures;
    if (glIsList(name) == GL_TRUE) ++f.glLists;
  }
  return f;
}

KProjectReloader::KProjectReloader(KPlayer& player, std::string path, bool watch, bool forcePolling)
    : player_(player), path_(std::move(path)) {
  if (watch) watch_ = std::make_unique<KFileWatch>(path_, forcePolling);
}

bool KProjectReloader::Check() {
  if (!watch_ || !watch_->Poll()) return false;
  return ReloadNow();
}

bool KProjectReloader::ReloadNow() {
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path_);
  if (!bytes) {
    Report(
        "druxplay: %s: cannot read the new version (missing or empty); the running version "
        "plays on\n",
        path_.c_str());
    return false;
  }
  // Parsed once up front so that a broken file costs the running project nothing.
  {
    const ProjectParseResult parsed = ParseProject(*bytes);
    if (!parsed.Ok()) {
      Report("druxplay: %s: %s; the running version plays on\n", path_.c_str(),
             parsed.FirstError().c_str());
      return false;
    }
    // The first load refuses a project without operators; a reload keeps what plays instead.
    if (parsed.data.records.empty()) {
      Report("druxplay: %s: no operators; the running version plays on\n", path_.c_str());
      return false;
    }
  }

  // The old graph goes first: its GL objects are deleted in this context and its save
  // operators leave the registry before the new ones register.
  KProject& project = player_.project();
  project.Clear();
  KSaveRegistry::Clear();
  ExecContext().op = nullptr;
  for (int n = 0; n < kMusicTracks; ++n) MusicTrack(n).reset();

  // The connection stays; what a fresh connection would reset is reset.
  KEngineHooks& hooks = EngineHooks();
  std::function<void()> connect = std::move(hooks.connectMessageServer);
  hooks.connectMessageServer = ResetMessageServerState;
  KLoadingState& loading = LoadingState();
  loading.inProgress = true;
  loading.loadedElementCount = 0;
  std::string error;
  const int count = LoadProjectFromBytes(*bytes, project, &error);
  hooks.connectMessageServer = std::move(connect);
  player_.RestartClock();
  loading.loadedElementCount = 0;
  player_.Prime();
  loading.inProgress = false;
  ++reloads_;
  // Parsed a moment ago, so only a fault of the engine itself gets here.
  if (count <= 0) Report("druxplay: %s: %s\n", path_.c_str(), error.c_str());
  return true;
}

}  // namespace drux
