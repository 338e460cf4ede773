// The real druxmsg binary against the player's real client and Lua state: routing, the
// handwriting and telephone simulators, scripted send/expect, the log, and an expect that
// times out. Everything on 127.0.0.1, bounded in time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/run_tool.h"
#include "process.h"
#include "script/log.h"
#include "script/message_client.h"
#include "script/script_host.h"
#include "script/state_pass.h"

namespace drux {
namespace {

using namespace std::chrono_literals;

// Starts druxmsg on a free port; returns the port it reports (0 when it did not start).
int StartServer(KChildProcess& p) {
  // A child that failed to spawn has no output to read. Returning 0 lets callers stop with
  // ASSERT_GT(port, 0).
  if (!p.Started()) return 0;
  // With -p 0 the port is picked at bind time, and the first output line reports it. std::stoi
  // reads the digits that follow the prefix.
  auto line = p.ReadLine(5s);
  const std::string prefix = "druxmsg: listening on 127.0.0.1:";
  if (!line || !line->starts_with(prefix)) return 0;
  return std::stoi(line->substr(prefix.size()));
}

// The player's client and Lua state live in this test process and talk to a druxmsg child over
// loopback.
class DruxmsgTest : public ::testing::Test {
 protected:
  // Closes the client, restores the default port and closes the Lua state, so each test starts
  // with no connection and no script globals.
  void TearDown() override {
    MessageClient().close();
    SetMessageServerPort(kDefaultMessageServerPort);
    CloseScriptState();
  }
  void ConnectPlayer(int port) {
    CreateScriptState();
    // add_msg records every incoming message in got, so Count can check what arrived. It answers
    // PING by setting msg_tosolid, which the scripted test expects to reach the server as PONG.
    RunChunk(
        "got = {}\n"
        "function ResetTimeUpadtedFlags() end\n"
        "function add_msg(m)\n"
        "  got[#got+1] = m\n"
        "  if extract_value(m, 'MSG') == 'PING' then\n"
        "    msg_tosolid = 'DEST[0903]SRC[0201]MSG[PONG]PARAM[]'\n"
        "  end\n"
        "end\n");
    SetMessageServerPort(port);
    ConnectMessageServer();
    // A fatal assertion here returns only from this helper; the calling test goes on running after
    // it.
    ASSERT_TRUE(MessageClient().connected());
  }
  // One player frame: receive pass, then the state pass.
  void Frame() {
    // Messages are polled before the state pass, so anything that arrives this frame reaches
    // add_msg first. The short sleep keeps the wait loops from spinning.
    MessageClient().pollMessages();
    SyncScriptState(0);
    std::this_thread::sleep_for(2ms);
  }
  // Counts entries of got that equal text exactly. The Lua array is indexed from 1 to #got.
  int Count(const std::string& text) {
    int n = 0;
    for (int i = 1, size = GetScriptInt("#got"); i <= size; ++i)
      n += GetScriptText("got[" + std::to_string(i) + "]") == text;
    return n;
  }
};

TEST_F(DruxmsgTest, SimulatorsRoutingScriptAndLog) {
  // --sim-hwr and --sim-phone make the server answer the player's handwriting and telephone state
  // on its own.
  KChildProcess server({DRUXMSG_PATH, "-p", "0", "--sim-hwr", "--sim-phone"});
  int port = StartServer(server);
  ASSERT_GT(port, 0);
  ConnectPlayer(port);

  const std::string started = "DEST[0201]SRC[0781]MSG[HWR_STARTED]PARAM[MODE[LETTER]]";
  const std::string connected =
      "DEST[201]SRC[711]MSG[PHONE_STATE]PARAM[STATE[CONNECTED]P1[1330482382]]";
  // Sets the handwriting mode and call state that the loop below waits for the simulators to
  // answer. msg_tosolid carries a raw byte 7 (Lua's \7) so the log check at the end can see it
  // escaped.
  RunChunk("g_hwrmode = 2 g_phoneCallState = 1 msg_tosolid = 'DEST[9]SRC[0201]MSG[B\\7]PARAM[]'");
  auto end = std::chrono::steady_clock::now() + 5s;
  while ((Count(started) == 0 || Count(connected) == 0) && std::chrono::steady_clock::now() < end)
    Frame();
  for (int i = 0; i < 10; ++i) Frame();  // the dial request keeps going out every frame
  // A count of exactly one shows the simulator did not answer the repeated requests again.
  EXPECT_EQ(Count(started), 1);
  EXPECT_EQ(Count(connected), 1);  // answered once per call

  // Scripted: the server pings the player, whose add_msg answers through msg_tosolid.
  RunChunk("g_phoneCallState = 0");
  // Each expect holds the script until a matching message arrives. The trailing number is its time
  // limit, as the timeout test shows. quit ends the server with status 0.
  server.Write(
      "expect REQ_PHONE_DIAL\n"
      "send DEST[0201]SRC[0903]MSG[PING]PARAM[]\n"
      "expect MSG[PONG] 5000\n"
      "quit\n");
  std::optional<int> status;
  end = std::chrono::steady_clock::now() + 10s;
  // Frames must keep running while the server works through its script. Without polling and the
  // state pass, PING never reaches add_msg and PONG never goes out. Wait(1ms) also drains the
  // server's output.
  while (!status && std::chrono::steady_clock::now() < end) {
    Frame();
    status = server.Wait(1ms);
  }
  // Status 0 means every expect matched before quit.
  ASSERT_EQ(status, 0) << server.Output();
  EXPECT_EQ(Count("DEST[0201]SRC[0903]MSG[PING]PARAM[]"), 1);

  // Output holds every line that ReadLine and Wait have collected from the server.
  const std::string& log = server.Output();
  EXPECT_NE(log.find("] CONNECT #1 127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("] IN  #1 127.0.0.1:"), std::string::npos);
  EXPECT_NE(log.find("] OUT #1 127.0.0.1:"), std::string::npos);
  EXPECT_NE(log.find("MSG[B\\x07]"), std::string::npos);  // non-printable bytes escaped
  EXPECT_NE(log.find("EXPECT matched: MSG[PONG]"), std::string::npos);
}

// An expect that finds no match within its 200 limit makes druxmsg exit with status 1.
TEST_F(DruxmsgTest, ExpectTimeoutExitsNonZero) {
  KChildProcess server({DRUXMSG_PATH, "-p", "0"});
  ASSERT_GT(StartServer(server), 0);
  server.Write("expect NEVER-ARRIVES 200\n");
  EXPECT_EQ(server.Wait(5s), 1);
}

// The second instance asks for the port the first one already holds, and exits with 2, the same
// status as the option errors.
TEST_F(DruxmsgTest, BadOptionsAndBusyPort) {
  KChildProcess first({DRUXMSG_PATH, "-p", "0"});
  int port = StartServer(first);
  ASSERT_GT(port, 0);
  KChildProcess second({DRUXMSG_PATH, "-p", std::to_string(port)});
  EXPECT_EQ(second.Wait(5s), 2);
}

// RunTool takes the arguments as one string, which lets the '<' cases feed a file as standard
// input. Each case checks the exit status and the combined output.
TEST(DruxmsgErrors, OneLineReasonAndStatusTwo) {
  // The process id in the folder name keeps concurrent runs apart.
  const auto dir =
      std::filesystem::temp_directory_path() / ("druxmsg-errors-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string typo = (dir / "typo.txt").string();
  const std::string good = (dir / "good.txt").string();
  const std::string input = (dir / "input.txt").string();
  std::ofstream(typo) << "# a demo\nsend DEST[1]MSG[A]\nsned MSG\nquit\n";
  std::ofstream(good) << "# nothing but a comment, then\nquit\n";
  // This command file is read as standard input. Its error comes only after the server listens, so
  // the output starts with the listening line yet the status is still 2.
  std::ofstream(input) << "wait 1\nsned MSG\n";
  const struct {
    std::string args;
    int status;
    std::string output;  // the whole of standard output and error, or its start
    bool whole;
  } cases[] = {
      {"-p abc", 2,
       "druxmsg: -p must be a port number from 0 to 65535, not 'abc' (see druxmsg --help)\n", true},
      {"--port -1", 2,
       "druxmsg: --port must be a port number from 0 to 65535, not '-1' (see druxmsg --help)\n",
       true},
      {"-p 70000", 2,
       "druxmsg: -p must be a port number from 0 to 65535, not '70000' (see druxmsg --help)\n",
       true},
      {"-p", 2, "druxmsg: -p needs a value (see druxmsg --help)\n", true},
      {"--sim-fax", 2, "druxmsg: unknown option '--sim-fax' (see druxmsg --help)\n", true},
      // A script file is checked before anything listens.
      {"-p 0 -s " + typo, 2,
       "druxmsg: " + typo +
           ":3: unknown command 'sned' in 'sned MSG' (send, expect, wait, raw, quit)\n",
       true},
      {"-p 0 -s " + (dir / "missing.txt").string(), 2,
       "druxmsg: cannot read script '" + (dir / "missing.txt").string() +
           "': No such file or directory\n",
       true},
      {"-p 0 -s " + dir.string(), 2,
       "druxmsg: cannot read script '" + dir.string() +
           "': it is a directory; give a file of commands\n",
       true},
      {"-p 0 < " + input, 2, "druxmsg: listening on 127.0.0.1:", false},
      {"--help", 0, "usage: druxmsg", false},
      {"-p 0 -s " + good + " --help", 0, "usage: druxmsg", false},
      {"-p 0 -s " + good, 0, "druxmsg: listening on 127.0.0.1:", false},
  };
  for (const auto& c : cases) {
    const test::ToolResult r = test::RunTool(DRUXMSG_PATH, c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    // whole cases compare the entire output; the others compare only its start.
    if (c.whole) {
      EXPECT_EQ(r.output, c.output) << c.args;
    } else {
      EXPECT_TRUE(r.output.starts_with(c.output)) << c.args << "\n" << r.output;
    }
  }
  // The command from standard input that cannot be parsed ends the session with its reason.
  const test::ToolResult r = test::RunTool(DRUXMSG_PATH, "-p 0 < " + input);
  // The standard-input case is run again to find the reason, which comes after the listening line.
  EXPECT_NE(r.output.find("druxmsg: standard input: unknown command 'sned' in 'sned MSG'"),
            std::string::npos)
      << r.output;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace drux
