// soak_test - the showcase for a long run (DRUX_SOAK_FRAMES, default 100,000 offscreen frames
// at a fixed step) while druxmsg feeds it random taps, drags, pings and broken traffic (overlong,
// split, binary and unterminated messages); and the showcase with --reconnect while its message
// server is killed and started again on the same port 20 times. Label soak: `make soak` runs
// them, `make test` does not.
//
// Watched: the player ends normally; no GL error after any frame (DRUX_GL_CHECK=1 makes the
// player look after every frame); every PING is answered with its PONG; resident memory, read
// from /proc at each of the showcase's heartbeats (every 1,000 frames), grows by no more than 2%
// from the end of the warm-up to the end. With the restarts: every restart is followed by a
// connection within twice the reconnect interval, every ping sent after a reconnection is
// answered, and resident memory after the last restart is within 2% of that after the first.
// The figures are printed and kept as test properties.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "script_e2e/process.h"

namespace drux {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The process id of our child whose command name is `name` (the shell execs the player, so
// the player is our child), or -1.
pid_t ChildNamed(const std::string& name) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == ::getpid() && text.substr(open + 1, close - open - 1) == name)
      return static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
  }
  return -1;
}

// The value of KEY[...] in a log line, or empty.
std::string Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(key + "[");
  if (at == std::string::npos) return "";
  const size_t start = at + key.size() + 1, end = line.find(']', start);
  return end == std::string::npos ? "" : line.substr(start, end - start);
}

// The port a druxmsg just started announces ("druxmsg: listening on 127.0.0.1:PORT"), or "".
std::string AnnouncedPort(KChildProcess& server) {
  const auto banner = server.ReadLine(10s);
  return banner ? banner->substr(banner->rfind(':') + 1) : "";
}

// The showcase offscreen at a fixed step with `options`, standard error into `errors`, GL errors
// looked for after every frame. `pid` becomes the player's process id (the shell execs it), or
// stays -1 when it did not start.
std::unique_ptr<KChildProcess> StartShowcase(const std::string& options, const std::string& errors,
                                             pid_t& pid) {
  const std::string command = "cd '" + std::string(DRUX_BINARY_DIR) +
                              "/examples' && DRUX_GL_CHECK=1 exec '" DRUXPLAY_PATH
                              "' -d showcase.drux -w 640 -h 360 --offscreen --no-vsync "
                              "--fixed-fps 30 " +
                              options + " 2> '" + errors + "'";
  auto player = std::make_unique<KChildProcess>(std::vector<std::string>{"/bin/sh", "-c", command});
  pid = -1;
  for (int i = 0; i < 100 && pid < 0 && player->Started(); ++i) {
    pid = ChildNamed("druxplay");
    if (pid < 0) std::this_thread::sleep_for(20ms);
  }
  return player;
}

// One burst of traffic: druxmsg commands that do not block it for long.
class KTraffic {
 public:
  explicit KTraffic(uint32_t seed) : random_(seed) {}

