// diagnostics_test - PrintMessage and its sink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/diagnostics.h"

namespace drux {
namespace {

TEST(PrintMessage, FormatsIntoTheSinkAndIgnoresHugeFormats) {
  std::vector<std::string> messages;
  SetMessageSink([&](std::string_view t) { messages.emplace_back(t); });
  PrintMessage("%s failed to load.\n", "x.txt");
  std::string huge(4096, 'a');
  PrintMessage("%s", huge.c_str());  // a long argument is fine (cut to the buffer)
  std::string hugeFormat(4096, 'b');
  PrintMessage(hugeFormat.c_str(), 0);
  SetMessageSink(nullptr);
  PrintMessage("dropped");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "x.txt failed to load.\n");
  EXPECT_EQ(messages[1].size(), 4095u);
}

}  // namespace
}  // namespace drux
