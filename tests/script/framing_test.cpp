// Framing helpers shared by the player and druxmsg: the server-side splitter, the bound on an
// unfinished tail, field extraction, addresses and log escaping.
#include <gtest/gtest.h>

#include "script/framing.h"

namespace drux {
namespace {

using namespace std::string_literals;
using Messages = std::vector<std::string>;

// A server frame gets one trailing star, added only when the text does not already end with one; a
// player frame is the text plus a star and a zero byte.
TEST(Framing, FramesForBothDirections) {
  EXPECT_EQ(FrameForServer("A"), "A*");
  EXPECT_EQ(FrameForServer("A*"), "A*");
  EXPECT_EQ(FrameForPlayer("A"), "A*\0"s);
}

TEST(Framing, ServerSideSplitter) {
  struct Case {
    const char* name;
    std::vector<std::string> feeds;
    Messages messages;
  };
  // A star ends a message, and a zero byte right after it is swallowed, even when it only arrives
  // with the next feed.
  const Case cases[] = {
      {"player framing", {"A*B*"}, {"A", "B"}},
      {"server framing from another service", {"A*\0B*\0"s}, {"A", "B"}},
      {"zero arriving with the next receive", {"A*", "\0B*"s}, {"A", "B"}},
      {"split message", {"DEST[1", "]SRC[2]*"}, {"DEST[1]SRC[2]"}},
      {"unfinished tail stays pending", {"A*B"}, {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KServerStreamSplitter s;
    Messages got;
    for (const std::string& f : c.feeds) s.Feed(f, got);
    EXPECT_EQ(got, c.messages);
  }
}

TEST(Framing, TailLongerThanOneReceiveIsDropped) {
  KPlayerStreamSplitter player;
  KServerStreamSplitter server;
  Messages got;
  std::string big(kReceiveSize, 'x');
  player.Feed(big, got);
  EXPECT_EQ(player.PendingBytes(), kReceiveSize);  // still within the bound
  // One byte past kReceiveSize without an end drops the whole pending tail, so DroppedBytes is
  // kReceiveSize + 1, and later messages still come through.
  player.Feed("y", got);
  EXPECT_EQ(player.PendingBytes(), 0u);
  EXPECT_EQ(player.DroppedBytes(), kReceiveSize + 1);
  player.Feed("OK*\0"s, got);
  server.Feed(big + "z", got);
  EXPECT_EQ(server.DroppedBytes(), kReceiveSize + 1);
  server.Feed("FINE*", got);
  EXPECT_EQ(got, (Messages{"OK", "FINE"}));
}

TEST(Framing, ExtractFieldAddressesAndEscaping) {
  const std::string m = "DEST[0201]SRC[0903]MSG[REQ_TOUCH_ACTION]PARAM[MODE[TAP]F0[1]]";
  EXPECT_EQ(ExtractField(m, "DEST"), "0201");
  // A field runs from "NAME[" to the first closing bracket, so a nested group is cut short, and a
  // field without a closing bracket is absent.
  EXPECT_EQ(ExtractField(m, "PARAM"), "MODE[TAP");
  EXPECT_EQ(ExtractField(m, "MODE"), "TAP");
  EXPECT_EQ(ExtractField(m, "NONE"), std::nullopt);
  EXPECT_EQ(ExtractField("DEST[12", "DEST"), std::nullopt);
  // Addresses are compared with leading zeros ignored.
  EXPECT_TRUE(SameAddress("0201", "201"));
  EXPECT_TRUE(SameAddress("0", "000"));
  EXPECT_FALSE(SameAddress("0201", "2010"));
  // Backslashes are doubled, and control or high bytes become uppercase \xHH escapes.
  EXPECT_EQ(EscapeForLog("a\\b\n\x01\xff"s), "a\\\\b\\x0A\\x01\\xFF");
}

}  // namespace
}  // namespace drux
