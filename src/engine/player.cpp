// player - GLFramework's creation order and KPlayer's frame; see player.h.
#include "engine/player.h"

#include "engine/hooks.h"
#include "engine/operator.h"
#include "engine/time_channel.h"

namespace drux {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Adds the seconds since `start` to `slot` and restarts `start`, when measuring.
void Lap(bool measure, Clock::time_point& start, double& slot) {
  if (!measure) return;
  Clock::time_point now = Clock::now();
  slot = std::chrono::duration<double>(now - start).count();
  start = now;
}

}  // namespace

// =============================================================================================
// GLFramework
// =============================================================================================

GLFramework::~GLFramework() {
  closeDown();
}

bool GLFramework::create(const KWindowRequest& request) {
  x = request.x;
  y = request.y;
  width = request.width;
  height = request.height;
  colourBits = request.colourBits;
  fullscreen = request.fullscreen;
  borderless = request.borderless;
  createFailure = KCreateFailure::kNone;
  if (host_ == nullptr) {
    createFailure = KCreateFailure::kWindow;
    return false;
  }

  if (fullscreen && !host_->SwitchDisplayMode(width, height, colourBits, request.refreshRate)) {
    if (host_->AskYesNo("Tazmir",
                        "The Requested Fullscreen Mode Is Not Supported By\n"
                        "Your Video Card. Use Windowed Mode Instead?")) {
      fullscreen = false;
    } else {
      host_->ShowBox("ERROR", "Program Will Now Close.", KBoxIcon::kStop);
      createFailure = KCreateFailure::kDeclined;
      return false;
    }
  }

  if (!host_->CreateWindow(request.title, fullscreen, borderless, x, y, width, height)) {
    closeDown();
    host_->ShowBox("ERROR", "Window Creation Error.", KBoxIcon::kWarning);
    createFailure = KCreateFailure::kWindow;
    return false;
  }
  open_ = true;
  if (!host_->CreateContext()) {
    closeDown();
    host_->ShowBox("ERROR", "Can't Activate The GL Rendering Context.", KBoxIcon::kWarning);
    createFailure = KCreateFailure::kContext;
    return false;
  }
  host_->Show();
  resized();
  if (!initialise()) {
    closeDown();
    host_->ShowBox("ERROR", "Initialization Failed.", KBoxIcon::kWarning);
    createFailure = KCreateFailure::kInitialise;
    return false;
  }
  return true;
}

void GLFramework::closeDown() {
  if (host_ != nullptr && open_) host_->Destroy();
  open_ = false;
}

void GLFramework::OnSize(int clientWidth, int clientHeight) {
  width = clientWidth;
  height = clientHeight;
  resized();
}

void GLFramework::SwapBuffers() {
  if (beforePresent) beforePresent();
  if (host_ != nullptr && open_) host_->SwapBuffers();
}

// =============================================================================================
// KPlayer
// =============================================================================================

KPlayer::KPlayer(KWindowHost* host) : GLFramework(host) {
  RestartClock();
  // Every channel starts at rest: another player of this process may have moved them.
  ResetTimeChannels();
}

KPlayer::~KPlayer() {
  // Operators go before the window: their outputs may hold GL objects of its context.
  project_.operators.clear();
  project_.main = nullptr;
  KSaveRegistry::Clear();
  closeDown();
}

int KPlayer::LoadProject(const std::string& path, std::string* error) {
  int count = ::drux::LoadProject(path, project_, error);
  // Player time 0 is the end of loading, whatever the loading cost.
  RestartClock();
  return count;
}

void KPlayer::RestartClock() {
  clockStart_ = Clock::now();
  frameNumber_ = 0;
}

float KPlayer::ReadTime() {
  if (fixedFps_ > 0) return static_cast<float>(static_cast<double>(frameNumber_) / fixedFps_);
  return static_cast<float>(SecondsSince(clockStart_));
}

void KPlayer::RunChunk(std::string_view text) {
  const auto& run = EngineHooks().runChunk;
  if (run) run(text);
}

void KPlayer::FrontHalf(float now) {
  Clock::time_point lap = Clock::now();
  if (project_.main != nullptr) project_.main->upToDate = false;

  time_ = now;
  if (publishTime) {
    publishTime(now);
  } else {
    RunChunk(PlayerTimeChunk(now));
  }
  if (!project_.script[0].empty()) RunProjectScript(1, project_.script[0]);
  Lap(measurePhases, lap, lastPhases.scripts);

  const auto& statePass = EngineHooks().statePass;
  if (statePass) {
    statePass(now);
  } else {
    AdvanceChannels(now);
  }
  Lap(measurePhases, lap, lastPhases.statePass);
}

void KPlayer::Prime() {
  if (project_.operators.empty()) return;
  FrontHalf(ReadTime());
}

void KPlayer::frame() {
  if (project_.operators.empty()) {
    EmptyFrame();
    ++frameNumber_;
    return;
  }
  Clock::time_point lap = Clock::now();
  const auto& receive = EngineHooks().receivePass;
  if (receive) receive();
  Lap(measurePhases, lap, lastPhases.receive);

  FrontHalf(ReadTime());

  lap = Clock::now();
  // A project without a MAIN record runs its frames and evaluates nothing.
  if (project_.main != nullptr) project_.main->EvaluateIfNeeded();
  Lap(measurePhases, lap, lastPhases.evaluate);

  SwapBuffers();
  Lap(measurePhases, lap, lastPhases.present);
  ++frameNumber_;
}

// With no project each frame clears to a fresh dark colour and presents it, so the empty player
// is visible and the swap paces the loop instead of spinning a core.
void KPlayer::EmptyFrame() {
  Clock::time_point lap = Clock::now();
  float r = static_cast<float>(NextClearRandom()) / 32767.0f * 0.1f;
  float g = static_cast<float>(NextClearRandom()) / 32767.0f * 0.1f;
  float b = static_cast<float>(NextClearRandom()) / 32767.0f * 0.1f;
  if (clearColorDepth) clearColorDepth(r, g, b);
  Lap(measurePhases, lap, lastPhases.evaluate);
  SwapBuffers();
  Lap(measurePhases, lap, lastPhases.present);
}

// The rand() sequence of crand.h (0..32767 from a seed of 1), kept apart from it so that scripts
// reseeding that one do not change the empty player's colours; the same on every platform.
int KPlayer::NextClearRandom() {
  clearRandom_ = clearRandom_ * 214013u + 2531011u;
  return static_cast<int>((clearRandom_ >> 16) & 0x7FFF);
}

}  // namespace drux
