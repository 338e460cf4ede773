// testing_doc_test - docs/testing.md as a user follows it: its events file is saved, its shell
// blocks run one after the other in one folder (with the showcase and its music, druxplay and
// druxtool on the PATH), each must succeed, and the outputs it shows are what they print.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/markdown.h"
#include "common/run_tool.h"
#include "common/scratch.h"

namespace drux::test {
namespace {

class TestingDoc : public KScratchTest {
 protected:
  void SetUp() override {
    KScratchTest::SetUp();
    const fs::path examples = fs::path(DRUX_BINARY_DIR) / "examples";
    for (const char* file : {"showcase.drux", "showcase.wav"})
      fs::copy_file(examples / file, dir / file);
  }

  // Runs a shell block in the scratch folder as a script of its own.
  ToolResult RunBlock(const std::string& text, int number) {
    const fs::path script = dir / ("block" + std::to_string(number) + ".sh");
    WriteText(script, text);
    const std::string path = fs::path(DRUXPLAY_PATH).parent_path().string() + ":" +
                             fs::path(DRUXTOOL_PATH).parent_path().string();
    return RunTool("cd '" + dir.string() + "' && PATH='" + path + "':\"$PATH\" sh -e",
                   "'" + script.string() + "'");
  }
};

TEST_F(TestingDoc, EveryExampleRunsAsWritten) {
  const std::vector<KBlock> blocks =
      FencedBlocks(ReadText(fs::path(DRUX_SOURCE_DIR) / "docs" / "testing.md"));
  std::vector<const KBlock*> shell, text;
  for (const KBlock& b : blocks) (b.kind == "sh" ? shell : text).push_back(&b);
  ASSERT_EQ(shell.size(), 5u);
  ASSERT_EQ(text.size(), 3u);

  // The events file, saved under the name its first line gives.
  const std::string& events = text[1]->text;
  ASSERT_TRUE(events.starts_with("# menu.events: ")) << events;
  WriteText(dir / "menu.events", events);

  // The error line it shows comes from a file whose third line has the verb "swipe".
  fs::create_directories(dir / "bad");
  fs::copy_file(dir / "showcase.drux", dir / "bad" / "showcase.drux");
  WriteText(dir / "bad" / "menu.events", "# two good lines, then\n30 tap 80 117\n60 swipe 1 1\n");
  const ToolResult bad = RunTool("cd '" + (dir / "bad").string() + "' && '" DRUXPLAY_PATH "'",
                                 "-d showcase.drux --offscreen -w 320 -h 180 --events menu.events");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.output, text[0]->text);

  std::vector<ToolResult> ran;
  for (size_t i = 0; i < shell.size(); ++i) {
    ran.push_back(RunBlock(shell[i]->text, static_cast<int>(i)));
    ASSERT_EQ(ran.back().status, 0) << shell[i]->text << "\n" << ran.back().output;
    if (i == 2) {  // the report of the changed tap, before the CI script replaces it
      EXPECT_TRUE(fs::exists(dir / "report" / "index.html"));
      EXPECT_TRUE(fs::exists(dir / "report" / "diff" / "f00030.png"));
      EXPECT_FALSE(fs::exists(dir / "report" / "diff" / "f00029.png"));
    }
  }
  // Recording and comparing: every one of the 60 frames matches.
  EXPECT_NE(ran[1].output.find("\n60 of 60 frames match (tolerance 0)\n"), std::string::npos)
      << ran[1].output;

  // The changed tap: frames before 30 match, frame 30 is the first listed, and the end of the
  // output is the one shown (its figures depend on the machine).
  std::vector<std::string> got;
  for (const std::string& line : Lines(ran[2].output))
    if (!line.starts_with("druxplay: ")) got.push_back(line);
  const std::vector<std::string> shown = Lines(text[2]->text);
  ASSERT_GE(got.size(), 4u) << ran[2].output;
  EXPECT_TRUE(got[0].starts_with("f00030.png: ") &&
              got[0].find(" pixels differ (") != std::string::npos)
      << got[0];
  EXPECT_TRUE(shown[0].starts_with("f00030.png: ")) << shown[0];
  EXPECT_EQ(shown[1], "...");
  EXPECT_EQ(std::vector<std::string>(got.end() - 3, got.end()),
            std::vector<std::string>(shown.end() - 3, shown.end()));

  EXPECT_NE(ran[3].output.find("60 of 60 frames match (tolerance 8)"), std::string::npos)
      << ran[3].output;
  EXPECT_NE(ran[4].output.find("60 of 60 frames match (tolerance 8)"), std::string::npos)
      << ran[4].output;
}

}  // namespace
}  // namespace drux::test
