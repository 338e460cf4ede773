// check_test - druxplay --check: 0 and one line for a project that would play (the showcase
// among them, with its video, picture and music), 1 and a line per problem otherwise; no window,
// no message server, no frame shown.
#include "kiosk.h"
#include "platform/socket.h"

namespace drux::test {
namespace {

// A fixture that writes three files into a scratch folder for the cases to name: tiles.png, a
// valid 16x16 image with every byte 200; cut.png, the first half of those bytes; and clip.avi,
// which is no playable video.
class Check : public ::testing::Test {
 protected:
  void SetUp() override {
    KImage image;
    image.width = image.height = 16;
    image.rgba.assign(16 * 16 * 4, 200);
    ASSERT_TRUE(WritePng((dir / "tiles.png").string(), image));
    // The PNG is read back as raw bytes so that half of it can be written out: cut.png starts like
    // a PNG but cannot decode.
    std::string png = ReadText(dir / "tiles.png");
    std::ofstream(dir / "cut.png", std::ios::binary) << png.substr(0, png.size() / 2);
    std::ofstream(dir / "clip.avi", std::ios::binary) << "RIFF\x10\0\0\0AVI LIST not a video";
  }
  // Packs `json` as p.drux and checks it.
  KPlayResult CheckJson(const std::string& json, std::vector<std::string> more = {}) {
    // PackProject returns an empty string on success. EXPECT rather than ASSERT lets the check run
    // and report even when packing fails.
    const std::string packed = PackProject(json, dir / "p.drux");
    EXPECT_EQ(packed, "");
    // The project is named relative to the scratch folder because Play runs druxplay there. Play
    // adds a refusing port unless `more` names one.
    std::vector<std::string> args = {"-d", "p.drux", "--check"};
    args.insert(args.end(), more.begin(), more.end());
    return Play(dir.dir(), args);
  }
  KScratch dir{"check"};
};

// The trailing comma is needed because CameraProject puts its own scene and camera operators after
// the given ones.
const std::string kTexture =
    R"({"name": "tiles", "class": "GL Texture PNG", "string": {"file": "tiles.png"}},)";

TEST_F(Check, AProjectThatWouldPlayGetsOneLineAndZero) {
  KTcpListener server;
  ASSERT_TRUE(server.Listen(0));
  // The count of 4 operators is tiles and spin plus the scene and camera that CameraProject adds.
  // Passing the listener's port through -p keeps Play from adding a refusing port, so the check is
  // aimed at a real server.
  KPlayResult r =
      CheckJson(CameraProject("0xFF000000", kTexture + R"({"name": "spin", "class": "Set Transform",
          "script": "Rotation = {x = 0, y = 0, z = druxtime * 45}"},)"),
                {"-p", std::to_string(server.Port())});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      r.err.starts_with("druxplay: check: p.drux would play: 4 operators, 2 scripts "
                        "compiled, 1 embedded files decoded, one frame drawn in "))
      << r.err;
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  // The message server of a kiosk that plays is left alone.
  KPollEntry e{server.Handle()};
  // A zero timeout makes this an immediate poll: a result of 0 means nothing is waiting on the
  // listener.
  EXPECT_EQ(PollHandles({&e, 1}, 0), 0) << "the check connected to the message server";
}

