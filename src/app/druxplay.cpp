// druxplay - see druxplay.h. RunDruxplay runs one function per step, each needing the one before
// it: the command line, the project file, the operator classes, video, then one KPlayerRun
// (window, overlay fonts, recording, watching, loading, frames, summaries). The platform's event
// queue delivers quit, close, Escape, mouse and size events to the loop.
//
// Sections: [Helpers] [Start-up] [One run of the player] [Main loop]
#include "app/druxplay.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "app/check.h"
#include "app/command_line.h"
#include "app/events_file.h"
#include "app/fixed_step_music.h"
#include "app/frame_path.h"
#include "app/loading_display.h"
#include "app/profile.h"
#include "app/recorder.h"
#include "app/reload.h"
#include "bitmap/png_file.h"
#include "engine/files.h"
#include "engine/hooks.h"
#include "engine/loading.h"
#include "engine/player.h"
#include "foundation/diagnostics.h"
#include "foundation/log_file.h"
#include "foundation/work_split.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/overlay_font.h"
#include "gl/readback.h"
#include "operators/player_wiring.h"
#include "operators/register_all.h"
#include "platform/gl_api.h"
#include "platform/sdl_window.h"
#include "script/log.h"
#include "script/message_client.h"
#include "script/sandbox.h"
#include "script/script_host.h"
#include "script/touch_tracker.h"

