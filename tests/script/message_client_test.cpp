// Message-server client against a real TCP server on 127.0.0.1 inside the test: framing of
// received messages, the outgoing requests, the send queue, a missing or vanishing server,
// and the point list refresh that ends every receive pass.
#include <chrono>
#include <thread>

#include "platform/socket.h"
#include "script/framing.h"
#include "script/message_client.h"
#include "script/point_list.h"
#include "script_fixture.h"

namespace drux {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(3);

// The far end: one listener, one accepted connection.
class TestServer {
 public:
  TestServer() { EXPECT_TRUE(listener_.Listen(0)); }
  int Port() const { return listener_.Port(); }

  bool Accept() {
    KPollEntry e{listener_.Handle()};
    if (PollHandles({&e, 1}, 3000) <= 0) return false;
    peer_ = listener_.Accept();
    return peer_.IsOpen();
  }
  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      KIoResult r = peer_.Send(bytes);
      ASSERT_NE(r.status, KIoStatus::kError);
      bytes.remove_prefix(r.count);
    }
  }
  // Everything that arrives within `quiet` after the last byte (bounded by kPatience).
  std::string Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(100)) {
    std::string got;
    auto end = Clock::now() + kPatience;
    char buf[65536];
    while (Clock::now() < end) {
      KPollEntry e{peer_.Handle()};
      if (PollHandles({&e, 1}, static_cast<int>(quiet.count())) <= 0) break;
      KIoResult r = peer_.Receive(buf);
      if (r.status != KIoStatus::kDone) break;
      got.append(buf, r.count);
    }
    return got;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    splitter_.Feed(Drain(), out);
    return out;
  }
  void ClosePeer() { peer_.Close(); }

 private:
  KTcpListener listener_;
  KTcpSocket peer_;
  KServerStreamSplitter splitter_;
};

class MessageClientTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    RunChunk("got = {} function add_msg(m) got[#got+1] = m end");
    connection.setPort(server.Port());
    connection.connect();
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(server.Accept());
  }
  // Receive passes until `bytes` bytes have come in (or patience runs out).
  void ReceiveBytes(size_t bytes) {
    size_t total = 0;
    auto end = Clock::now() + kPatience;
    while (total < bytes && Clock::now() < end) {
      long n = connection.pollMessages();
      if (n > 0)
        total += static_cast<size_t>(n);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(total, bytes);
  }
  std::vector<std::string> Got() {
    std::vector<std::string> out;
    for (int i = 1, n = GetScriptInt("#got"); i <= n; ++i) {
      lua_State* L = ScriptState();
      lua_getglobal(L, "got");
      lua_rawgeti(L, -1, i);
      size_t len = 0;
      const char* s = lua_tolstring(L, -1, &len);
      out.emplace_back(s, len);
      lua_pop(L, 2);
    }
    return out;
  }
  // One frame's request step with the given script variables.
  void Frame(const char* script) {
    RunChunk(script);
    connection.sendScriptRequests();
  }

  TestServer server;
  KMessageServerConnection connection;
};

using namespace std::string_literals;

