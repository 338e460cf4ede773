// deploying_doc_test - docs/deploying.md as written: its systemd units pass systemd-analyze
// verify, its shell examples run, and the services' command lines run as systemd would run them
// (the check before the start, the player on an X server of its own, the reload, a restart of
// the message server, the stop), after which the log holds what the page says to watch for.
// The page's paths are pointed at a scratch folder, its port at a free one.
#include <signal.h>

#include <map>
#include <set>
#include <thread>

#include "common/run_tool.h"
#include "kiosk.h"
#include "platform/socket.h"

namespace drux::test {
namespace {

struct KDocBlock {
  std::string language;
  std::string text;
};

std::vector<KDocBlock> Blocks() {
  const std::string page = ReadText(fs::path(DRUX_SOURCE_DIR) / "docs/deploying.md");
  std::vector<KDocBlock> blocks;
  static const std::regex fence(R"(```(\w+)\n([\s\S]*?)```)");
  for (std::sregex_iterator it(page.begin(), page.end(), fence), end; it != end; ++it)
    blocks.push_back({(*it)[1], (*it)[2]});
  return blocks;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The words of a unit's command line (the page's lines need no quoting).
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

class DeployingDoc : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "srv/incoming");
    fs::create_directories(dir / "log");
    const fs::path examples = fs::path(DRUX_BINARY_DIR) / "examples";
    for (const char* name : {"showcase.drux", "showcase.wav"})
      fs::copy_file(examples / name, dir / "srv" / name);
    fs::rename(dir / "srv/showcase.drux", dir / "srv/show.drux");
    fs::copy_file(dir / "srv/show.drux", dir / "srv/incoming/show.drux");
    KTcpListener probe;
    ASSERT_TRUE(probe.Listen(0));
    port = std::to_string(probe.Port());
  }
  // The page's text with its paths and port pointed at the scratch folder and the build.
  std::string Local(std::string text) const {
    text = ReplaceAll(text, "/opt/drux/bin/druxplay", DRUXPLAY);
    text = ReplaceAll(text, "/opt/drux/bin/druxmsg", DRUXMSG);
    text = ReplaceAll(text, "/srv/kiosk", (dir / "srv").string());
    text = ReplaceAll(text, "/var/log/drux", (dir / "log").string());
    return ReplaceAll(text, "4050", port);
  }
  // Unit name -> its lines, as the page has them.
  std::map<std::string, std::string> Units() const {
    std::map<std::string, std::string> units;
    for (const KDocBlock& b : Blocks()) {
      if (b.language != "ini") continue;
      const std::string first = b.text.substr(0, b.text.find('\n'));
      units[first.substr(first.rfind('/') + 1)] = b.text;
    }
    return units;
  }
  // The value of `key=` in a unit.
  static std::string Setting(const std::string& unit, const std::string& key) {
    for (const std::string& line : Lines(unit))
      if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return "";
  }

  KScratch dir{"deploying"};
  std::string port;
};

TEST_F(DeployingDoc, UnitsPassSystemdAnalyzeVerify) {
  if (!fs::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd is not installed";
  const auto units = Units();
  ASSERT_EQ(units.size(), 2u);
  std::string names;
  for (const auto& [name, text] : units) {
    std::ofstream(dir / name) << Local(text);
    names += " '" + (dir / name).string() + "'";
  }
  const ToolResult r = RunTool("/usr/bin/systemd-analyze", "verify --man=no" + names);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "");
}

TEST_F(DeployingDoc, SystemctlLinesNameTheUnitsAndWhatTheyOffer) {
  const auto units = Units();
  int lines = 0;
  for (const KDocBlock& b : Blocks()) {
    if (b.language != "text") continue;
    for (const std::string& line : Lines(b.text)) {
      const std::vector<std::string> w = Words(line);
      ASSERT_GE(w.size(), 2u) << line;
      ASSERT_EQ(w[0], "systemctl") << line;
      ++lines;
      if (w[1] == "daemon-reload") continue;
      EXPECT_TRUE(std::set<std::string>({"enable", "reload", "status", "restart"}).count(w[1]))
          << line;
      for (size_t i = 2; i < w.size(); ++i) {
        if (w[i].starts_with("--")) continue;
        ASSERT_TRUE(units.count(w[i] + ".service")) << line;
        if (w[1] == "reload") EXPECT_NE(Setting(units.at(w[i] + ".service"), "ExecReload"), "");
        if (w[1] == "enable")
          EXPECT_NE(Setting(units.at(w[i] + ".service"), "WantedBy"), "") << line;
      }
    }
  }
  EXPECT_EQ(lines, 5);
}

