// reload_test - druxplay --watch on the real player (offscreen, fixed step) while the test
// rewrites its project on disk: the frames follow the edits, a broken version changes nothing,
// fifty reloads leave the memory, textures and display lists where one left them, and the
// watcher's polling fallback sees what inotify sees.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "authoring.h"
#include "platform/file_watch.h"

namespace drux::test {
namespace {

using namespace std::chrono_literals;

// Scripts every project here shares: the tables the state pass reads, and a start-up script.
std::string Scripts(const std::string& startup) {
  return R"("scripts": ["",
    "g_time_current, g_time_target, g_time_speed = {}, {}, {}\ng_time_update_current, g_time_update_target, g_time_update_speed = {}, {}, {}\nfunction ResetTimeUpadtedFlags() end\nfunction add_msg(m) end\nmusic = {}\nfor i = 1, 4 do music[i] = {cmd = 0, status = 0} end\n)" +
         startup + R"(", ""])";
}

// An empty scene cleared to `colour`, optionally with a lit box in the middle.
std::string ClearProject(const std::string& colour, bool box) {
  std::string ops;
  if (box) {
    ops = R"({"name": "cube", "class": "Box"},
      {"name": "material", "class": "Material", "inputs": ["cube"],
       "params": {"Diffuse": "0xFFFFFFFF", "Ambient": "0xFF303030"}},
      {"name": "sun", "class": "Light inf.",
       "params": {"Diffuse": "0xFFFFFFFF", "Azimuth": 450, "Elevation": 600}},
      {"name": "scene", "class": "Scene", "inputs": ["material", "sun"]},)";
  } else {
    ops = R"({"name": "scene", "class": "Scene"},)";
  }
  return R"({"operators": [)" + ops + R"(
      {"name": "camera", "class": "Camera", "inputs": ["scene"],
       "params": {"Position": [0, -4, 0], "Color": ")" +
         colour + R"("}}],
    )" + Scripts("") +
         R"(, "main": "camera"})";
}

std::string ShotName(int64_t frame) {
  char name[64];
  std::snprintf(name, sizeof name, "shot%05lld.png", static_cast<long long>(frame));
  return name;
}

// "reloaded PATH (frame N, reload K, ...)": N.
int64_t FrameOf(const std::string& line) {
  std::smatch m;
  static const std::regex pattern(R"(\(frame (\d+), reload (\d+))");
  return std::regex_search(line, m, pattern) ? std::stoll(m[1]) : -1;
}

bool IsReload(const std::string& line) {
  return line.starts_with("reloaded live.drux (");
}

class Reload : public ::testing::Test {
 protected:
  // Starts the player on live.drux; `screenshots` writes every frame.
  std::unique_ptr<KChild> Start(KScratch& dir, bool screenshots) {
    std::vector<std::string> args = {"-d",    "live.drux", "--offscreen", "-w", "64",
                                     "-h",    "48",        "-p",          "1",  "--watch",
                                     "--log", "--frames",  "1000000"};  // a watchdog, not an end
    if (screenshots) {
      args.push_back("--screenshot");
      args.push_back("shot%05d.png");
    }
    auto child = std::make_unique<KChild>(DRUXPLAY, args, dir.dir());
    // Edits made before the watch exists would go unseen.
    EXPECT_TRUE(child->WaitForLine(
        [](const std::string& l) { return l.starts_with("watching live.drux ("); }, 30s))
        << child->log();
    return child;
  }

  // The frame's centre and corner pixels, once the next frame exists (so this one is whole).
  static bool Shot(KScratch& dir, int64_t frame, KImage& image) {
    if (!WaitForFile(dir / ShotName(frame + 1), 30s)) return false;
    return ReadPng((dir / ShotName(frame)).string(), image);
  }
};

struct KRgb {
  int r, g, b;
};
KRgb At(const KImage& image, int x, int y) {
  const uint8_t* p = image.Pixel(x, y);
  return {p[0], p[1], p[2]};
}
bool Near(KRgb a, KRgb b) {
  return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}
constexpr KRgb kRed{255, 0, 0}, kGreen{0, 255, 0};

