// log_file_test - druxplay --log-file: every diagnostic and report in the file with its time,
// with or without the terminal log; a log file that cannot be had stops the player before it
// plays anything.
#include "kiosk.h"

namespace drux::test {
namespace {

// Each test gets its own scratch folder with a packed project p.drux in it, and SetUp fails the
// test unless PackProject returns an empty message.
class LogFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PackProject(CameraProject("0xFF102030"), dir / "p.drux"), ""); }
  KScratch dir{"log-file"};
};

TEST_F(LogFile, HoldsEveryLineWithItsTimeAndGoesOnAcrossRuns) {
  const std::vector<std::string> run = {"-d", "p.drux",     "--offscreen", "--frames",
                                        "2",  "--log-file", "logs.txt"};
  // The first run has no --log, so the terminal should carry the frame report but not the sandbox
  // diagnostic; the second run adds --log and the terminal then shows that diagnostic as well.
  KPlayResult quiet = Play(dir.dir(), run);
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  // Without --log the terminal gets the reports only.
  EXPECT_EQ(quiet.err.find("scripts: sandboxed"), std::string::npos) << quiet.err;
  EXPECT_NE(quiet.err.find("druxplay: 2 frames in "), std::string::npos) << quiet.err;

  // Both runs name the same logs.txt, so the file is read only after the second run and has to
  // hold the lines of both.
  std::vector<std::string> withLog = run;
  withLog.push_back("--log");
  KPlayResult loud = Play(dir.dir(), withLog);
  ASSERT_EQ(loud.status, 0) << loud.err;
  EXPECT_NE(loud.err.find("scripts: sandboxed"), std::string::npos) << loud.err;

  const std::vector<std::string> lines = Lines(ReadText(dir / "logs.txt"));
  ASSERT_FALSE(lines.empty());
  int starts = 0, sandbox = 0, summaries = 0, ends = 0;
  for (const std::string& line : lines) {
    ASSERT_TRUE(Stamped(line)) << line;
    // Every line must pass Stamped first, and the text checked is what follows its first 30
    // characters, which the test takes as the stamp.
    const std::string text = line.substr(30);
    starts += text.starts_with("druxplay: started (process ") ? 1 : 0;
    sandbox += text.starts_with("scripts: sandboxed") ? 1 : 0;
    summaries += text.starts_with("druxplay: 2 frames in ") ? 1 : 0;
    // The end line is compared whole, while the other three kinds are matched by prefix only.
    ends += text == "druxplay: ended with exit status 0" ? 1 : 0;
  }
  // Both runs, appended one after the other.
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(sandbox, 2);
  EXPECT_EQ(summaries, 2);
  EXPECT_EQ(ends, 2);
  // A count of two for each kind means the second run appended to the file rather than replacing
  // it. The first line is the first run's start line and carries the arguments, and the last line
  // is the second run's end.
  EXPECT_NE(lines.front().find(" -d p.drux --offscreen"), std::string::npos) << lines.front();
  EXPECT_EQ(lines.back().substr(30), "druxplay: ended with exit status 0");
}

// Two paths fail for different reasons: one in a folder that does not exist, and the scratch
// folder itself. In both cases stderr has to be exactly one line, the status has to be 1, and no
// s0.png may appear.
TEST_F(LogFile, ThatCannotBeOpenedStopsThePlayerInOneLine) {
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {"missing/logs.txt", "No such file or directory"},
      {".", "Is a directory"},
  };
  for (const auto& c : cases) {
    KPlayResult r = Play(dir.dir(), {"-d", "p.drux", "--offscreen", "--frames", "1", "--screenshot",
                                     "s%d.png", "--log-file", c.path});
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_EQ(r.err, "druxplay: --log-file cannot open '" + c.path + "': " + c.reason + "\n");
    EXPECT_FALSE(fs::exists(dir / "s0.png")) << "a frame was played";
  }
}

TEST_F(LogFile, TakesTheReportsOfAFailedStart) {
  // Even when the project is missing, the log file is opened and receives both the failure and the
  // end line with status 1. Each line is searched with a leading space because a stamp comes
  // before it.
  KPlayResult r = Play(dir.dir(), {"-d", "gone.drux", "--offscreen", "--log-file", "logs.txt"});
  EXPECT_EQ(r.status, 1);
  const std::string log = ReadText(dir / "logs.txt");
  EXPECT_NE(log.find(" druxplay: cannot open project 'gone.drux': No such file or directory\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" druxplay: ended with exit status 1\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace drux::test
