// druxplay - see druxplay.h. Each step needs the one before it (command line, window and context,
// loading display, project, main loop); the platform's event queue delivers quit, close, Escape,
// mouse and size events to the loop.
#include "app/druxplay.h"
#include "operators/player_wiring.h"

#include <GL/gl.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/command_line.h"
#include "app/frame_path.h"
#include "app/loading_display.h"
#include "app/profile.h"
#include "app/recorder.h"
#include "app/reload.h"
#include "bitmap/png_file.h"
#include "engine/files.h"
#include "engine/loading.h"
#include "engine/player.h"
#include "foundation/diagnostics.h"
#include "foundation/work_split.h"
#include "gl/extensions.h"
#include "gl/overlay_font.h"
#include "gl/readback.h"
#include "operators/register_all.h"
#include "platform/sdl_window.h"
#include "script/install.h"
#include "script/message_client.h"
#include "script/sandbox.h"
#include "script/script_host.h"
#include "script/touch_tracker.h"

namespace drux {

namespace {

constexpr int kExitFailure = 1;

// The signal (SIGINT, SIGTERM, SIGHUP) that asked a recording run to end: the loop ends after
// the frame in progress and the video is finished like after any other way out; the exit status
// is then 128 + the signal, as if it had ended the process.
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int signal) {
  gInterrupted = signal;
}

void CatchInterrupts() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
}

// Why a project path cannot be opened, for the one-line message.
std::string OpenFailureReason(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "is a directory";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::strerror(errno);
  std::fclose(file);
  return "cannot be read";
}

// Progress of a long offscreen run, on a terminal only: a redirected standard error (logs,
// tests, pipes) never sees carriage returns. Nothing shows for a run shorter than a second.
class KProgress {
 public:
  using Clock = std::chrono::steady_clock;
  KProgress(bool enabled, uint32_t total, Clock::time_point start)
      : enabled_(enabled), total_(total), next_(start + std::chrono::seconds(1)), start_(start) {}
  void Frame(int64_t done) {
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now < next_) return;
    next_ = now + std::chrono::milliseconds(500);
    const double seconds = std::chrono::duration<double>(now - start_).count();
    if (total_ > 0) {
      std::fprintf(stderr, "\rdruxplay: frame %lld of %u (%.1f frames per second)",
                   static_cast<long long>(done), total_, static_cast<double>(done) / seconds);
    } else {
      std::fprintf(stderr, "\rdruxplay: frame %lld (%.1f frames per second)",
                   static_cast<long long>(done), static_cast<double>(done) / seconds);
    }
    std::fflush(stderr);
    shown_ = true;
  }
  void Finish() {
    if (shown_) std::fputc('\n', stderr);
  }

 private:
  bool enabled_;
  uint32_t total_;
  Clock::time_point next_, start_;
  bool shown_ = false;
};

