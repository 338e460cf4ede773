// druxplay_e2e_test - the real druxplay binary: command-line rejections, missing and corrupt
// projects, discovery in the working directory, offscreen frames written as PNG, the loading
// display in those frames, the fullscreen fallback and the no-display message.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/png_image.h"
#include "engine/project_reader.h"
#include "golden/golden.h"

namespace drux {
namespace {

namespace fs = std::filesystem;

struct KRun {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string err;
};

class Druxplay : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("druxplay-e2e-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs druxplay in `dir` with the arguments (already quoted where needed).
  KRun Play(const std::string& args, const std::string& envPrefix = "") {
    const std::string errPath = (dir / "stderr.txt").string();
    const std::string command = "cd '" + dir.string() + "' && " + envPrefix + " '" +
                                std::string(DRUX_BINARY_DIR) + "/src/app/druxplay' " + args +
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
    std::vector<uint8_t> bytes = WriteProject(data);
    const std::string path = (dir / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::path dir;
};

TEST_F(Druxplay, RejectedCommandLinesExitWithOneAndTheParsersMessage) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"-h 480 --help", "--help"},
      {"--version", "--version"},
      {"-w wide", "wide"},
      {"-p 65536", "65536"},
  };
  for (const auto& c : cases) {
    KRun run = Play(c.args);
    EXPECT_EQ(run.status, 1) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
    EXPECT_EQ(run.err.rfind("druxplay: ", 0), 0u) << run.err;
  }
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

TEST_F(Druxplay, RefusedFullscreenAsksAndClosesWithoutAnAnswer) {
  WriteProjectFile("one.drux", {"Camera"}, true);
  // The offscreen display offers no 1234 x 567 mode, and no box can be answered.
  KRun run = Play("-d one.drux -f -w 1234 -h 567 --offscreen --frames 1 --screenshot 's%d.png'");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("Tazmir: The Requested Fullscreen Mode Is Not Supported By Your Video "
                         "Card. Use Windowed Mode Instead?"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("ERROR: Program Will Now Close."), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir / "s0.png"));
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
