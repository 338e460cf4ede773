// End to end: druxplay plays a project whose scripts answer a TAP with a message, connected
// to druxmsg driven by a command script. Messages must arrive in both directions, and the
// player must keep running after the server quits.
#include <gtest/gtest.h>

#include <unistd.h>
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

TEST(DruxplayEndToEnd, TapAnsweredThroughTheMessageServer) {
  const std::string startScript =
      "g_time_current, g_time_target, g_time_speed = {}, {}, {}\n"
      "g_time_update_current, g_time_update_target, g_time_update_speed = {}, {}, {}\n"
      "function ResetTimeUpadtedFlags() end\n"
      "function add_msg(m)\n"
      "  if extract_value(m, 'MODE') == 'TAP' then\n"
      "    msg_tosolid = 'DEST[0903]SRC[0201]MSG[TAP_SEEN]PARAM[X[' .. extract_value(m, 'F0X') ..\n"
      "                  ']Y[' .. extract_value(m, 'F0Y') .. ']]'\n"
      "  end\n"
      "end\n";
  // Each frame takes a little while, so the run outlasts the round trip with room to spare.
  const std::string frameScript = "local t = os.clock() while os.clock() - t < 0.002 do end";
  const auto path =
      std::filesystem::temp_directory_path() / ("tap_e2e-" + std::to_string(::getpid()) + ".drux");
  std::ofstream(path, std::ios::binary) << TapProject(frameScript, startScript);

  KChildProcess server({DRUXMSG_PATH, "-p", "0"});
  int port = StartServer(server);
  ASSERT_GT(port, 0);
  server.Write(
      "expect SRC[0201]MSG[REQ_HWR_STOP] 20000\n"
      "send DEST[0201]SRC[0903]MSG[REQ_TOUCH_ACTION]PARAM[MODE[TAP]F0[1]F0X[2048]F0Y[1024]]\n"
      "expect MSG[TAP_SEEN]PARAM[X[2048]Y[1024]] 20000\n"
      "quit\n");
  KChildProcess player({DRUXPLAY_PATH, "--offscreen", "--no-vsync", "--frames", "1500", "-p",
                        std::to_string(port), "-d", path.string()});
  ASSERT_TRUE(player.Started());

  EXPECT_EQ(server.Wait(30s), 0) << server.Output();
  EXPECT_NE(server.Output().find("OUT #1"), std::string::npos) << server.Output();
  EXPECT_EQ(player.Wait(60s), 0) << player.Output();  // survives the server going away
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace drux
