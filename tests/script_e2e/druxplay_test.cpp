// End to end: druxplay plays a project whose scripts answer a TAP with a message, connected
// to druxmsg driven by a command script. Messages must arrive in both directions, and the
// player must keep running after the server quits.
#include <gtest/gtest.h>

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "process.h"
#include "project_bytes.h"

namespace drux {
namespace {

using namespace std::chrono_literals;
using e2e::TapProject;

int StartServer(KChildProcess& p) {
  auto line = p.ReadLine(5s);
  const std::string prefix = "druxmsg: listening on 127.0.0.1:";
  if (!line || !line->starts_with(prefix)) return 0;
  return std::stoi(line->substr(prefix.size()));
}

// Start-up script of a project that answers every TAP with TAP_SEEN and its position.
const std::string kTapAnswer =
    "g_time_current, g_time_target, g_time_speed = {}, {}, {}\n"
    "g_time_update_current, g_time_update_target, g_time_update_speed = {}, {}, {}\n"
    "function ResetTimeUpadtedFlags() end\n"
    "function add_msg(m)\n"
    "  if extract_value(m, 'MODE') == 'TAP' then\n"
    "    msg_tosolid = 'DEST[0903]SRC[0201]MSG[TAP_SEEN]PARAM[X[' .. extract_value(m, 'F0X') ..\n"
    "                  ']Y[' .. extract_value(m, 'F0Y') .. ']]'\n"
    "  end\n"
    "end\n";

// druxmsg commands: wait for the player's first request, send a TAP, wait for the answer.
const std::string kTapExchange =
    "expect SRC[0201]MSG[REQ_HWR_STOP] 20000\n"
    "send DEST[0201]SRC[0903]MSG[REQ_TOUCH_ACTION]PARAM[MODE[TAP]F0[1]F0X[2048]F0Y[1024]]\n"
    "expect MSG[TAP_SEEN]PARAM[X[2048]Y[1024]] 20000\n"
    "quit\n";

TEST(DruxplayEndToEnd, TapAnsweredThroughTheMessageServer) {
  const std::string& startScript = kTapAnswer;
  // Each frame takes a little while, so the run outlasts the round trip with room to spare.
  const std::string frameScript = "local t = os.clock() while os.clock() - t < 0.002 do end";
  const auto path =
      std::filesystem::temp_directory_path() / ("tap_e2e-" + std::to_string(::getpid()) + ".drux");
  std::ofstream(path, std::ios::binary) << TapProject(frameScript, startScript);

  KChildProcess server({DRUXMSG_PATH, "-p", "0"});
  int port = StartServer(server);
  ASSERT_GT(port, 0);
  server.Write(kTapExchange);
  KChildProcess player({DRUXPLAY_PATH, "--offscreen", "--no-vsync", "--frames", "1500", "-p",
                        std::to_string(port), "-d", path.string()});
  ASSERT_TRUE(player.Started());

  EXPECT_EQ(server.Wait(30s), 0) << server.Output();
  EXPECT_NE(server.Output().find("OUT #1"), std::string::npos) << server.Output();
  EXPECT_EQ(player.Wait(60s), 0) << player.Output();  // survives the server going away
  std::filesystem::remove(path);
}

// With --reconnect the player finds a server that starts after it, and the same server again
// after a restart; messages go both ways on each connection.
TEST(DruxplayEndToEnd, ReconnectsToALateServerAndAfterARestart) {
  const std::string frameScript = "local t = os.clock() while os.clock() - t < 0.002 do end";
  const auto path = std::filesystem::temp_directory_path() /
                    ("reconnect_e2e-" + std::to_string(::getpid()) + ".drux");
  std::ofstream(path, std::ios::binary) << TapProject(frameScript, kTapAnswer);
  int port;
  {
    KTcpListener probe;
    ASSERT_TRUE(probe.Listen(0));
    port = probe.Port();
  }
  const std::string at = "127.0.0.1:" + std::to_string(port);
  KChildProcess player({"/bin/sh", "-c",
                        "exec '" DRUXPLAY_PATH
                        "' --offscreen --no-vsync --log --reconnect 0.2 -p " +
                            std::to_string(port) + " -d '" + path.string() + "' 2>&1"});
  ASSERT_TRUE(player.Started());
  auto waitFor = [&](const std::string& text) {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;)
      if (auto line = player.ReadLine(100ms); line && line->find(text) != std::string::npos)
        return true;
    return false;
  };
  ASSERT_TRUE(waitFor("message server: " + at + " not reachable")) << player.Output();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "the server starts after the player" : "the server restarted");
    KChildProcess server({DRUXMSG_PATH, "-p", std::to_string(port)});
    ASSERT_GT(StartServer(server), 0) << server.Output();
    server.Write(kTapExchange);
    EXPECT_EQ(server.Wait(30s), 0) << server.Output();
    EXPECT_TRUE(waitFor("message server: connected to " + at)) << player.Output();
    EXPECT_TRUE(waitFor("message server: connection to " + at + " lost (closed by the server)"))
        << player.Output();
  }
  player.Signal(SIGTERM);
  EXPECT_EQ(player.Wait(30s), 0) << player.Output();
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace drux