TEST_F(Reload, FramesFollowTheEditsAndABrokenVersionChangesNothing) {
  KScratch dir("follow");
  ASSERT_EQ(PackProject(ClearProject("0xFFFF0000", false), dir / "live.drux"), "");
  auto play = Start(dir, true);
  KImage image;
  ASSERT_TRUE(Shot(dir, 0, image));
  EXPECT_TRUE(Near(At(image, 32, 24), kRed));

  // A parameter changed: red to green from the reload's frame on, red up to the one before.
  ASSERT_EQ(PackProject(ClearProject("0xFF00FF00", false), dir / "live.drux"), "");
  auto line = play->WaitForLine(IsReload, 30s);
  ASSERT_TRUE(line) << play->log();
  const int64_t green = FrameOf(*line);
  ASSERT_GT(green, 0);
  ASSERT_TRUE(Shot(dir, green - 1, image));
  EXPECT_TRUE(Near(At(image, 32, 24), kRed));
  ASSERT_TRUE(Shot(dir, green, image));
  EXPECT_TRUE(Near(At(image, 32, 24), kGreen));

  // A broken version (the good file cut short) is refused with the reader's offset.
  std::string good;
  {
    std::ifstream in(dir / "live.drux", std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  ReplaceFile(dir / "live.drux", good.substr(0, good.size() / 2));
  line = play->WaitForLine(
      [](const std::string& l) { return l.starts_with("druxplay: live.drux: offset "); }, 30s);
  ASSERT_TRUE(line) << play->log();
  EXPECT_TRUE(line->ends_with("; the running version plays on")) << *line;

  // An operator added: a lit box in front of the green. The frame before this reload still
  // shows the green project: the broken version between them changed nothing.
  ASSERT_EQ(PackProject(ClearProject("0xFF00FF00", true), dir / "live.drux"), "");
  line = play->WaitForLine(IsReload, 30s);
  ASSERT_TRUE(line) << play->log();
  const int64_t box = FrameOf(*line);
  ASSERT_GT(box, green);
  ASSERT_TRUE(Shot(dir, box - 1, image));
  EXPECT_TRUE(Near(At(image, 32, 24), kGreen));
  EXPECT_TRUE(Near(At(image, 1, 1), kGreen));
  ASSERT_TRUE(Shot(dir, box, image));
  EXPECT_FALSE(Near(At(image, 32, 24), kGreen)) << "no box in the middle";
  EXPECT_TRUE(Near(At(image, 1, 1), kGreen));
  EXPECT_NE(line->find("reload 2,"), std::string::npos) << "the broken file counted as a reload";

  play->Signal(SIGTERM);
  play->Wait(30s);
}

TEST_F(Reload, PackWatchCarriesJsonSavesToThePlayer) {
  KScratch dir("pack-watch");
  auto save = [&](const std::string& json) { ReplaceFile(dir / "live.json", json); };
  save(ClearProject("0xFFFF0000", false));
  KChild pack(DRUXTOOL, {"pack", "--watch", "live.json", "live.drux"}, dir.dir());
  auto packed = [&] {
    return pack.WaitForLine(
        [](const std::string& l) { return l == "druxtool pack: packed live.json -> live.drux"; },
        30s);
  };
  ASSERT_TRUE(packed()) << pack.log();
  auto play = Start(dir, true);
  KImage image;
  ASSERT_TRUE(Shot(dir, 0, image));
  EXPECT_TRUE(Near(At(image, 32, 24), kRed));

  // A JSON mistake is reported by the packer and never reaches the player.
  save(R"({"operators": [{"name": "camera", "class": "Camera", "params": {"Colour": 1}}]})");
  ASSERT_TRUE(pack.WaitForLine(
      [](const std::string& l) { return l.starts_with("druxtool pack: live.json: "); }, 30s))
      << pack.log();
  save(ClearProject("0xFF00FF00", false));
  ASSERT_TRUE(packed()) << pack.log();
  auto line = play->WaitForLine(IsReload, 30s);
  ASSERT_TRUE(line) << play->log();
  EXPECT_NE(line->find("reload 1,"), std::string::npos) << *line;
  ASSERT_TRUE(Shot(dir, FrameOf(*line), image));
  EXPECT_TRUE(Near(At(image, 32, 24), kGreen));
  play->Signal(SIGTERM);
  play->Wait(30s);
}

TEST_F(Reload, EachVersionGetsAFreshScriptState) {
  KScratch dir("state");
  // Version A leaves a global behind; version B's frame script says what it finds.
  auto version = [](const std::string& frameScript, const std::string& startup) {
    std::string json = ClearProject("0xFF000000", false);
    json.replace(json.find(R"("scripts": ["",)"), 15, R"("scripts": [")" + frameScript + R"(",)");
    const std::string marker = "function add_msg(m) end\\n";
    json.insert(json.find(marker) + marker.size(), startup);
    return json;
  };
  ASSERT_EQ(PackProject(version("", "leftover = 'from A'\\n"), dir / "live.drux"), "");
  auto play = Start(dir, false);
  ASSERT_EQ(PackProject(version("if not said then g_log = 'leftover: ' .. tostring(leftover) "
                                "said = true end\\n",
                                ""),
                        dir / "live.drux"),
            "");
  // Version B's first frame script runs while the player primes it, before the reload line.
  auto said = play->WaitForLine(
      [](const std::string& l) { return l.find("leftover: ") != std::string::npos; }, 30s);
  ASSERT_TRUE(said) << play->log();
  EXPECT_NE(said->find("leftover: nil"), std::string::npos) << *said;
  EXPECT_TRUE(play->WaitForLine(IsReload, 30s)) << play->log();
  play->Signal(SIGTERM);
  play->Wait(30s);
}

TEST_F(Reload, KeepsTheMessageServerConnection) {
  KScratch dir("server");
  KChild server(DRUXMSG, {"-p", "0"}, dir.dir(), /*withStdout=*/true);
  auto listening = server.WaitForLine(
      [](const std::string& l) { return l.starts_with("druxmsg: listening on 127.0.0.1:"); }, 30s);
  ASSERT_TRUE(listening) << server.log();
  const std::string port = listening->substr(listening->rfind(':') + 1);
  // Every load's start-up script greets the server through the connection it finds.
  auto project = [](const std::string& colour) {
    std::string json = ClearProject(colour, false);
    const std::string marker = "function add_msg(m) end\\n";
    json.insert(json.find(marker) + marker.size(),
                "msg_tosolid = 'DEST[0903]SRC[0201]MSG[STARTED]PARAM[]'\\n");
    return json;
  };
  auto started = [&] {
    return server.WaitForLine(
        [](const std::string& l) { return l.find("MSG[STARTED]") != std::string::npos; }, 30s);
  };
  ASSERT_EQ(PackProject(project("0xFFFF0000"), dir / "live.drux"), "");
  std::vector<std::string> args = {"-d",    "live.drux", "--offscreen", "-w", "64",
                                   "-h",    "48",        "-p",          port, "--watch",
                                   "--log", "--frames",  "1000000"};
  KChild play(DRUXPLAY, args, dir.dir());
  ASSERT_TRUE(started()) << server.log() << play.log();
  for (int k = 1; k <= 3; ++k) {
    ASSERT_EQ(PackProject(project(k % 2 ? "0xFF00FF00" : "0xFFFF0000"), dir / "live.drux"), "");
    ASSERT_TRUE(play.WaitForLine(IsReload, 30s)) << play.log();
    ASSERT_TRUE(started()) << "reload " << k << "\n" << server.log();
  }
  const std::string& log = server.log();
  size_t connects = 0;
  for (size_t at = 0; (at = log.find(" CONNECT ", at)) != std::string::npos; ++at) ++connects;
  EXPECT_EQ(connects, 1u) << log;
  EXPECT_EQ(log.find(" CLOSE "), std::string::npos) << log;
  play.Signal(SIGTERM);
  play.Wait(30s);
}

struct KFigures {
  long long operators = -1, resident = -1, textures = -1, lists = -1;
};
KFigures FiguresOf(const std::string& line) {
  KFigures f;
  std::smatch m;
  static const std::regex pattern(
      R"((\d+) operators, (\d+) KiB resident, (\d+) textures, (\d+) lists)");
  if (std::regex_search(line, m, pattern)) {
    f.operators = std::stoll(m[1]);
    f.resident = std::stoll(m[2]);
    f.textures = std::stoll(m[3]);
    f.lists = std::stoll(m[4]);
  }
  return f;
}

TEST_F(Reload, FiftyReloadsLeaveTheMemoryWhereOneLeftIt) {
  KScratch dir("leak");
  // Each version holds a 512 x 512 float bitmap (4 MiB) as a texture on a box, and its script
  // state a table of 400,000 numbers (over 6 MiB): what a leak of either would leave behind
  // fifty times over is far above the tolerance. The texture reaches the box through a save
  // and a load by name, so a registry still naming the released version's operators would
  // hand out freed ones.
  const std::string project = R"({"operators": [
      {"name": "noise", "class": "Perlin", "params": {"Size": 5, "Seed": 3}},
      {"name": "texture", "class": "GL Texture", "inputs": ["noise"]},
      {"name": "keep", "class": "Save", "inputs": ["texture"], "string": "tex"},
      {"name": "use", "class": "Load", "string": "tex"},
      {"name": "cube", "class": "Box", "params": {"AutoMap": 1}},
      {"name": "material", "class": "Material", "inputs": ["cube", "use"]},
      {"name": "scene", "class": "Scene", "inputs": ["material"]},
      {"name": "camera", "class": "Camera", "inputs": ["scene"], "params": {"Position": [0, -4, 0]}}],
    )" + Scripts("big = {}\\nfor i = 1, 400000 do big[i] = i end\\n") +
                              R"(, "main": "camera"})";
  ASSERT_EQ(PackProject(project, dir / "live.drux"), "");
  std::string bytes;
  {
    std::ifstream in(dir / "live.drux", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto play = Start(dir, false);

  KFigures first, last;
  for (int k = 1; k <= 50; ++k) {
    ReplaceFile(dir / "live.drux", bytes);
    auto line = play->WaitForLine(IsReload, 30s);
    ASSERT_TRUE(line) << "reload " << k << "\n" << play->log();
    ASSERT_NE(line->find("reload " + std::to_string(k) + ","), std::string::npos) << *line;
    (k == 1 ? first : last) = FiguresOf(*line);
  }
  ASSERT_GE(first.resident, 0);
  EXPECT_EQ(last.operators, first.operators);
  EXPECT_EQ(last.textures, first.textures) << "textures of released projects are still alive";
  EXPECT_EQ(last.lists, first.lists);
  EXPECT_LT(last.resident - first.resident, 48 * 1024)
      << "KiB resident after reload 1: " << first.resident << ", after 50: " << last.resident;
  play->Signal(SIGTERM);
  play->Wait(30s);
}

TEST(FileWatch, InotifyAndPollingSeeTheSameSaves) {
  for (bool polling : {false, true}) {
    SCOPED_TRACE(polling ? "polling" : "inotify");
    KScratch dir(polling ? "watch-poll" : "watch-inotify");
    const fs::path file = dir / "p.drux";
    ReplaceFile(file, "one");
    KFileWatch watch(file.string(), polling);
    EXPECT_EQ(watch.mode(), polling ? KFileWatch::Mode::kPolling : KFileWatch::Mode::kInotify);
    EXPECT_FALSE(watch.Poll()) << "nothing has changed yet";
    // Another file in the same folder is not ours.
    ReplaceFile(dir / "other.drux", "x");
    EXPECT_FALSE(watch.Wait(100));
    ReplaceFile(file, "two!");  // a save by rename
    EXPECT_TRUE(watch.Wait(5000));
    EXPECT_FALSE(watch.Poll()) << "one save is reported once";
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);  // a save in place
      out << "three";
    }
    EXPECT_TRUE(watch.Wait(5000));
    fs::remove(file);
    EXPECT_FALSE(watch.Wait(100)) << "a removed file is no new version";
    ReplaceFile(file, "four");
    EXPECT_TRUE(watch.Wait(5000));
  }
}

}  // namespace
}  // namespace drux::test
