// check - see check.h.
//
// Sections: [Problems] [Scripts] [Embedded media] [Loading and one frame]
#include "app/check.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "bitmap/image_decode.h"
#include "engine/embedded_file.h"
#include "engine/hooks.h"
#include "engine/operator.h"
#include "engine/param_slots.h"
#include "engine/player.h"
#include "foundation/diagnostics.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "mesh/embedded_mesh.h"
#include "mesh/object.h"
#include "operators/player_wiring.h"
#include "platform/sdl_window.h"
#include "platform/video_reader.h"
#include "render/camera.h"
#include "script/compile_check.h"
#include "script/music.h"
#include "script/point_list.h"
#include "script/sandbox.h"

namespace drux {

namespace {

// [SECTION] Problems --------------------------------------------------------------------------

class KCheckReport {
 public:
  explicit KCheckReport(std::string path) : path_(std::move(path)) {}
  void Problem(const std::string& text) {
    ++problems_;
    Report("druxplay: check: %s: %s\n", path_.c_str(), text.c_str());
  }
  int problems() const { return problems_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int problems_ = 0;
};

// How the lines name an operator: `"logo #4" (Load PNG)`.
std::string Named(const KOperator& op) {
  return "operator \"" + op.DiagnosticName() + "\" (" + (op.Class() ? op.Class()->name : "?") + ")";
}

// [SECTION] Scripts ---------------------------------------------------------------------------

// Disabled operator scripts never run and are not looked at. Returns the scripts compiled.
int CheckScripts(const KProject& project, KCheckReport& report) {
  int count = 0;
  std::string error;
  for (int n = 0; n < 3; ++n) {
    if (project.script[n].empty()) continue;
    ++count;
    if (!ScriptCompiles(project.script[n], ScriptChunkName(KScriptOrigin::ProjectScript(n + 1)),
                        &error))
      report.Problem("project script " + std::to_string(n + 1) + " does not compile: " + error);
  }
  for (const auto& op : project.operators) {
    if (!op->scriptEnabled || op->script.empty()) continue;
    ++count;
    // Named as the player names it when it runs (an unnamed one by class and position).
    const std::string label = op->name.empty() ? op->DiagnosticName() : op->name;
    const std::string className = op->Class() ? op->Class()->name : "?";
    if (!ScriptCompiles(op->script, ScriptChunkName(KScriptOrigin::Operator(label, className)),
                        &error))
      report.Problem("the script of " + Named(*op) + " does not compile: " + error);
  }
  return count;
}

// [SECTION] Embedded media --------------------------------------------------------------------

// Each returns why the bytes do not serve their operator, or nothing when they do.
std::string CheckPng(const KEmbeddedFile& file) {
  return DecodePngFromMemory(file.bytes) ? "" : "the PNG image does not decode";
}

std::string CheckVideo(const KEmbeddedFile& file) {
  KVideoOpenError error = KVideoOpenError::kNone;
  std::unique_ptr<KVideoReader> reader = KVideoReader::Open(file.bytes, file.name, 4096, &error);
  switch (error) {
    case KVideoOpenError::kNone:
      break;
    case KVideoOpenError::kNoDemuxer:
      return "the video's container is not supported here";
    case KVideoOpenError::kOpenFailed:
      return "the video is not a readable container with a video stream";
    case KVideoOpenError::kNoDecoder:
      return "there is no decoder for the video's codec";
    case KVideoOpenError::kNoFrames:
      return "the video has no frames";
    case KVideoOpenError::kBadSize:
      return "the video's frame size is not usable";
  }
  if (!reader) return "the video does not open";
  return reader->ReadFrame(0) ? "" : "the video's first frame does not decode";
}

std::string CheckMesh(const KEmbeddedFile& file) {
  // The operator's own choice of format: "====" starts the full variant, tag 1 the simple one.
  if (file.bytes.size() < 4) return "the mesh is too short";
  KObject mesh;
  if (std::string_view(reinterpret_cast<const char*>(file.bytes.data()), 4) == "====")
    return LoadFullMesh(mesh, file.bytes, 0) ? "" : "the mesh is rejected";
  int32_t tag = 0;
  std::memcpy(&tag, file.bytes.data(), 4);
  if (tag != 1) return "the data is no mesh format the player reads";
  return LoadSimpleMesh(mesh, file.bytes) ? "" : "the mesh is rejected";
}

std::string CheckTransformAnimation(const KEmbeddedFile& file) {
  KMatrix34 m;
  return ReadTransformAnimation(file.bytes, 0, m) ? "" : "the transform animation is unusable";
}

std::string CheckCameraPath(const KEmbeddedFile& file) {
  KMatrix34 m;
  bool broken = false;
  if (!CameraPathTransform(file.bytes, 0, m, &broken)) return "the camera path is too short";
  return broken ? "the camera path is shorter than its frame range" : "";
}

struct KMediaCheck {
  const char* className;
  std::string (*check)(const KEmbeddedFile& file);
};

// The classes that read a file carried in their string parameter.
constexpr KMediaCheck kMediaChecks[] = {
    {"Load PNG", CheckPng},
    {"GL Texture PNG", CheckPng},
    {"Load AVI", CheckVideo},
    {"Load F3D", CheckMesh},
    {"Set Transform2", CheckTransformAnimation},
    {"Camera2", CheckCameraPath},
};

// "Load JPEG" reads NN.jpg from the working directory, NN from its ImgNo (as the operator wraps
// it).
void CheckJpegFile(const KOperator& op, KCheckReport& report) {
  const int index = ((op.BaseInt(params::LoadJPEG::kImgNo) % 20) + 20) % 20;
  char name[8];
  std::snprintf(name, sizeof name, "%02d.jpg", index + 1);
  KJpegFile file(name);
  if (!file.decode())
    report.Problem(Named(op) + ": '" + name + "' is missing or does not decode as JPEG");
}

// Returns the embedded files looked at.
int CheckMedia(const KProject& project, KCheckReport& report) {
  int count = 0;
  for (const auto& op : project.operators) {
    if (op->Class() == nullptr) continue;
    const std::string& cls = op->Class()->name;
    if (cls == "Load JPEG") CheckJpegFile(*op, report);
    for (const KMediaCheck& row : kMediaChecks) {
      if (cls != row.className) continue;
      // An empty parameter carries no file, and the operator draws nothing: no fault of the data.
      if (op->BaseString().empty()) break;
      const std::optional<KEmbeddedFile> file = ReadEmbeddedFile(op->BaseString());
      if (!file) {
        report.Problem(Named(*op) + ": the embedded file's block is inconsistent");
        break;
      }
      if (file->bytes.empty()) break;
      ++count;
      const std::string why = row.check(*file);
      if (!why.empty())
        report.Problem(Named(*op) + ": embedded '" + std::string(file->name) + "': " + why);
      break;
    }
  }
  return count;
}

// [SECTION] Loading and one frame -------------------------------------------------------------

struct KCheckFigures {
  int operators = 0, scripts = 0, media = 0;
};

// The real load into an offscreen context, the static checks on what was loaded, one frame.
bool LoadAndDraw(const KCommandLine& cmd, KCheckReport& report, KCheckFigures& figures) {
  KSdlWindow host;  // before the player: the player's objects go first, while the context lives
  KPlayer player(&host);
  WirePlayer(player);
  player.SetFixedFps(30);
  if (!player.create({.title = "druxplay --check",
                      .width = static_cast<int>(cmd.width),
                      .height = static_cast<int>(cmd.height)})) {
    report.Problem("no offscreen GL context");
    return false;
  }
  InitGLExtensions();
  // A check beside a running player must not take its place at the message server.
  KEngineHooks& hooks = EngineHooks();
  std::function<void()> connect = std::move(hooks.connectMessageServer);
  hooks.connectMessageServer = [] { PointList().clear(); };
  std::string error;
  // What the scripts do while the check loads and draws is not the check's report (a script
  // that does not compile is, below, once): without a log their errors are not shown.
  struct KQuietScripts {
    const bool quiet = !MessageSinkInstalled();
    KQuietScripts() {
      if (quiet) SetMessageSink([](std::string_view) {});
    }
    ~KQuietScripts() {
      if (quiet) SetMessageSink(nullptr);
    }
  } quietScripts;
  const int count = player.LoadProject(cmd.projectPath, &error);
  hooks.connectMessageServer = std::move(connect);
  if (count <= 0) {
    report.Problem("does not load: " + (error.empty() ? std::string("no operators") : error));
    return false;
  }
  figures.operators = count;
  figures.scripts = CheckScripts(player.project(), report);
  figures.media = CheckMedia(player.project(), report);
  player.Prime();
  player.frame();
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
    char text[64];
    std::snprintf(text, sizeof text, "GL error 0x%04x while drawing the first frame", e);
    report.Problem(text);
  }
  for (int n = 0; n < kMusicTracks; ++n) {
    if (!MusicTrack(n).loadFailure().empty())
      report.Problem("music track " + std::to_string(n) + ": " + MusicTrack(n).loadFailure());
  }
  return true;
}

}  // namespace

int RunProjectCheck(const KCommandLine& cmd) {
  const auto started = std::chrono::steady_clock::now();
  KCheckReport report(cmd.projectPath);
  // Nothing of a check may be heard on a kiosk that plays.
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  if (StartVideo(true, &error) != KVideoStart::kOk) {
    report.Problem("no offscreen GL context: " + error);
  } else {
    KCheckFigures figures;
    const bool loaded = LoadAndDraw(cmd, report, figures);
    StopVideo();
    if (loaded && report.problems() == 0) {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      Report(
          "druxplay: check: %s would play: %d operators, %d scripts compiled, %d embedded files "
          "decoded, one frame drawn in %.2f s\n",
          cmd.projectPath.c_str(), figures.operators, figures.scripts, figures.media, seconds);
      return 0;
    }
  }
  Report("druxplay: check: %s would not play: %d problem%s\n", cmd.projectPath.c_str(),
         report.problems(), report.problems() == 1 ? "" : "s");
  return 1;
}

}  // namespace drux
