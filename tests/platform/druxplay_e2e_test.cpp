// druxplay_e2e_test - the real druxplay binary: command-line rejections, missing and corrupt
// projects, discovery in the working directory, offscreen frames written as PNG, the loading
// display in those frames, the fullscreen fallback and the no-display message.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/frame_path.h"
#include "bitmap/png_file.h"
#include "common/refusing_port.h"
#include "common/scratch.h"
#include "engine/project_reader.h"
#include "golden/golden.h"

#include <nlohmann/json.hpp>

namespace drux {
namespace {

namespace fs = std::filesystem;

struct KRun {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string err;
};

class Druxplay : public test::KScratchTest {
 protected:
  // Runs druxplay in `dir` with the arguments (already quoted where needed). Unless the
  // arguments name a port, the player gets one where nobody listens.
  KRun Play(const std::string& args, const std::string& envPrefix = "") {
    const std::string errPath = (dir / "stderr.txt").string();
    const bool namesPort =
        (" " + args).find(" -p ") != std::string::npos || args.find("--port") != std::string::npos;
    const std::string port = namesPort ? "" : " -p " + std::to_string(test::RefusingPort()) + " ";
    const std::string command = "cd '" + dir.string() + "' && " + envPrefix + " '" +
                                std::string(DRUX_BINARY_DIR) + "/src/app/druxplay' " + port + args +
                                " 2>'" + errPath + "' >/dev/null";
    int raw = std::system(command.c_str());
    KRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
  }