  std::string Next(bool pings) {
    std::string out;
    const int kind = Pick(100);
    const std::string touch = "send DEST[0201]SRC[0903]MSG[REQ_TOUCH_ACTION]PARAM[MODE[";
    if (kind < 30) {  // a tap somewhere, pressed then released
      const int x = Pick(4096), y = Pick(4096);
      for (const char* f0 : {"1", "0"}) {
        out += touch + "TAP]F0[" + f0 + "]F0X[" + std::to_string(x) + "]F0Y[" + std::to_string(y) +
               "]]\n";
      }
    } else if (kind < 50) {  // a drag of a few steps
      const int sx = Pick(4096), sy = Pick(4096);
      const int steps = 1 + Pick(4);
      for (int i = 0; i <= steps; ++i) {
        const int y = std::clamp(sy + (Pick(2) ? 1 : -1) * i * 200, 0, 4095);
        out += touch + "DRAG]F0[" + (i < steps ? "1" : "0") + "]F0X[" + std::to_string(sx) +
               "]F0Y[" + std::to_string(y) + "]SX[" + std::to_string(sx) + "]SY[" +
               std::to_string(sy) + "]]\n";
      }
    } else if (kind < 80) {  // pings, up to three
      if (pings) {
        for (int n = Pick(3) + 1; n > 0; --n) {
          const std::string id = std::to_string(nextPing_++);
          out += "send DEST[0201]SRC[0100]MSG[PING]PARAM[ID[" + id + "]]\n";
        }
      }
    } else if (kind < 85) {  // overlong: beyond one receive, or just long
      const size_t length = Pick(4) == 0 ? 120000 : 1000 + Pick(6000);
      out += "raw DEST[0201]SRC[0100]MSG[NOISE]PARAM[" + std::string(length, 'x') + "]]*\\x00\n";
    } else if (kind < 90) {  // split across two writes
      out += "raw DEST[0201]SRC[0100]MSG[SPL\nwait " + std::to_string(Pick(40)) +
             "\nraw IT]PARAM[]*\\x00\n";
    } else if (kind < 95) {  // binary bytes, zero bytes and stars among them
      out += "raw ";
      for (int n = 1 + Pick(64); n > 0; --n) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", Pick(256));
        out += hex;
      }
      out += "*\\x00\n";
    } else {  // unterminated for a while, then ended
      out += "raw DEST[0201]SRC[0100]MSG[OPEN]PARAM[no end yet\nwait " + std::to_string(Pick(100)) +
             "\nraw ]*\\x00\n";
    }
    return out;
  }
  long PingsSent() const { return nextPing_; }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::mt19937 random_;
  long nextPing_ = 0;
};

TEST(Soak, ShowcaseUnderRandomTrafficStaysFlat) {
  const char* env = std::getenv("DRUX_SOAK_FRAMES");
  const long frames = env != nullptr ? std::atol(env) : 100000;
  ASSERT_GE(frames, 3000) << "DRUX_SOAK_FRAMES must allow a warm-up and samples after it";
  // Warm-up: the first tenth of the run, at least 2,000 frames (fonts, programs, caches).
  const long warmup = std::max<long>(2000, frames / 10 / 1000 * 1000);
  const fs::path dir = fs::temp_directory_path() / ("drux-soak-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string errors = (dir / "player-stderr.txt").string();

  KChildProcess server({DRUXMSG_PATH, "-p", "0"});
  const std::string port = AnnouncedPort(server);
  ASSERT_NE(port, "");
  pid_t pid = -1;
  auto playerProcess =
      StartShowcase("--frames " + std::to_string(frames) + " -p " + port, errors, pid);
  KChildProcess& player = *playerProcess;
  ASSERT_GT(pid, 0) << "the player did not start";

  // Traffic starts once the player has connected and greeted the server: before that a
  // message has nobody to go to.
  bool greeted = false;
  for (auto until = std::chrono::steady_clock::now() + 60s;
       !greeted && std::chrono::steady_clock::now() < until;) {
    if (auto line = server.ReadLine(100ms)) greeted = line->find("MSG[HELLO]") != std::string::npos;
  }
  ASSERT_TRUE(greeted) << server.Output();

  KTraffic traffic(20261213);
  std::set<long> answered;
  std::map<long, long> residentAt;  // heartbeat frame -> KiB
  long toPlayer = 0, fromPlayer = 0, raw = 0, dropped = 0, lastHeartbeat = 0;
  const auto started = std::chrono::steady_clock::now();
  auto nextBurst = started;
  std::optional<int> status;
  while (!(status = player.Wait(1ms))) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextBurst) {
      // The last thousand frames get no pings, so every ping has time to be answered.
      server.Write(traffic.Next(lastHeartbeat < frames - 1000));
      nextBurst = now + 25ms;
    }
    while (auto line = server.ReadLine(5ms)) {
      if (line->find("] IN ") != std::string::npos) {
        ++fromPlayer;
        if (line->find("MSG[PONG]") != std::string::npos) {
          answered.insert(std::atol(Field(*line, "ID").c_str()));
        } else if (line->find("MSG[HEARTBEAT]") != std::string::npos) {
          lastHeartbeat = std::atol(Field(*line, "FRAME").c_str());
          residentAt[lastHeartbeat] = ResidentKiB(pid);
        }
      } else if (line->find("] OUT ") != std::string::npos) {
        ++toPlayer;
      } else if (line->find("] RAW ") != std::string::npos) {
        ++raw;
      } else if (line->find("output full") != std::string::npos) {
        ++dropped;
      }
    }
  }
  while (auto line = server.ReadLine(200ms)) {
    if (line->find("MSG[PONG]") != std::string::npos)
      answered.insert(std::atol(Field(*line, "ID").c_str()));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::ifstream stderrFile(errors);
  long glErrors = 0;
  for (std::string line; std::getline(stderrFile, line);) {
    if (line.find("GL error") != std::string::npos) ++glErrors;
  }

  ASSERT_FALSE(residentAt.empty());
  const long first = residentAt.begin()->second;
  const auto afterWarmup = residentAt.lower_bound(warmup);
  ASSERT_NE(afterWarmup, residentAt.end()) << "no heartbeat after the warm-up";
  long peak = 0;
  for (auto it = afterWarmup; it != residentAt.end(); ++it) peak = std::max(peak, it->second);
  const long last = residentAt.rbegin()->second;

  std::printf(
      "soak: %ld frames in %.0f s; resident %ld KiB at frame %ld, %ld KiB after the warm-up "
      "(frame %ld), peak %ld KiB after it, %ld KiB at frame %ld\n"
      "soak: messages to the player %ld routed + %ld raw writes, from the player %ld; pings "
      "%ld, answered %zu; GL errors %ld; exit status %d\n",
      frames, seconds, first, residentAt.begin()->first, afterWarmup->second, afterWarmup->first,
      peak, last, residentAt.rbegin()->first, toPlayer, raw, fromPlayer, traffic.PingsSent(),
      answered.size(), glErrors, *status);
  for (const auto& [frame, kib] : residentAt)
    ::testing::Test::RecordProperty("rss_kib_at_" + std::to_string(frame), std::to_string(kib));

  EXPECT_EQ(*status, 0);
  EXPECT_EQ(glErrors, 0);
  EXPECT_EQ(lastHeartbeat, frames / 1000 * 1000);
  EXPECT_GT(traffic.PingsSent(), 0);
  std::string unanswered;
  for (long id = 0; id < traffic.PingsSent(); ++id) {
    if (!answered.count(id)) unanswered += " " + std::to_string(id);
  }
  EXPECT_EQ(static_cast<long>(answered.size()), traffic.PingsSent())
      << "unanswered pings:" << unanswered << "; the server dropped " << dropped
      << " messages for a full output";
  EXPECT_LE(peak, afterWarmup->second * 102 / 100)
      << "resident memory grew by more than 2% after the warm-up";
  fs::remove_all(dir);
}