// The one line that ends an offscreen run.
std::string OffscreenSummary(int64_t frames, double seconds, const std::string& firstShot,
                             const std::string& lastShot) {
  char line[256];
  std::snprintf(line, sizeof line, "druxplay: %lld frames in %.2f s (%.1f frames per second)",
                static_cast<long long>(frames), seconds,
                seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
  std::string text = line;
  if (firstShot.empty()) return text + "; no images written (--screenshot PATTERN writes them)";
  if (firstShot == lastShot) return text + "; image in " + firstShot;
  return text + "; images in " + firstShot + " .. " + lastShot;
}

// The log's sink. A diagnostic is shown as one C string of at most 4095 characters, the most
// PrintMessage makes: the texts handed over whole (script lines, whole scripts) end the same way.
void WriteDiagnostic(std::string_view text) {
  constexpr size_t kLongest = 4095;
  text = text.substr(0, std::min(text.find('\0'), kLongest));
  // One diagnostic per line, also for the texts that were written without a newline.
  std::fwrite(text.data(), 1, text.size(), stderr);
  if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

bool EnvironmentAsksForLog() {
  const char* value = std::getenv("DRUX_LOG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

int RunDruxplay(const std::vector<std::string>& args) {
  // 1. The touch tracker starts idle.
  TouchTracker().reset();

  // 2., 3. Discovery, then the command line.
  KCommandLine defaults;
  defaults.projectPath = DiscoverProject();
  KCommandLine cmd;
  std::string error;
  if (!ParseCommandLine(args, defaults, cmd, &error)) {
    std::fprintf(stderr, "druxplay: %s\n%s", error.c_str(), CommandLineUsage().c_str());
    return kExitFailure;
  }
  SetMessageServerPort(static_cast<int>(cmd.port));
  if (cmd.threads > 0) SetWorkThreadCount(cmd.threads);
  // A recording is smooth only on the fixed step; 30 frames per second unless told otherwise.
  if (!cmd.recordPath.empty() && cmd.fixedFps <= 0) cmd.fixedFps = 30;
  if (cmd.log || EnvironmentAsksForLog()) {
    SetMessageSink(WriteDiagnostic);
  }
  SetScriptTrust(cmd.trustScripts, cmd.projectPath);

  // 4. A project that cannot be opened is an error, not a silent success.
  if (!FileExists(cmd.projectPath)) {
    std::fprintf(stderr, "druxplay: cannot open project '%s': %s\n", cmd.projectPath.c_str(),
                 OpenFailureReason(cmd.projectPath).c_str());
    return kExitFailure;
  }

  // 5. Operator classes, their routines and the script side.
  RegisterAllOperators();
  InstallScriptHooks();
  switch (StartVideo(cmd.offscreen, &error)) {
    case KVideoStart::kOk:
      break;
    case KVideoStart::kNoDisplay:
      std::fprintf(stderr,
                   "druxplay: no display available (%s); use --offscreen to render "
                   "without one\n",
                   error.c_str());
      return kExitFailure;
    case KVideoStart::kFailed:
      std::fprintf(stderr, "druxplay: cannot start video: %s\n", error.c_str());
      return kExitFailure;
  }

  int exitCode = 0;
  {
    KSdlWindow host;
    KPlayer player(&host);
    WirePlayer(player);
    if (cmd.fixedFps > 0) player.SetFixedFps(cmd.fixedFps);

    // 6. The window and its context.
    if (!player.create({.title = "bis die Nordhaze kommt",
                        .x = static_cast<int>(cmd.posX),
                        .y = static_cast<int>(cmd.posY),
                        .width = static_cast<int>(cmd.width),
                        .height = static_cast<int>(cmd.height),
                        .fullscreen = cmd.fullscreen})) {
      StopVideo();
      return player.createFailure == KCreateFailure::kDeclined ? 0 : kExitFailure;
    }
    // The swap interval is part of the one-time GL initialisation; doing it now (rather than
    // in the first execute routine) also paces a project that never touches GL.
    SetRequestedSwapInterval(cmd.noVsync ? 0 : 1);
    InitGLExtensions();

    // 7. Overlay fonts.
    BuildOverlayFonts();

    // A recording that cannot start fails before anything is loaded or played.
    std::unique_ptr<KRecorder> recorder;
    if (!cmd.recordPath.empty()) {
      int w = 0, h = 0;
      host.DrawableSize(w, h);
      recorder = KRecorder::Start(cmd.recordPath, w, h, cmd.fixedFps, &error);
      if (!recorder) {
        std::fprintf(stderr, "druxplay: cannot record to '%s': %s\n", cmd.recordPath.c_str(),
                     error.c_str());
        return kExitFailure;
      }
      CatchInterrupts();
    }

    // Watching starts before the first load, so a save made while it loads is not missed.
    std::unique_ptr<KProjectReloader> reloader;
    if (cmd.watch) {
      reloader = std::make_unique<KProjectReloader>(player, cmd.projectPath);
      PrintMessage("watching %s (%s)\n", cmd.projectPath.c_str(),
                   reloader->watch().mode() == KFileWatch::Mode::kInotify ? "inotify" : "polling");
    }

    // 8. Loading, with the progress display driven by the engine's loading tick.
    KProfile profile;
    if (cmd.profile) profile.Install();
    KLoadingState& loading = LoadingState();
    SetLoadingPresent([&host] { host.SwapBuffers(); });
    loading.tick = DrawLoadingProgress;
    loading.inProgress = true;
    int count = player.LoadProject(cmd.projectPath, &error);
    if (count <= 0) {
      loading.inProgress = false;
      if (recorder) {
        // Nothing was played: no empty video is left behind.
        recorder.reset();
        std::remove(cmd.recordPath.c_str());
      }
      std::fprintf(stderr, "druxplay: cannot load project '%s': %s\n", cmd.projectPath.c_str(),
                   error.empty() ? "no operators" : error.c_str());
      return kExitFailure;
    }
    loading.loadedElementCount = 0;
    player.Prime();
    loading.inProgress = false;

    bool screenshotFailed = false, recordFailed = false;
    std::string firstShot, lastShot;
    // Frames shown since the start; unlike the player's frame number it runs on across
    // reloads, so a reload never overwrites earlier screenshots.
    int64_t shown = 0;
    // GL errors are looked for after every frame in a debug build, or with DRUX_GL_CHECK=1 in
    // any build (the soak test's watch); each is one line on standard error.
#ifdef NDEBUG
    const bool checkGL = std::getenv("DRUX_GL_CHECK") != nullptr &&
                         std::strcmp(std::getenv("DRUX_GL_CHECK"), "1") == 0;
#else
    const bool checkGL = true;
#endif
    // With --profile, the time from one frame's present to the next, for the frame budget.
    std::vector<double> frameMs;
    auto lastPresent = std::chrono::steady_clock::now();
    player.beforePresent = [&] {
      const int64_t frame = shown++;
      if (cmd.profile) {
        const auto now = std::chrono::steady_clock::now();
        if (frame > 0)
          frameMs.push_back(std::chrono::duration<double, std::milli>(now - lastPresent).count());
        lastPresent = now;
      }
      for (GLenum e = checkGL ? glGetError() : GL_NO_ERROR; e != GL_NO_ERROR; e = glGetError()) {
        std::fprintf(stderr, "druxplay: GL error 0x%04x in frame %lld\n", e,
                     static_cast<long long>(frame));
      }
      if (recorder && !recordFailed) {
        std::string why;
        if (!recorder->CaptureFrame(&why)) {
          std::fprintf(stderr, "druxplay: cannot record to '%s': %s\n", cmd.recordPath.c_str(),
                       why.c_str());
          recordFailed = true;
        }
      }
      if (cmd.screenshotPattern.empty() || screenshotFailed) return;
      int w = 0, h = 0;
      host.DrawableSize(w, h);
      std::string path = FramePath(cmd.screenshotPattern, frame);
      std::string why;
      if (!WritePng(path, ReadFramebuffer(w, h, true), &why)) {
        std::fprintf(stderr, "druxplay: cannot write screenshot '%s': %s\n", path.c_str(),
                     why.c_str());
        screenshotFailed = true;
        return;
      }
      if (firstShot.empty()) firstShot = path;
      lastShot = path;
    };

    // 9. The loop.
    KLoopOptions options;
    options.touchWidth = static_cast<int32_t>(cmd.width);
    options.touchHeight = static_cast<int32_t>(cmd.height);
    options.maxFrames = cmd.frames;
    auto started = std::chrono::steady_clock::now();
    KProgress progress(cmd.offscreen && ::isatty(STDERR_FILENO) != 0, cmd.frames, started);
    options.stopRequested = [&] {
      progress.Frame(shown);
      if (screenshotFailed || recordFailed || gInterrupted != 0) return true;
      // Between two frames: the only moment a new version may replace the project.
      if (reloader && reloader->Check()) {
        // Frame numbers of screenshots and recordings; the figures let a test see leaks.
        const KReloadFigures f = MeasureReloadFigures(player);
        PrintMessage(
            "reloaded %s (frame %lld, reload %lld, %d operators, %lld KiB resident, "
            "%d textures, %d lists)\n",
            cmd.projectPath.c_str(), static_cast<long long>(shown),
            static_cast<long long>(reloader->reloads()), f.operators,
            static_cast<long long>(f.residentKiB), f.glTextures, f.glLists);
      }
      return false;
    };
    KLoopResult result = RunMainLoop(player, host, options);
    exitCode = screenshotFailed || recordFailed ? kExitFailure : result.exitCode;
    if (gInterrupted != 0 && exitCode == 0) exitCode = 128 + gInterrupted;
    if (recorder) {
      std::string why;
      if (!recorder->Finish(&why)) {
        std::fprintf(stderr, "druxplay: cannot finish '%s': %s\n", cmd.recordPath.c_str(),
                     why.c_str());
        exitCode = kExitFailure;
      } else if (cmd.offscreen || cmd.log) {
        std::fprintf(stderr, "druxplay: recorded %lld frames (%dx%d, %s, %s) to %s\n",
                     static_cast<long long>(recorder->frames()), recorder->encoder().encodedWidth(),
                     recorder->encoder().encodedHeight(), recorder->encoder().videoCodec(),
                     recorder->encoder().audioCodec(), cmd.recordPath.c_str());
      }
    }
    int64_t framesDone = result.frames;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    progress.Finish();
    if (cmd.offscreen) {
      std::fprintf(stderr, "%s\n", OffscreenSummary(framesDone, wall, firstShot, lastShot).c_str());
    }
    if (cmd.profile) {
      profile.Uninstall();
      profile.Print(stderr, framesDone, wall);
      if (!frameMs.empty()) {
        std::sort(frameMs.begin(), frameMs.end());
        auto at = [&](double q) {
          return frameMs[static_cast<size_t>(q * static_cast<double>(frameMs.size() - 1) + 0.5)];
        };
        std::fprintf(stderr,
                     "druxplay profile: frame time over %zu frames: median %.2f ms, 95th "
                     "percentile %.2f ms, longest %.2f ms\n",
                     frameMs.size(), at(0.5), at(0.95), frameMs.back());
      }
    }
    loading.tick = nullptr;
    SetLoadingPresent(nullptr);
    // 10. The player (operators first, then the window) goes here.
  }
  StopVideo();
  return exitCode;
}

namespace {

void UpdateTouchInput(const KWindowEvent& event, KTouchInput& input) {
  switch (event.kind) {
    case KWindowEventKind::kMouseMove:
      input.x = event.x;
      input.y = event.y;
      break;
    case KWindowEventKind::kLeftDown:
      input.leftDown = true;
      break;
    case KWindowEventKind::kLeftUp:
      input.leftDown = false;
      break;
    default:
      break;
  }
}

}  // namespace

KLoopResult RunMainLoop(KPlayer& player, KSdlWindow& host, const KLoopOptions& options) {
  KLoopResult result;
  KTouchInput touch;
  touch.width = options.touchWidth;
  touch.height = options.touchHeight;
  for (;;) {
    KWindowEvent event;
    if (host.PollEvent(event)) {
      // Every event reaches the touch tracker first, also the one that ends the loop.
      UpdateTouchInput(event, touch);
      TouchTracker().track(touch);
      int32_t wParam = event.kind == KWindowEventKind::kKeyDown ? event.keyCode : 0;
      if (event.kind == KWindowEventKind::kQuit || event.kind == KWindowEventKind::kClose ||
          wParam == kEscapeCode) {
        result.exitCode = wParam;
        break;
      }
      if (event.kind == KWindowEventKind::kResized) player.OnSize(event.width, event.height);
      continue;
    }
    player.frame();
    ++result.frames;
    if (options.stopRequested && options.stopRequested()) break;
    if (player.quitRequested()) break;
    if (options.maxFrames > 0 && result.frames >= static_cast<int64_t>(options.maxFrames)) break;
  }
  return result;
}

}  // namespace drux