TEST_F(Check, TheShowcaseWouldPlayAndNeedsNoDisplay) {
  const fs::path examples = fs::path(DRUX_BINARY_DIR) / "examples";
  // env -u removes every display variable from the environment, so the check has to succeed
  // without any video output.
  KPlayResult r = Play(examples, {"-d", "showcase.drux", "--check"},
                       {"-u", "SDL_VIDEODRIVER", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("would play"), std::string::npos) << r.err;
  // Its music is looked for in the working directory, as a run looks for it.
  r = Play(dir.dir(), {"-d", (examples / "showcase.drux").string(), "--check"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(": music track 0: cannot read 'showcase.wav': No such file or directory\n"),
            std::string::npos)
      << r.err;
}

TEST_F(Check, EveryProblemIsNamedInALineOfItsOwn) {
  const struct {
    const char* what;
    std::string json;
    std::vector<std::string> lines;  // each found after "druxplay: check: p.drux: "
  } cases[] = {
      {"a project script that does not compile",
       CameraProject("0xFF000000", "", "x = = 1"),
       {"project script 2 does not compile: project script 2:"}},
      {"an operator script that does not compile",
       CameraProject("0xFF000000",
                     R"({"name": "spin", "class": "Set Transform", "script": "Rotation = {"},)"),
       {"the script of operator \"spin #0\" (Set Transform) does not compile: operator "
        "\"spin\" (Set Transform):1:"}},
      {"a PNG that does not decode",
       CameraProject(
           "0xFF000000",
           R"({"name": "tiles", "class": "GL Texture PNG", "string": {"file": "cut.png"}},)"),
       {"operator \"tiles #0\" (GL Texture PNG): embedded 'cut.png': the PNG image does not "
        "decode"}},
      {"a video that does not open",
       CameraProject("0xFF000000",
                     R"({"name": "clip", "class": "Load AVI", "string": {"file": "clip.avi"}},)"),
       {"operator \"clip #0\" (Load AVI): embedded 'clip.avi': the video "}},
      {"a picture missing from the working directory",
       CameraProject("0xFF000000", R"({"name": "photo", "class": "Load JPEG"},)"),
       {"operator \"photo #0\" (Load JPEG): '01.jpg' is missing or does not decode as JPEG"}},
      {"music that is not there",
       CameraProject("0xFF000000", "", "music[1].cmd = 1\\nmusic[1].trackname = 'gone.ogg'"),
       {"music track 0: cannot read 'gone.ogg': No such file or directory"}},
      {"two problems at once",
       CameraProject("0xFF000000",
                     R"({"name": "tiles", "class": "Load PNG", "string": {"file": "cut.png"}},
                        {"name": "spin", "class": "Set Transform", "script": "end"},)"),
       {"the script of operator \"spin #1\" (Set Transform) does not compile",
        "operator \"tiles #0\" (Load PNG): embedded 'cut.png': the PNG image does not decode"}},
  };
  // Each case is packed as p.drux in turn. The expected output is its problem lines in the listed
  // order, then one summary line.
  for (const auto& c : cases) {
    KPlayResult r = CheckJson(c.json);
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    // ASSERT stops at the first case whose line count is wrong, which keeps lines[i] in range. For
    // example, "two problems at once" needs 3 lines and a summary ending "2 problems".
    ASSERT_EQ(lines.size(), c.lines.size() + 1) << c.what << "\n" << r.err;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with("druxplay: check: p.drux: " + c.lines[i])) << c.what << "\n"
                                                                                  << lines[i];
    }
    EXPECT_EQ(lines.back(),
              "druxplay: check: p.drux would not play: " + std::to_string(c.lines.size()) +
                  (c.lines.size() == 1 ? " problem" : " problems"))
        << c.what;
  }
}

TEST_F(Check, AFileThatIsNoProjectIsReportedWithItsOffset) {
  // These bytes are not a packed project, so the report gives the offset where loading failed.
  std::ofstream(dir / "p.drux", std::ios::binary) << "\xfd\xff\xff\xff\x02";
  KPlayResult r = Play(dir.dir(), {"-d", "p.drux", "--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("druxplay: check: p.drux: does not load: offset ")) << r.err;
  r = Play(dir.dir(), {"-d", "none.drux", "--check"});
  EXPECT_EQ(r.status, 1);
  // A missing file fails before any check starts, so its message has no "check:" prefix.
  EXPECT_EQ(r.err, "druxplay: cannot open project 'none.drux': No such file or directory\n");
}

}  // namespace
}  // namespace drux::test