TEST_F(DeployingDoc, ShellExamplesRunAsWritten) {
  std::vector<std::string> scripts;
  for (const KDocBlock& b : Blocks())
    if (b.language == "sh") scripts.push_back(b.text);
  ASSERT_EQ(scripts.size(), 3u);
  // The health check and the checked replacement of a version.
  for (int i = 0; i < 2; ++i) {
    const ToolResult r = RunTool("/bin/sh", "-e -c '" + Local(scripts[i]) + "'");
    EXPECT_EQ(r.status, 0) << scripts[i] << r.output;
    EXPECT_NE(r.output.find("would play"), std::string::npos) << r.output;
  }
  EXPECT_TRUE(fs::exists(dir / "srv/show.drux"));
  EXPECT_FALSE(fs::exists(dir / "srv/show.drux.new"));
  // A broken new version stops the replacement.
  std::ofstream(dir / "srv/incoming/show.drux", std::ios::binary) << "not a project";
  const ToolResult r = RunTool("/bin/sh", "-e -c '" + Local(scripts[1]) + "'");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(fs::file_size(dir / "srv/show.drux"), fs::file_size(dir / "srv/incoming/show.drux"));
}

TEST_F(DeployingDoc, ServicesRunAsTheUnitsSay) {
  if (!KXvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/deps.txt)";
  KXvfb x(dir.dir(), "1920x1080x24");
  ASSERT_FALSE(x.display().empty()) << x.log();
  const auto units = Units();
  const std::string server = Local(Setting(units.at("druxmsg.service"), "ExecStart"));
  const std::string player = units.at("druxplay.service");
  const fs::path cwd = Local(Setting(player, "WorkingDirectory"));
  ASSERT_EQ(Setting(player, "Environment"), "DISPLAY=:0");
  // systemd runs each command with the unit's environment and working directory.
  auto start = [&](const std::string& line) {
    std::vector<std::string> args = x.Env();
    for (const std::string& w : Words(line)) args.push_back(w);
    return std::make_unique<KChild>("/usr/bin/env", args, cwd, true);
  };

  auto check = start(Local(Setting(player, "ExecStartPre")));
  ASSERT_EQ(check->Wait(120s), 0) << check->log();
  auto msg = start(server);
  ASSERT_TRUE(msg->WaitForLine(
      [](const std::string& l) { return l.starts_with("druxmsg: listening"); }, 20s))
      << msg->log();
  auto play = start(Local(Setting(player, "ExecStart")));
  const fs::path log = dir / "log/druxplay.log";
  auto logHas = [&](const std::string& text, int times) {
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms)) {
      const std::string all = ReadText(log);
      int n = 0;
      for (size_t at = 0; (at = all.find(text, at)) != std::string::npos; at += text.size()) ++n;
      if (n >= times) return true;
    }
    return false;
  };
  EXPECT_TRUE(logHas("message server: connected to 127.0.0.1:" + port, 1)) << ReadText(log);

  // systemctl reload: ExecReload with the player's process id.
  std::string reload = Setting(player, "ExecReload");
  reload = ReplaceAll(reload, "$MAINPID", std::to_string(play->pid()));
  EXPECT_EQ(RunTool(reload, "").status, 0);
  EXPECT_TRUE(logHas("reloaded show.drux (frame ", 1)) << ReadText(log);

  // The message server killed and started again: the player finds it.
  msg->Signal(SIGKILL);
  msg->Wait(10s);
  EXPECT_TRUE(logHas(" lost (closed by the server); trying again every 2 s", 1)) << ReadText(log);
  msg = start(server);
  EXPECT_TRUE(logHas("message server: connected to 127.0.0.1:" + port, 2)) << ReadText(log);

  // systemctl stop: SIGTERM, status 0.
  play->Signal(SIGTERM);
  EXPECT_EQ(play->Wait(60s), 0) << play->log();
  msg->Signal(SIGTERM);
  msg->Wait(10s);

  // What to watch: the page's grep finds the story of the run.
  std::string watch;
  for (const KDocBlock& b : Blocks())
    if (b.language == "sh" && b.text.starts_with("grep")) watch = Local(b.text);
  ASSERT_NE(watch, "");
  const ToolResult r = RunTool("/bin/sh", "-c \"" + ReplaceAll(watch, "\n", "") + "\"");
  ASSERT_EQ(r.status, 0) << r.output;
  for (const std::string& text :
       {std::string("druxplay: started (process "), std::string("message server: connected to"),
        std::string("SIGHUP: reloading show.drux"), std::string("reloaded show.drux"),
        std::string("druxplay: ended with exit status 0")})
    EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
  for (const std::string& line : Lines(r.output)) EXPECT_TRUE(Stamped(line)) << line;
}

}  // namespace
}  // namespace drux::test