// The player's connection as druxmsg logs it: "[ seconds] CONNECT #n peer", the seconds counted
// from the server's start (a little before it listens, so the delay is never flattered).
double ConnectSeconds(const std::string& line) {
  const size_t open = line.find('[');
  return open == std::string::npos ? -1 : std::atof(line.c_str() + open + 1);
}

TEST(Soak, MessageServerRestartsAreFollowedByReconnection) {
  constexpr double kInterval = 0.5;  // --reconnect, seconds
  constexpr int kRestarts = 20;
  constexpr int kPingsPerConnection = 5;
  const fs::path dir =
      fs::temp_directory_path() / ("drux-soak-restarts-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string errors = (dir / "player-stderr.txt").string();

  auto server = std::make_unique<KChildProcess>(std::vector<std::string>{DRUXMSG_PATH, "-p", "0"});
  const std::string port = AnnouncedPort(*server);
  ASSERT_NE(port, "");
  pid_t pid = -1;
  auto player =
      StartShowcase("--log --reconnect " + std::to_string(kInterval) + " -p " + port, errors, pid);
  ASSERT_GT(pid, 0) << "the player did not start";

  // Reads the server's log until `until` holds for a line, or the deadline.
  auto readUntil = [](KChildProcess& s, const std::function<bool(const std::string&)>& until,
                      std::chrono::seconds patience) -> std::optional<std::string> {
    for (auto end = std::chrono::steady_clock::now() + patience;
         std::chrono::steady_clock::now() < end;) {
      if (auto line = s.ReadLine(50ms); line && until(*line)) return line;
    }
    return std::nullopt;
  };
  // Warm-up: 2,000 frames (fonts, programs, caches), seen in the showcase's heartbeats.
  ASSERT_TRUE(readUntil(
      *server,
      [](const std::string& l) {
        return l.find("MSG[HEARTBEAT]") != std::string::npos &&
               std::atol(Field(l, "FRAME").c_str()) >= 2000;
      },
      300s))
      << server->Output();

  std::mt19937 random(20270127);
  long nextPing = 0;
  std::vector<double> delays;
  std::vector<long> resident;
  std::vector<long> unanswered;
  for (int round = 0; round <= kRestarts; ++round) {
    if (round > 0) {
      server->Signal(SIGKILL);
      server->Wait(10s);
      // Down for a moment, sometimes longer than an interval.
      std::this_thread::sleep_for(std::chrono::milliseconds(
          std::uniform_int_distribution<int>(0, static_cast<int>(kInterval * 2000))(random)));
      server = std::make_unique<KChildProcess>(std::vector<std::string>{DRUXMSG_PATH, "-p", port});
      const auto listening = server->ReadLine(10s);
      ASSERT_TRUE(listening && listening->find("listening") != std::string::npos)
          << "round " << round << ": " << server->Output();
      const auto connect = readUntil(
          *server, [](const std::string& l) { return l.find("] CONNECT ") != std::string::npos; },
          30s);
      ASSERT_TRUE(connect) << "round " << round << ": no connection\n" << server->Output();
      delays.push_back(ConnectSeconds(*connect));
    }
    // Messages sent after the (re)connection: every ping comes back as a pong.
    std::set<long> waiting;
    for (int n = 0; n < kPingsPerConnection; ++n, ++nextPing) {
      server->Write("send DEST[0201]SRC[0100]MSG[PING]PARAM[ID[" + std::to_string(nextPing) +
                    "]]\n");
      waiting.insert(nextPing);
    }
    readUntil(
        *server,
        [&](const std::string& l) {
          if (l.find("MSG[PONG]") != std::string::npos)
            waiting.erase(std::atol(Field(l, "ID").c_str()));
          return waiting.empty();
        },
        30s);
    unanswered.insert(unanswered.end(), waiting.begin(), waiting.end());
    resident.push_back(ResidentKiB(pid));
  }
  player->Signal(SIGTERM);
  const std::optional<int> status = player->Wait(60s);

  std::ifstream stderrFile(errors);
  long glErrors = 0, connectedLines = 0, lostLines = 0;
  for (std::string line; std::getline(stderrFile, line);) {
    glErrors += line.find("GL error") != std::string::npos ? 1 : 0;
    connectedLines += line.starts_with("message server: connected to") ? 1 : 0;
    lostLines += line.starts_with("message server: connection to") ? 1 : 0;
  }
  const double worst = delays.empty() ? -1 : *std::max_element(delays.begin(), delays.end());
  std::printf(
      "soak: %d server restarts with --reconnect %.1f: connection after at most %.3f s; resident "
      "%ld KiB after the first connection, %ld KiB after the last; %ld pings, %zu unanswered; "
      "%ld connected and %ld lost lines; GL errors %ld\n",
      kRestarts, kInterval, worst, resident.front(), resident.back(), nextPing, unanswered.size(),
      connectedLines, lostLines, glErrors);
  for (size_t i = 0; i < delays.size(); ++i)
    ::testing::Test::RecordProperty("reconnect_s_" + std::to_string(i + 1),
                                    std::to_string(delays[i]));

  EXPECT_EQ(status, std::optional<int>(0));
  EXPECT_EQ(glErrors, 0);
  ASSERT_EQ(delays.size(), static_cast<size_t>(kRestarts));
  for (size_t i = 0; i < delays.size(); ++i)
    EXPECT_LE(delays[i], 2 * kInterval) << "restart " << i + 1;
  EXPECT_TRUE(unanswered.empty()) << unanswered.size() << " pings unanswered";
  EXPECT_EQ(connectedLines, kRestarts + 1);
  EXPECT_EQ(lostLines, kRestarts);
  EXPECT_LE(*std::max_element(resident.begin(), resident.end()), resident.front() * 102 / 100)
      << "resident memory grew by more than 2% over the restarts";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace drux
