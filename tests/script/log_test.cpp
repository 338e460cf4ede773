// log_test - the script subsystem's diagnostics reach the one diagnostic sink as whole lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/diagnostics.h"
#include "script/log.h"

namespace drux {
namespace {

TEST(ScriptLog, HandsOneWholeLineToTheDiagnosticSink) {
  std::vector<std::string> texts;
  SetMessageSink([&](std::string_view t) { texts.emplace_back(t); });
  ScriptLog("LUA: ", "100% %s done");  // foreign text is never a format
  ScriptLog("MESSAGE DROPPED (no end within one receive)", "");
  const std::string longText(5000, 'z');  // longer than any formatted diagnostic
  ScriptLog("LUA: ", longText);
  SetMessageSink(nullptr);
  ScriptLog("LUA: ", "nobody listens");
  EXPECT_EQ(texts, (std::vector<std::string>{"LUA: 100% %s done\n",
                                             "MESSAGE DROPPED (no end within one receive)\n",
                                             "LUA: " + longText + "\n"}));
}

}  // namespace
}  // namespace drux