TEST_F(MessageClientTest, ReceivedFramingTable) {
  struct Case {
    const char* name;
    std::vector<std::string> sends;  // each one is received before the next is sent
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"two messages in one receive", {"A*\0B*\0"s}, {"A", "B"}},
      {"a star without zero belongs to the text", {"A*B*"s}, {"A*B"}},
      {"a message split across sends is carried over", {"HEL"s, "LO*\0"s}, {"HELLO"}},
      {"a star at the end of the data ends the message", {"A*"s, "\0B*\0"s}, {"A", "B"}},
      {"... also when the next data has no zero", {"A*"s, "B*\0"s}, {"A", "B"}},
      {"an empty message", {"*\0"s}, {""}},
      {"a message is a text up to its zero byte", {"A\0B*\0C*\0"s}, {"A", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunChunk("got = {}");
    for (const std::string& s : c.sends) {
      server.Send(s);
      ReceiveBytes(s.size());
    }
    EXPECT_EQ(Got(), c.messages);
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(MessageClientTest, ForeignTextRunsNothing) {
  const std::string evil = "DEST[0201]SRC[1]MSG[\"..os.exit(3)..\"]PARAM[\\\"]";
  server.Send(evil + "*"s + '\0');
  ReceiveBytes(evil.size() + 2);
  EXPECT_EQ(Got(), std::vector<std::string>{evil});
  EXPECT_TRUE(log.empty());
}

TEST_F(MessageClientTest, HandwritingRequestsFollowModeChanges) {
  connection.resetRemembered();
  for (const char* mode : {"g_hwrmode = 0", "g_hwrmode = 2", "g_hwrmode = 2", "g_hwrmode = 1",
                           "g_hwrmode = 3", "g_hwrmode = 9"})
    Frame(mode);
  // The wire texts, written out: a typo in the client's own constants must not pass.
  const std::string expected =
      "DEST[0781]SRC[0201]MSG[REQ_HWR_STOP]PARAM[]PARAM[P1[]]*"
      "DEST[0781]SRC[0201]MSG[REQ_HWR_START]PARAM[MEDIUM[TP]MODE[LETTER]*"
      "DEST[0781]SRC[0201]MSG[REQ_HWR_START]PARAM[MEDIUM[TP]MODE[CURSOR]]*"
      "DEST[0781]SRC[0201]MSG[REQ_HWR_START]PARAM[MEDIUM[TP]MODE[NUMBER]*"
      "DEST[0781]SRC[0201]MSG[REQ_HWR_STOP]PARAM[]PARAM[P1[]]*";
  EXPECT_EQ(server.Drain(), expected);  // the open PARAM groups go out as they are
}

TEST_F(MessageClientTest, PhoneRequestEveryFrameAndMsgToSolid) {
  RunChunk("g_hwrmode = 0");
  connection.resetRemembered();
  Frame("g_phoneCallState = 1");  // also the first frame's STOP
  Frame("");
  Frame("");
  Frame("g_phoneCallState = 2");
  Frame("g_phoneCallState = 0 msg_tosolid = 'DEST[5]SRC[0201]MSG[HI]PARAM[]'");
  Frame("msg_tosolid = 'DEST[5]SRC[0201]MSG[BYE]PARAM[]*'");
  Frame("msg_tosolid = ''");
  Frame("msg_tosolid = {}");
  Frame("msg_tosolid = 42");
  const std::string dial = "DEST[711]SRC[201]MSG[REQ_PHONE_DIAL]PARAM[P1[1330482382]P2[1]]";
  std::vector<std::string> expected = {"DEST[0781]SRC[0201]MSG[REQ_HWR_STOP]PARAM[]PARAM[P1[]]",
                                       dial,
                                       dial,
                                       dial,
                                       "DEST[711]SRC[201]MSG[REQ_PHONE_HangUpCall]PARAM[P1[1]]",
                                       "DEST[5]SRC[0201]MSG[HI]PARAM[]",
                                       "DEST[5]SRC[0201]MSG[BYE]PARAM[]",
                                       "42"};
  EXPECT_EQ(server.Messages(), expected);
  EXPECT_EQ(GetScriptText("msg_tosolid"), "");
}

TEST_F(MessageClientTest, FullSendQueueDropsWholeMessagesOnly) {
  // The server does not read: the socket fills, then the queue, then messages are dropped.
  const size_t size = 50000;
  const int count = 200;
  for (int i = 0; i < count; ++i)
    connection.send(std::string(size, static_cast<char>('a' + i % 26)));
  EXPECT_GT(connection.droppedMessages(), 0u);
  EXPECT_LE(connection.queuedBytes(), kSendQueueLimit);
  EXPECT_GE(LogCount("MESSAGE DROPPED"), 1);

  // Now drain both ends: every message that arrives is whole.
  std::vector<std::string> received;
  KServerStreamSplitter splitter;
  auto end = Clock::now() + kPatience;
  while ((connection.queuedBytes() > 0 || received.size() < count - connection.droppedMessages()) &&
         Clock::now() < end) {
    connection.flush();
    splitter.Feed(server.Drain(std::chrono::milliseconds(20)), received);
  }
  EXPECT_EQ(received.size(), count - connection.droppedMessages());
  for (const std::string& m : received) {
    ASSERT_EQ(m.size(), size);
    ASSERT_EQ(m.find_first_not_of(m[0]), std::string::npos);
  }
}

TEST_F(MessageClientTest, ServerClosingMidRunIsSurvived) {
  server.Send("A*\0"s);
  ReceiveBytes(3);
  server.ClosePeer();
  auto end = Clock::now() + kPatience;
  long n = -1;
  while (n != 0 && Clock::now() < end) n = connection.pollMessages();
  EXPECT_EQ(n, 0);
  // Sends into the closed connection must neither kill the process nor pile up.
  for (int i = 0; i < 20; ++i) Frame("g_phoneCallState = 1 msg_tosolid = 'X'");
  EXPECT_EQ(connection.pollMessages(), 0);
  EXPECT_EQ(Got(), std::vector<std::string>{"A"});
  EXPECT_EQ(connection.queuedBytes(), 0u);
}

TEST_F(ScriptTest, NoServerListening) {
  int port;
  {
    KTcpListener probe;
    ASSERT_TRUE(probe.Listen(0));
    port = probe.Port();
  }  // closed again: nothing listens there now
  RunChunk("got = {} function add_msg(m) got[#got+1] = m end");
  SetMessageServerPort(port);
  ConnectMessageServer();
  EXPECT_FALSE(MessageClient().connected());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(MessageClient().pollMessages(), -1);
    RunChunk("g_phoneCallState = 1 msg_tosolid = 'X'");
    SyncScriptState(static_cast<float>(i));
  }
  EXPECT_EQ(GetScriptInt("#got"), 0);
  SetMessageServerPort(kDefaultMessageServerPort);
}

TEST_F(ScriptTest, PointListRefresh) {
  struct Case {
    const char* script;
    std::vector<int32_t> items;
  };
  const Case cases[] = {
      {"g_hwrcnt = 1 g_points = {10, 20}", {}},
      {"g_hwrcnt = 4 g_points = {10, 20, 30, 40}", {10, 20, 30, 40}},
      {"g_hwrcnt = 4 g_points = {2.5, 3.5, -1000, -2.5}", {2, 4, -1000, -2}},
      {"g_hwrcnt = 5 g_points = {1, 2, 3, 4, 5, 6}", {1, 2, 3, 4}},  // kept even
      {"g_hwrcnt = 6 g_points = {1, 2, 3}", {1, 2}},  // bounded by the values present
      {"g_hwrcnt = 4 g_points = 'none'", {}},
      {"g_hwrcnt = nil", {}},
      {"g_hwrcnt = 1e15 g_points = {7, 8}", {7, 8}},
  };
  KPointList list;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    RunChunk(c.script);
    int base = Top();
    list.refresh();
    EXPECT_EQ(Top(), base);
    EXPECT_EQ(std::vector<int32_t>(list.data(), list.data() + list.size()), c.items);
    EXPECT_EQ(list.hasLine(), !c.items.empty());
  }
  EXPECT_LE(list.capacity(), kPointListMax);
}

}  // namespace
}  // namespace drux