namespace drux {

// [SECTION] Helpers -------------------------------------------------------------------------------

namespace {

constexpr int kExitFailure = 1;

// The signal (SIGINT, SIGTERM, SIGHUP) that asked a recording run to end: the loop ends after
// the frame in progress and the video is finished like after any other way out; the exit status
// is then 128 + the signal, as if it had ended the process.
volatile std::sig_atomic_t gInterrupted = 0;
// SIGHUP outside a recording: reload the project between two frames (a recording ends on it
// instead, as it always has: a video is never cut into two projects).
volatile std::sig_atomic_t gHangup = 0;

void OnInterrupt(int signal) {
  gInterrupted = signal;
}

void OnHangup(int) {
  gHangup = 1;
}

void Catch(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

void CatchInterrupts() {
  Catch(SIGINT, OnInterrupt);
  Catch(SIGTERM, OnInterrupt);
  Catch(SIGHUP, OnInterrupt);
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

// A diagnostic is shown as one C string of at most 4095 characters, the most PrintMessage
// makes: the texts handed over whole (script lines, whole scripts) end the same way.
std::string_view AsDiagnostic(std::string_view text) {
  constexpr size_t kLongest = 4095;
  return text.substr(0, std::min(text.find('\0'), kLongest));
}

// The terminal's sink (--log).
void WriteDiagnostic(std::string_view text) {
  text = AsDiagnostic(text);
  // One diagnostic per line, also for the texts that were written without a newline.
  std::fwrite(text.data(), 1, text.size(), stderr);
  if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

// --log-file: the one log file of the process, written by the diagnostic sink and the report
// copy until the process ends.
KLogFile& LogFile() {
  static KLogFile file;
  return file;
}

bool EnvironmentAsksForLog() {
  const char* value = std::getenv("DRUX_LOG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// GL errors are looked for after every frame in a debug build, or with DRUX_GL_CHECK=1 in any
// build (the soak test's watch); each is one line on standard error.
bool ChecksGLErrors() {
#ifdef NDEBUG
  const char* value = std::getenv("DRUX_GL_CHECK");
  return value != nullptr && std::strcmp(value, "1") == 0;
#else
  return true;
#endif
}

// [SECTION] Start-up -------------------------------------------------------------------------

// Discovery, then the command line. A rejected one is explained in one line and the usage.
bool ReadCommandLine(const std::vector<std::string>& args, KCommandLine& cmd) {
  KCommandLine defaults;
  defaults.projectPath = DiscoverProject();
  std::string error;
  if (!ParseCommandLine(args, defaults, cmd, &error)) {
    std::fprintf(stderr, "druxplay: %s\n%s", error.c_str(), CommandLineUsage().c_str());
    return false;
  }
  return true;
}

// Diagnostics to the terminal (--log, DRUX_LOG=1), the log file (--log-file), both or neither;
// reports to the log file as well as to the terminal. False, with one line, when the log file
// cannot be opened: an unattended run without the log it was promised is not started.
bool InstallLogs(const KCommandLine& cmd, const std::vector<std::string>& args) {
  const bool toTerminal = cmd.log || EnvironmentAsksForLog();
  const bool toFile = !cmd.logFilePath.empty();
  if (toFile) {
    std::string error;
    if (!LogFile().Open(cmd.logFilePath, kLogFileCap, &error)) {
      std::fprintf(stderr, "druxplay: --log-file cannot open '%s': %s\n", cmd.logFilePath.c_str(),
                   error.c_str());
      return false;
    }
    std::string line = "druxplay: started (process " + std::to_string(::getpid()) + "):";
    for (const std::string& a : args) line += " " + a;
    LogFile().Write(line);
    SetReportCopy([](std::string_view text) { LogFile().Write(AsDiagnostic(text)); });
  }
  if (toTerminal && !toFile) SetMessageSink(WriteDiagnostic);
  if (toFile) {
    SetMessageSink([toTerminal](std::string_view text) {
      if (toTerminal) WriteDiagnostic(text);
      LogFile().Write(AsDiagnostic(text));
    });
  }
  return true;
}

// What the command line sets for the whole process before anything is opened.
void ApplyProcessSettings(KCommandLine& cmd) {
  SetMessageServerPort(static_cast<int>(cmd.port));
  // Replayed events stand in for the server, also for one that comes back later.
  MessageClient().setReconnectInterval(cmd.eventsPath.empty() ? cmd.reconnectSeconds : 0);
  if (cmd.threads > 0) SetWorkThreadCount(cmd.threads);
  // A recording is smooth only on the fixed step, and replayed events are timed in frames on it;
  // 30 frames per second unless told otherwise.
  if ((!cmd.recordPath.empty() || !cmd.eventsPath.empty()) && cmd.fixedFps <= 0) cmd.fixedFps = 30;
  SetScriptTrust(cmd.trustScripts, cmd.projectPath);
}

// The whole --events file is checked before anything opens: a wrong line never shows up halfway
// through a run.
bool ReadEvents(const KCommandLine& cmd, std::vector<KTimedEvent>& events) {
  if (cmd.eventsPath.empty()) return true;
  std::string error;
  if (ReadEventsFile(cmd.eventsPath, static_cast<int32_t>(cmd.width),
                     static_cast<int32_t>(cmd.height), events, &error))
    return true;
  Report("druxplay: %s\n", error.c_str());
  return false;
}

// A project that cannot be opened is an error, not a silent success.
bool ProjectOpens(const std::string& path) {
  if (FileExists(path)) return true;
  Report("druxplay: cannot open project '%s': %s\n", path.c_str(), OpenFailureReason(path).c_str());
  return false;
}

bool StartVideoOrExplain(bool offscreen) {
  std::string error;
  switch (StartVideo(offscreen, &error)) {
    case KVideoStart::kOk:
      return true;
    case KVideoStart::kNoDisplay:
      Report("druxplay: no display available (%s); use --offscreen to render without one\n",
             error.c_str());
      return false;
    case KVideoStart::kFailed:
      Report("druxplay: cannot start video: %s\n", error.c_str());
      return false;
  }
  return false;
}

// With ES asked for, a driver that has no ES 3 context is one line and a failure, not a black
// window.
bool GLESAvailableOrExplain(const KCommandLine& cmd) {
  if (RequestedGLApi() != KGLApi::kES3) return true;
  std::string missing;
  if (ProbeGLES3(&missing)) return true;
  Report("druxplay: %s needs %s\n", cmd.gles ? "--gles" : "DRUX_GLES=1", missing.c_str());
  return false;
}

// --display beyond the displays present is a bad command line, found once video runs.
bool DisplayIsPresent(int display) {
  if (display < 0) return true;
  const int count = VideoDisplayCount();
  if (display < count) return true;
  Report("druxplay: --display must be a display number from 0 to %d, not '%d'\n", count - 1,
         display);
  return false;
}

// [SECTION] One run of the player -----------------------------------------------------------------

// The window, the player and what serves them from the first frame to the last: recording,
// watching, loading, the per-frame outputs and the summaries at the end.
class KPlayerRun {
 public:
  KPlayerRun(const KCommandLine& cmd, std::vector<KTimedEvent> events)
      : cmd_(cmd), events_(std::move(events)), player_(&host_) {
    WirePlayer(player_);
    if (cmd_.fixedFps > 0) player_.SetFixedFps(cmd_.fixedFps);
  }
  ~KPlayerRun() {
    if (Profiling()) profile_.Uninstall();
    LoadingState().tick = nullptr;
    SetLoadingPresent(nullptr);
  }
  KPlayerRun(const KPlayerRun&) = delete;
  KPlayerRun& operator=(const KPlayerRun&) = delete;

  // The exit status.
  int Run();

 private:
  bool OpenWindow();
  void PutMusicOnTheFixedStep();
  void LeaveTheMessageServerOut();
  bool StartRecording();
  void StartWatching();
  bool LoadProject();
  int PlayFrames();
  // What each finished frame goes through before it is presented.
  void FrameFinished();
  void WriteScreenshot(int64_t frame);
  bool StopRequested(KProgress& progress);
  bool AllScreenshotsWritten() const;
  void PaceFrame();
  void ReloadIfSaved();
  void ReloadOnHangup();
  void LogReload();
  bool FinishRecording();
  // --profile, --profile-json and --hud all need the profile's figures.
  bool Profiling() const { return cmd_.profile || !cmd_.profileJsonPath.empty() || cmd_.hud; }
  bool ReportProfile(int64_t frames, double wallSeconds);

  const KCommandLine& cmd_;
  std::vector<KTimedEvent> events_;
  // The player (operators first) goes before the window that holds its context.
  KSdlWindow host_;
  KPlayer player_;
  std::unique_ptr<KFixedStepMusic> music_;
  std::unique_ptr<KRecorder> recorder_;
  std::unique_ptr<KProjectReloader> reloader_;
  KProfile profile_;
  const bool checkGL_ = ChecksGLErrors();
  bool screenshotFailed_ = false, recordFailed_ = false;
  std::string firstShot_, lastShot_;
  // Frames shown since the start; unlike the player's frame number it runs on across
  // reloads, so a reload never overwrites earlier screenshots.
  int64_t shown_ = 0;
  std::chrono::steady_clock::time_point nextFrame_{};
};

int KPlayerRun::Run() {
  if (!OpenWindow()) {
    StopVideo();
    return player_.createFailure == KCreateFailure::kDeclined ? 0 : kExitFailure;
  }
  BuildOverlayFonts();
  PutMusicOnTheFixedStep();
  LeaveTheMessageServerOut();
  if (!StartRecording()) return kExitFailure;
  StartWatching();
  if (Profiling()) profile_.Install();
  if (!LoadProject()) return kExitFailure;
  return PlayFrames();
}

bool KPlayerRun::OpenWindow() {
  host_.SetDisplay(cmd_.display);
  if (!player_.create({.title = "bis die Nordhaze kommt",
                       .x = static_cast<int>(cmd_.posX),
                       .y = static_cast<int>(cmd_.posY),
                       .width = static_cast<int>(cmd_.width),
                       .height = static_cast<int>(cmd_.height),
                       .fullscreen = cmd_.fullscreen}))
    return false;
  // The swap interval is part of the one-time GL initialisation; doing it now (rather than
  // in the first execute routine) also paces a project that never touches GL.
  SetRequestedSwapInterval(cmd_.noVsync ? 0 : 1);
  InitGLExtensions();
  if (cmd_.hideCursor) SetMouseCursorVisible(false);
  return true;
}

// On the fixed step the music follows the frames, not the sound card's clock (before the load,
// which keeps an output that exists). It is heard only in a window that is not recording: offscreen
// nobody listens, and a recording takes the sound into its file.
void KPlayerRun::PutMusicOnTheFixedStep() {
  if (cmd_.fixedFps <= 0) return;
  music_ =
      std::make_unique<KFixedStepMusic>(cmd_.fixedFps, !cmd_.offscreen && cmd_.recordPath.empty());
}

// Replayed events stand in for the outside world: no connection is tried, so a server that
// happens to listen on the port cannot slip messages into the run, and the window's mouse is
// left out (PlayFrames). The hook keeps what a fresh connection resets.
void KPlayerRun::LeaveTheMessageServerOut() {
  if (cmd_.eventsPath.empty()) return;
  EngineHooks().connectMessageServer = ResetMessageServerState;
  PrintMessage("events from %s; no message server\n", cmd_.eventsPath.c_str());
}

// A recording that cannot start fails before anything is loaded or played.
bool KPlayerRun::StartRecording() {
  if (cmd_.recordPath.empty()) return true;
  int w = 0, h = 0;
  host_.DrawableSize(w, h);
  std::string error;
  recorder_ = KRecorder::Start(cmd_.recordPath, w, h, cmd_.fixedFps, &error);
  if (!recorder_) {
    Report("druxplay: cannot record to '%s': %s\n", cmd_.recordPath.c_str(), error.c_str());
    return false;
  }
  CatchInterrupts();
  return true;
}

// Watching starts before the first load, so a save made while it loads is not missed.
void KPlayerRun::StartWatching() {
  if (!cmd_.watch) return;
  reloader_ = std::make_unique<KProjectReloader>(player_, cmd_.projectPath);
  PrintMessage("watching %s (%s)\n", cmd_.projectPath.c_str(),
               reloader_->watch()->mode() == KFileWatch::Mode::kInotify ? "inotify" : "polling");
}

// Loading, with the progress display driven by the engine's loading tick.
bool KPlayerRun::LoadProject() {
  KLoadingState& loading = LoadingState();
  SetLoadingPresent([this] { host_.SwapBuffers(); });
  loading.tick = DrawLoadingProgress;
  loading.inProgress = true;
  std::string error;
  if (player_.LoadProject(cmd_.projectPath, &error) <= 0) {
    loading.inProgress = false;
    if (recorder_) {
      // Nothing was played: no empty video is left behind.
      recorder_.reset();
      std::remove(cmd_.recordPath.c_str());
    }
    Report("druxplay: cannot load project '%s': %s\n", cmd_.projectPath.c_str(),
           error.empty() ? "no operators" : error.c_str());
    return false;
  }
  loading.loadedElementCount = 0;
  player_.Prime();
  loading.inProgress = false;
  return true;
}

// The loop, then the exit status and the summaries.
int KPlayerRun::PlayFrames() {
  player_.beforePresent = [this] { FrameFinished(); };
  KLoopOptions options;
  options.touchWidth = static_cast<int32_t>(cmd_.width);
  options.touchHeight = static_cast<int32_t>(cmd_.height);
  options.maxFrames = cmd_.frames;
  KEventReplay replay(std::move(events_), options.touchWidth, options.touchHeight);
  if (!cmd_.eventsPath.empty()) {
    options.beforeFrame = [&replay](int64_t frame) { return replay.BeforeFrame(frame); };
    options.mouseTouches = false;
  }
  const auto started = std::chrono::steady_clock::now();
  KProgress progress(cmd_.offscreen && ::isatty(STDERR_FILENO) != 0, cmd_.frames, started);
  options.stopRequested = [&] { return StopRequested(progress); };
  const KLoopResult result = RunMainLoop(player_, host_, options);
  ReportRepeatedScriptErrors();

  int exitCode = screenshotFailed_ || recordFailed_ ? kExitFailure : result.exitCode;
  if (gInterrupted != 0 && exitCode == 0) exitCode = 128 + gInterrupted;
  if (recorder_ && !FinishRecording()) exitCode = kExitFailure;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  progress.Finish();
  if (cmd_.offscreen)
    Report("%s\n", OffscreenSummary(result.frames, wall, firstShot_, lastShot_).c_str());
  if (Profiling() && !ReportProfile(result.frames, wall)) exitCode = kExitFailure;
  return exitCode;
}

bool KPlayerRun::ReportProfile(int64_t frames, double wallSeconds) {
  profile_.Uninstall();
  if (cmd_.profile) profile_.Print(stderr, frames, wallSeconds);
  if (cmd_.profileJsonPath.empty()) return true;
  std::string why;
  if (profile_.WriteJson(cmd_.profileJsonPath, frames, wallSeconds, &why)) return true;
  Report("druxplay: cannot write the profile to '%s': %s\n", cmd_.profileJsonPath.c_str(),
         why.c_str());
  return false;
}

void KPlayerRun::FrameFinished() {
  const int64_t frame = shown_++;
  if (Profiling()) profile_.FramePresented();
  if (cmd_.hud) {
    // Over the finished picture, so that screenshots and recordings show what the window shows.
    int w = 0, h = 0;
    host_.DrawableSize(w, h);
    profile_.DrawHud(w, h);
  }
  for (GLenum e = checkGL_ ? glGetError() : GL_NO_ERROR; e != GL_NO_ERROR; e = glGetError()) {
    Report("druxplay: GL error 0x%04x in frame %lld\n", e, static_cast<long long>(frame));
  }
  const std::vector<float> sound = music_ ? music_->PullFrame() : std::vector<float>();
  if (recorder_ && !recordFailed_) {
    std::string why;
    if (!recorder_->CaptureFrame(sound, &why)) {
      Report("druxplay: cannot record to '%s': %s\n", cmd_.recordPath.c_str(), why.c_str());
      recordFailed_ = true;
    }
  }
  if (!cmd_.screenshotPattern.empty() && !screenshotFailed_ &&
      (cmd_.screenshotFrames.Empty() || cmd_.screenshotFrames.Contains(frame)))
    WriteScreenshot(frame);
}

void KPlayerRun::WriteScreenshot(int64_t frame) {
  int w = 0, h = 0;
  host_.DrawableSize(w, h);
  const std::string path = FramePath(cmd_.screenshotPattern, frame);
  std::string why;
  if (!WritePng(path, ReadFramebuffer(w, h, true), &why)) {
    Report("druxplay: cannot write screenshot '%s': %s\n", path.c_str(), why.c_str());
    screenshotFailed_ = true;
    return;
  }
  if (firstShot_.empty()) firstShot_ = path;
  lastShot_ = path;
}

bool KPlayerRun::StopRequested(KProgress& progress) {
  progress.Frame(shown_);
  if (screenshotFailed_ || recordFailed_ || gInterrupted != 0) return true;
  if (AllScreenshotsWritten()) return true;
  ReloadIfSaved();
  ReloadOnHangup();
  PaceFrame();
  return false;
}

// An offscreen run without --frames that writes chosen frames only ends after the last of them:
// nobody could close it otherwise.
bool KPlayerRun::AllScreenshotsWritten() const {
  return cmd_.offscreen && cmd_.frames == 0 && !cmd_.screenshotFrames.Empty() &&
         shown_ > cmd_.screenshotFrames.Last();
}

// --max-fps: each frame starts no earlier than one period after the one before it. A late
// frame moves the schedule instead of making the next ones hurry.
void KPlayerRun::PaceFrame() {
  if (cmd_.maxFps <= 0) return;
  using Clock = std::chrono::steady_clock;
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / cmd_.maxFps));
  const auto now = Clock::now();
  nextFrame_ = std::max(nextFrame_ + period, now);
  std::this_thread::sleep_until(nextFrame_);
}

// Between two frames: the only moment a new version may replace the project.
void KPlayerRun::ReloadIfSaved() {
  if (reloader_ && reloader_->Check()) LogReload();
}

// SIGHUP reloads once, whether or not the file changed (a deployment that copied a new version
// in place says so this way); without --watch there is no file watch.
void KPlayerRun::ReloadOnHangup() {
  if (gHangup == 0) return;
  gHangup = 0;
  if (!reloader_) reloader_ = std::make_unique<KProjectReloader>(player_, cmd_.projectPath, false);
  PrintMessage("SIGHUP: reloading %s\n", cmd_.projectPath.c_str());
  if (reloader_->ReloadNow()) LogReload();
}

void KPlayerRun::LogReload() {
  // Frame numbers of screenshots and recordings; the figures let a test see leaks.
  const KReloadFigures f = MeasureReloadFigures(player_);
  PrintMessage(
      "reloaded %s (frame %lld, reload %lld, %d operators, %lld KiB resident, "
      "%d textures, %d lists)\n",
      cmd_.projectPath.c_str(), static_cast<long long>(shown_),
      static_cast<long long>(reloader_->reloads()), f.operators,
      static_cast<long long>(f.residentKiB), f.glTextures, f.glLists);
}

bool KPlayerRun::FinishRecording() {
  std::string why;
  if (!recorder_->Finish(&why)) {
    Report("druxplay: cannot finish '%s': %s\n", cmd_.recordPath.c_str(), why.c_str());
    return false;
  }
  if (cmd_.offscreen || cmd_.log) {
    Report("druxplay: recorded %lld frames (%dx%d, %s, %s) to %s\n",
           static_cast<long long>(recorder_->frames()), recorder_->encoder().encodedWidth(),
           recorder_->encoder().encodedHeight(), recorder_->encoder().videoCodec(),
           recorder_->encoder().audioCodec(), cmd_.recordPath.c_str());
  }
  return true;
}

}  // namespace

namespace {

// Everything after the command line and the logs.
int RunWithLogs(KCommandLine& cmd) {
  std::vector<KTimedEvent> events;
  if (!ReadEvents(cmd, events)) return kExitBadEvents;
  // From here on a SIGHUP is a reload, also one that comes while the project loads.
  if (cmd.recordPath.empty() && !cmd.check) Catch(SIGHUP, OnHangup);
  ApplyProcessSettings(cmd);
  if (!ProjectOpens(cmd.projectPath)) return kExitFailure;
  // Operator classes, their routines and the script side.
  RegisterAllOperators();
  if (cmd.check) return RunProjectCheck(cmd);
  if (cmd.gles) RequestGLApi(KGLApi::kES3);
  if (!StartVideoOrExplain(cmd.offscreen)) return kExitFailure;
  if (!GLESAvailableOrExplain(cmd)) {
    StopVideo();
    return kExitFailure;
  }
  if (!DisplayIsPresent(cmd.display)) {
    StopVideo();
    return kExitFailure;
  }
  int exitCode = 0;
  {
    KPlayerRun run(cmd, std::move(events));
    exitCode = run.Run();
  }
  StopVideo();
  return exitCode;
}

}  // namespace

int RunDruxplay(const std::vector<std::string>& args) {
  // The touch tracker starts idle.
  TouchTracker().reset();
  KCommandLine cmd;
  if (!ReadCommandLine(args, cmd)) return kExitFailure;
  if (!InstallLogs(cmd, args)) return kExitFailure;
  const int exitCode = RunWithLogs(cmd);
  if (!cmd.logFilePath.empty()) {
    LogFile().Write("druxplay: ended with exit status " + std::to_string(exitCode));
    SetMessageSink(nullptr);
    SetReportCopy(nullptr);
  }
  return exitCode;
}

// [SECTION] Main loop -----------------------------------------------------------------------------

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
      if (options.mouseTouches) {
        UpdateTouchInput(event, touch);
        TouchTracker().track(touch);
      }
      int32_t wParam = event.kind == KWindowEventKind::kKeyDown ? event.keyCode : 0;
      if (event.kind == KWindowEventKind::kQuit || event.kind == KWindowEventKind::kClose ||
          wParam == kEscapeCode) {
        result.exitCode = wParam;
        break;
      }
      if (event.kind == KWindowEventKind::kResized) player.OnSize(event.width, event.height);
      continue;
    }
    if (options.beforeFrame && options.beforeFrame(result.frames)) {
      result.exitCode = kEscapeCode;
      break;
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