  std::string WriteProjectFile(const std::string& name, const std::vector<const char*>& classes,
                               bool withMain) {
    ProjectData data;
    for (const char* cls : classes) {
      ProjectRecord record;
      record.SetClassName(cls);
      data.records.push_back(record);
    }
    data.hasMain = withMain;
    return WriteProjectFile(name, data);
  }
  std::string WriteProjectFile(const std::string& name, const ProjectData& data) {
    std::vector<uint8_t> bytes = WriteProject(data);
    const std::string path = (dir / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

TEST_F(Druxplay, RejectedCommandLinesNameTheOptionAndValueThenListEveryOption) {
  const struct {
    const char* args;
    const char* reason;  // the first line, after "druxplay: "
  } cases[] = {
      {"-h 480 --help", "Couldn't find match for argument (Argument: --help)"},
      {"--version", "Couldn't find match for argument (Argument: --version)"},
      {"-w wide", "--width must be a positive number of pixels, not 'wide'"},
      {"-w -1", "--width must be a positive number of pixels, not '-1'"},
      {"-w 0", "--width must be a positive number of pixels, not '0'"},
      {"-h -720", "--height must be a positive number of pixels, not '-720'"},
      {"-h 4294967297", "--height must be a positive number of pixels, not '4294967297'"},
      {"-x 1.5", "--posx must be a whole number of pixels, not '1.5'"},
      {"-y ''", "--posy must be a whole number of pixels, not ''"},
      {"-p -5", "--port must be a port number from 0 to 65535, not '-5'"},
      {"-p 65536", "--port must be a port number from 0 to 65535, not '65536'"},
      {"-p 80x", "--port must be a port number from 0 to 65535, not '80x'"},
      {"--frames -3", "--frames must be a positive number of frames, not '-3'"},
      {"--frames 0", "--frames must be a positive number of frames, not '0'"},
      {"--fixed-fps -30", "--fixed-fps must be a positive number of frames per second, not '-30'"},
      {"--fixed-fps nan", "--fixed-fps must be a positive number of frames per second, not 'nan'"},
      {"--reconnect 0",
       "--reconnect must be a number of seconds above 0 and at most 86400, not '0'"},
      {"--reconnect -2",
       "--reconnect must be a number of seconds above 0 and at most 86400, not '-2'"},
      {"--reconnect later",
       "--reconnect must be a number of seconds above 0 and at most 86400, not 'later'"},
      {"--display -1", "--display must be a display number from 0 to 255, not '-1'"},
      {"--display one", "--display must be a display number from 0 to 255, not 'one'"},
      {"--log-file ''", "--log-file needs a file name"},
  };
  WriteProjectFile("one.drux", {"Camera"}, true);  // a rejection must not depend on a project
  for (const auto& c : cases) {
    const std::string args = c.args;
    KRun run =
        Play(args + (args.starts_with("--frames") ? " --offscreen" : " --offscreen --frames 1"));
    EXPECT_EQ(run.status, 1) << c.args;
    EXPECT_EQ(run.err, "druxplay: " + std::string(c.reason) + "\n" + CommandLineUsage()) << c.args;
  }
}

TEST_F(Druxplay, NegativePositionsPlayAndTheRunEndsWithASummary) {
  WriteProjectFile("one.drux", {"Camera"}, true);
  KRun run = Play(
      "-d one.drux -x -100 -y -50 -w 64 -h 48 --offscreen --frames 2 --fixed-fps 30 "
      "--screenshot 'f%d.png'");
  ASSERT_EQ(run.status, 0) << run.err;
  // One line, and no progress: standard error is a file here, not a terminal.
  EXPECT_TRUE(run.err.starts_with("druxplay: 2 frames in ")) << run.err;
  EXPECT_NE(run.err.find(" frames per second); images in f0.png .. f1.png\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos);

  run = Play("-d one.drux --offscreen --frames 1");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("1 frames in "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("; no images written"), std::string::npos) << run.err;
}

TEST_F(Druxplay, ScreenshotWithoutANumberFieldNumbersEachFrameBeforeTheExtension) {
  WriteProjectFile("one.drux", {"Camera"}, true);
  KRun run = Play("-d one.drux -w 32 -h 32 --offscreen --frames 3 --screenshot shot.png");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(dir / "shot.png"));
  for (const char* name : {"shot00000.png", "shot00001.png", "shot00002.png"})
    EXPECT_TRUE(fs::exists(dir / name)) << name;
}

TEST_F(Druxplay, LogNamesTheMeshOperatorAndWarnsOnlyAboutWhatIsMissing) {
  ProjectData data;
  ProjectRecord camera, box;
  camera.SetClassName("Camera");
  box.SetClassName("Box");
  data.records = {camera, box};
  data.hasMain = true;
  data.mainIndex = 1;
  std::vector<uint8_t> bytes = WriteProject(data);
  std::ofstream(dir / "box.drux", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  KRun run = Play("-d box.drux --offscreen --frames 1 --log");
  ASSERT_EQ(run.status, 0) << run.err;
  // Unnamed, so the class names it; #1 is its index in the project.
  EXPECT_NE(run.err.find("mesh: Box #1: 12 faces, 8 vertices, 18 edges\n"), std::string::npos)
      << run.err;
  // Mesa offers everything a feature here calls: what it lacks is information, not a warning.
  EXPECT_EQ(run.err.find("WARNING"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(" failed.\n"), std::string::npos) << run.err;
}

TEST_F(Druxplay, LogShowsEachDiagnosticAsOneLineOfAtMost4095Characters) {
  // A start-up script that does not compile is logged whole after its error: the longest
  // foreign text the log gets.
  const std::string script = "x = = 1 --" + std::string(5000, 'a');
  ProjectData data;
  data.records.resize(1);
  data.records[0].SetClassName("Camera");
  data.scripts[1] = script;
  WriteProjectFile("long.drux", data);
  KRun run = Play("-d long.drux --offscreen --frames 1 --log");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("LUA SCRIPT ERROR:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\n" + script.substr(0, 4095) + "\n"), std::string::npos);
  EXPECT_EQ(run.err.find(script.substr(0, 4096)), std::string::npos);
}

TEST_F(Druxplay, ReadmeListsEveryOptionExactlyAsTheUsageText) {
  std::ifstream in(std::string(DRUX_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  KRun run = Play("--no-such-option");
  ASSERT_EQ(run.status, 1);
  const std::string usage = run.err.substr(run.err.find('\n') + 1);
  ASSERT_TRUE(usage.starts_with("usage: druxplay")) << run.err;
  EXPECT_NE(readme.find("```text\n" + usage + "```\n"), std::string::npos)
      << "README.md's option list differs from druxplay's usage:\n"
      << usage;
  // Every option the parser accepts is in the text.
  for (const char* option :
       {"--demofile",   "--width",      "--height",    "--posx",        "--posy",
        "--port",       "--fullscreen", "--offscreen", "--frames",      "--fixed-fps",
        "--screenshot", "--log",        "--profile",   "--no-vsync",    "--gles",
        "--reconnect",  "--log-file",   "--check",     "--hide-cursor", "--display"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// [SECTION] Profile and HUD

// A lit box seen by a camera: "eye" (Camera) <- "stage" (Scene) <- "cube" (Box), "lamp".
ProjectData ProfiledProject() {
  ProjectData data;
  const char* records[][2] = {
      {"Box", "cube"}, {"Light local", "lamp"}, {"Scene", "stage"}, {"Camera", "eye"}};
  for (const auto& [cls, label] : records) {
    ProjectRecord r;
    r.SetClassName(cls);
    r.SetLabel(label);
    data.records.push_back(r);
  }
  data.records[2].links = {0, 1};
  data.records[3].links = {2};
  data.hasMain = true;
  data.mainIndex = 3;
  return data;
}

TEST_F(Druxplay, ProfileNamesEachOperatorWithItsClassAndGivesTheFrameFigures) {
  WriteProjectFile("p.drux", ProfiledProject());
  KRun run = Play(
      "-d p.drux -w 160 -h 120 --offscreen --frames 12 --fixed-fps 30 --profile "
      "--profile-json prof.json");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("druxplay profile: frame time over "), std::string::npos) << run.err;
  for (const char* part :
       {"95th percentile", "longest", "costliest operators", "CPU ms", "GPU ms", "every class"})
    EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
  // The operator's own name leads its row, its class beside it.
  const size_t row = run.err.find("\neye #3 ");
  ASSERT_NE(row, std::string::npos) << run.err;
  EXPECT_NE(run.err.substr(row, 60).find("Camera"), std::string::npos) << run.err;

  std::ifstream in(dir / "prof.json");
  ASSERT_TRUE(in.good());
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_EQ(doc["frames"], 12);
  const bool gpu = doc["gpu_times"];
  // Eleven frame times; with card times, frames 5 and 9 ran timed on the card and are left out.
  EXPECT_EQ(doc["frame_ms"]["count"], gpu ? 9 : 11);
  EXPECT_NE(run.err.find(gpu ? "frame time over 9 frames: median " : "over 11 frames: median "),
            std::string::npos)
      << run.err;
  const double median = doc["frame_ms"]["median"], p95 = doc["frame_ms"]["p95"],
               longest = doc["frame_ms"]["longest"];
  EXPECT_GT(median, 0);
  EXPECT_LE(median, p95);
  EXPECT_LE(p95, longest);
  std::vector<std::string> names;
  for (const auto& op : doc["operators"]) {
    names.push_back(op["name"]);
    EXPECT_GE(op["cpu_ms"].get<double>(), 0);
    if (gpu) EXPECT_GE(op["gpu_ms"].get<double>(), 0);
    EXPECT_LE(op["gpu_executions_timed"].get<int>(), op["executions"].get<int>());
    if (op["name"] == "eye #3") {
      EXPECT_EQ(op["class"], "Camera");
      EXPECT_GE(op["executions"].get<int>(), 12);
    }
  }
  for (const char* name : {"cube #0", "lamp #1", "stage #2", "eye #3"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  EXPECT_FALSE(doc["classes"].empty());

  run = Play("-d p.drux -w 32 -h 32 --offscreen --frames 2 --profile-json no/such/dir/p.json");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("druxplay: cannot write the profile to 'no/such/dir/p.json': "),
            std::string::npos)
      << run.err;
}

// The HUD sits over the top of the picture and leaves the rest of it alone.
TEST_F(Druxplay, HudDrawsOverTheTopOfThePicture) {
  WriteProjectFile("p.drux", ProfiledProject());
  const std::string common = "-d p.drux -w 640 -h 360 --offscreen --frames 40 --fixed-fps 30 ";
  ASSERT_EQ(Play(common + "--screenshot-frames 39 --screenshot plain%d.png").status, 0);
  KRun run = Play(common + "--screenshot-frames 39 --screenshot hud%d.png --hud");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("druxplay profile"), std::string::npos) << "--hud alone prints nothing";
  KImage plain, hud;
  ASSERT_TRUE(ReadPng((dir / "plain39.png").string(), plain));
  ASSERT_TRUE(ReadPng((dir / "hud39.png").string(), hud));
  int changedTop = 0, changedBelow = 0;
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x) {
      const int differs = std::memcmp(plain.Pixel(x, y), hud.Pixel(x, y), 3) != 0;
      if (y < 90) changedTop += differs;
      if (y >= 180) changedBelow += differs;
    }
  EXPECT_GT(changedTop, 2000) << "the panel and its text";
  EXPECT_EQ(changedBelow, 0);
}

TEST_F(Druxplay, MissingProjectExitsWithOneAndSaysWhy) {
  KRun run = Play("-d missing.drux --offscreen");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "druxplay: cannot open project 'missing.drux': No such file or directory\n");
  // With nothing to discover the project is "demo.drux".
  run = Play("--offscreen");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot open project 'demo.drux'"), std::string::npos) << run.err;
}

// A driver without OpenGL ES 3 (Mesa told to offer ES 2.0 at most) is one line naming what is
// missing and status 1, before any window: never a black window. Asked for by the option or by
// the environment, the line says which.
TEST_F(Druxplay, GlesWithoutAnEs3DriverSaysWhatIsMissingInOneLine) {
  WriteProjectFile("one.drux", {"Camera"}, true);
  const struct {
    const char* args;
    const char* env;
    const char* start;
  } cases[] = {
      {"-d one.drux --offscreen --frames 1 --gles", "MESA_GLES_VERSION_OVERRIDE=2.0",
       "druxplay: --gles needs "},
      {"-d one.drux --offscreen --frames 1", "MESA_GLES_VERSION_OVERRIDE=2.0 DRUX_GLES=1",
       "druxplay: DRUX_GLES=1 needs "},
  };
  for (const auto& c : cases) {
    const KRun run = Play(c.args, c.env);
    EXPECT_EQ(run.status, 1) << c.args;
    EXPECT_TRUE(run.err.starts_with(c.start)) << run.err;
    EXPECT_NE(run.err.find("OpenGL ES 3"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // With ES 3 there, the option plays.
  const KRun run = Play("-d one.drux --offscreen --frames 1 --gles");
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(Druxplay, CorruptProjectIsReportedWithItsReason) {
  const std::string path = (dir / "broken.drux").string();
  std::ofstream(path, std::ios::binary) << "\xfd\xff\xff\xff\x02";  // mark -3, then cut short
  KRun run = Play("-d broken.drux --offscreen --frames 1 --log");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("druxplay: cannot load project 'broken.drux': offset"), std::string::npos)
      << run.err;
}

TEST_F(Druxplay, OffscreenFramesAreWrittenAsPngsOfTheRequestedSize) {
  WriteProjectFile("one.drux", {"Camera"}, true);
  KRun run = Play(
      "-d one.drux -w 320 -h 200 --offscreen --frames 3 --fixed-fps 30 "
      "--screenshot 'shot%05d.png'");
  ASSERT_EQ(run.status, 0) << run.err;
  for (int frame = 0; frame < 3; ++frame) {
    KImage image;
    std::string error;
    ASSERT_TRUE(ReadPng((dir / FramePath("shot%05d.png", frame)).string(), image, &error)) << error;
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
    EXPECT_EQ(image.Pixel(5, 5)[3], 255);  // screenshots are opaque
  }
  EXPECT_FALSE(fs::exists(dir / "shot00003.png"));
}

TEST_F(Druxplay, LoadingDisplayShowsInTheFramesOfAProjectThatDrawsNothing) {
  // A Save operator runs while loading (the Load operator precomputes it); nothing draws
  // afterwards, so the frames keep the last loading display: "Element: 1/2" and half a bar.
  ProjectData data;
  ProjectRecord save, load;
  save.SetClassName("Save");
  save.string = std::string("\x04\x00\x00\x00slot", 8);
  load.SetClassName("Load");
  load.string = save.string;
  data.records = {save, load};
  std::vector<uint8_t> bytes = WriteProject(data);
  std::ofstream(dir / "loading.drux", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  KImage image;
  ASSERT_TRUE(
      golden::RenderProjectWithDruxplay((dir / "loading.drux").string(), 400, 300, 1, 30, image));
  auto at = [&](float x, float y) {
    return image.Pixel(static_cast<int>((x + 1) * 0.5f * image.width),
                       static_cast<int>((1 - (y + 1) * 0.5f) * image.height));
  };
  const uint8_t* left = at(-0.45f, 0.35f);
  const uint8_t* right = at(0.45f, 0.35f);
  EXPECT_GT(left[0], 200) << "the white bar shows progress";
  EXPECT_GT(right[0], 100);  // the grey track, or the white bar when complete
  EXPECT_EQ(at(0.7f, 0.35f)[0], 0);
}

TEST_F(Druxplay, DiscoveryTakesTheFirstProjectByName) {
  WriteProjectFile("a.drux", {"Camera"}, true);
  std::ofstream(dir / "b.drux", std::ios::binary) << "not a project";
  EXPECT_EQ(Play("--offscreen --frames 1").status, 0);
  fs::rename(dir / "a.drux", dir / "c.drux");
  KRun run = Play("--offscreen --frames 1");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("b.drux"), std::string::npos) << run.err;
}

// An offscreen run has no screen to fill: the combination is a bad command line, not a
// question nobody can answer (the refused-mode question itself is a player test).
TEST_F(Druxplay, FullscreenWithOffscreenIsRefusedInOneLine) {
  WriteProjectFile("one.drux", {"Camera"}, true);
  KRun run = Play("-d one.drux -f --offscreen --frames 1 --screenshot 's%d.png'");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      run.err.starts_with("druxplay: --fullscreen and --offscreen exclude each other: an "
                          "offscreen run has no screen\nusage: druxplay"))
      << run.err;
  EXPECT_FALSE(fs::exists(dir / "s0.png"));
}

TEST_F(Druxplay, ScreenshotFramesWritesTheChosenFramesAndEndsAfterTheLast) {
  WriteProjectFile("one.drux", {"Camera"}, true);
  KRun run = Play(
      "-d one.drux -w 32 -h 32 --offscreen --fixed-fps 30 --max-fps 200 --screenshot 's%d.png' "
      "--screenshot-frames 1,4-12/4");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".png") written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"s1.png", "s12.png", "s4.png", "s8.png"}));
  EXPECT_TRUE(run.err.starts_with("druxplay: 13 frames in ")) << run.err;
}

// Script errors reach the terminal without --log, once for each script and error, and with
// their count when the run ends; a project without scripts of its own has none at all.
TEST_F(Druxplay, ScriptErrorsShowWithoutALogOnceEachWithTheirCount) {
  ProjectData data;
  ProjectRecord camera;
  camera.SetClassName("Camera");
  camera.SetLabel("view");
  camera.script = "local a = 1\nFov = missing_function()";
  camera.scriptEnabled = true;
  data.records = {camera};
  data.hasMain = true;
  data.scripts[0] = "frames = (frames or 0) + 1\nif frames > 2 then error('from frame 3 on') end";
  WriteProjectFile("broken.drux", data);
  KRun run = Play("-d broken.drux -w 32 -h 32 --offscreen --frames 5 --fixed-fps 30");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string op =
      "operator \"view\" (Camera):2: attempt to call global "
      "'missing_function' (a nil value)";
  const std::string script = "project script 1:2: from frame 3 on";
  // The prime step runs the frame script and evaluates nothing: 6 runs of script 1, 5 of the
  // operator's script.
  EXPECT_EQ(run.err, "LUA SCRIPT ERROR:" + op + "\nLUA SCRIPT ERROR:" + script +
                         "\nscripts: repeated 5 times, until the end: " + op +
                         "\nscripts: repeated 4 times, until the end: " + script + "\n" +
                         run.err.substr(run.err.find("druxplay: 5 frames")))
      << run.err;

  data.records[0].script.clear();
  data.records[0].scriptEnabled = false;
  data.scripts[0].clear();
  WriteProjectFile("quiet.drux", data);
  run = Play("-d quiet.drux -w 32 -h 32 --offscreen --frames 3 --log");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("LUA SCRIPT ERROR"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("ALSA"), std::string::npos) << run.err;
}

TEST_F(Druxplay, WithoutADisplayItSuggestsOffscreen) {
  if (fs::exists("/dev/dri")) GTEST_SKIP() << "a DRM device could serve as a display here";
  WriteProjectFile("one.drux", {"Camera"}, true);
  KRun run =
      Play("-d one.drux --frames 1",
           "env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=/nonexistent");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("use --offscreen"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace drux