namespace drux {
namespace {

using namespace std::chrono_literals;

// The far end for the reconnection test: a listener that can go away and come back on its port.
KTcpSocket AcceptWithin(KTcpListener& listener) {
  KPollEntry e{listener.Handle()};
  if (PollHandles({&e, 1}, 3000) <= 0) return KTcpSocket();
  return listener.Accept();
}

std::string ReceiveWithin(KTcpSocket& peer) {
  KPollEntry e{peer.Handle()};
  if (PollHandles({&e, 1}, 3000) <= 0) return "";
  char buf[4096];
  KIoResult r = peer.Receive(buf);
  return r.status == KIoStatus::kDone ? std::string(buf, r.count) : "";
}

// Passes of the reconnection step until connected; the clock stands still meanwhile, so only a
// connect already started can finish.
bool FinishesConnecting(KMessageServerConnection& c) {
  for (auto end = Clock::now() + kPatience; !c.connected() && Clock::now() < end;) {
    c.maintain();
    if (!c.connected()) std::this_thread::sleep_for(1ms);
  }
  return c.connected();
}

TEST_F(ScriptTest, ReconnectsEveryIntervalAndStartsLikeTheFirstConnection) {
  RunChunk("got = {} function add_msg(m) got[#got+1] = m end g_hwrmode = 0");
  int port;
  {
    KTcpListener probe;
    ASSERT_TRUE(probe.Listen(0));
    port = probe.Port();
  }
  const std::string at = "127.0.0.1:" + std::to_string(port);
  Clock::time_point now = Clock::now();
  KMessageServerConnection c(port);
  c.setClock([&now] { return now; });
  c.setReconnectInterval(2.0);
  c.connect();  // nobody listens yet
  EXPECT_FALSE(c.connected());
  EXPECT_EQ(LogCount("message server: " + at +
                     " not reachable (Connection refused); trying again "
                     "every 2 s"),
            1);

  auto server = std::make_unique<KTcpListener>();
  ASSERT_TRUE(server->Listen(port));
  now += 1900ms;
  for (int i = 0; i < 3; ++i) c.maintain();
  EXPECT_FALSE(c.connected()) << "tried before the interval had passed";
  now += 100ms;
  ASSERT_TRUE(FinishesConnecting(c));
  EXPECT_EQ(LogCount("message server: connected to " + at), 1);
  KTcpSocket peer = AcceptWithin(*server);
  ASSERT_TRUE(peer.IsOpen());
  c.sendScriptRequests();
  EXPECT_EQ(ReceiveWithin(peer), std::string(kHwrStopRequest) + "*");
  c.sendScriptRequests();  // the mode is unchanged: nothing more

  // The server goes away: the loss is logged once, and so are the tries that fail after it.
  peer.Send(std::string_view("A*\0", 3));
  peer.Close();
  server.reset();
  for (auto end = Clock::now() + kPatience; c.connected() && Clock::now() < end;) c.pollMessages();
  EXPECT_FALSE(c.connected());
  EXPECT_EQ(LogCount("message server: connection to " + at +
                     " lost (closed by the server); trying again every 2 s"),
            1);
  for (int i = 0; i < 5; ++i) {
    now += 2s;
    c.pollMessages();
  }
  EXPECT_FALSE(c.connected());
  EXPECT_EQ(LogCount("message server: " + at + " not reachable"), 1);

  // Back on the same port: the next try connects, and the connection starts like the first one.
  server = std::make_unique<KTcpListener>();
  ASSERT_TRUE(server->Listen(port));
  now += 2s;
  ASSERT_TRUE(FinishesConnecting(c));
  EXPECT_EQ(c.connections(), 2);
  peer = AcceptWithin(*server);
  ASSERT_TRUE(peer.IsOpen());
  c.sendScriptRequests();
  EXPECT_EQ(ReceiveWithin(peer), std::string(kHwrStopRequest) + "*");
  peer.Send(std::string_view("B*\0", 3));
  for (auto end = Clock::now() + kPatience; GetScriptInt("#got") < 2 && Clock::now() < end;)
    c.pollMessages();
  EXPECT_EQ(GetScriptText("got[1]") + GetScriptText("got[2]"), "AB");
  EXPECT_EQ(LogCount("message server: connected to " + at), 2);
}

TEST_F(ScriptTest, WithoutAnIntervalThereIsNoSecondTry) {
  int port;
  {
    KTcpListener probe;
    ASSERT_TRUE(probe.Listen(0));
    port = probe.Port();
  }
  KMessageServerConnection c(port);
  c.connect();
  KTcpListener server;
  ASSERT_TRUE(server.Listen(port));
  for (int i = 0; i < 20; ++i) {
    c.maintain();
    EXPECT_EQ(c.pollMessages(), -1);
  }
  EXPECT_FALSE(c.connected());
  KPollEntry e{server.Handle()};
  EXPECT_EQ(PollHandles({&e, 1}, 50), 0) << "a connection arrived";
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace drux
