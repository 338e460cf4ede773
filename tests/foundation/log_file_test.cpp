// log_file_test - the timestamped, rotated log file of unattended runs, and the report copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "foundation/diagnostics.h"
#include "foundation/log_file.h"

namespace drux {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::system_clock;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LogFileTest : public test::KScratchTest {
 protected:
};

// TZ is set for the process, and put back, around one check.
class KTimeZone {
 public:
  explicit KTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~KTimeZone() {
    if (old_.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", old_.c_str(), 1);
    }
    ::tzset();
  }

 private:
  std::string old_;
};

TEST(IsoTimestamp, LocalTimeToTheMillisecondWithTheOffset) {
  // Expected values from Python's datetime.isoformat(timespec='milliseconds').
  const struct {
    const char* zone;
    long long ms;
    const char* expected;
  } cases[] = {
      {"UTC0", 1700000000123LL, "2023-11-14T22:13:20.123+00:00"},
      {"XYZ-5:30", 1700000000123LL, "2023-11-15T03:43:20.123+05:30"},
      {"ABC+3", 1700000000123LL, "2023-11-14T19:13:20.123-03:00"},
      {"UTC0", -1, "1969-12-31T23:59:59.999+00:00"},
  };
  for (const auto& c : cases) {
    KTimeZone zone(c.zone);
    EXPECT_EQ(IsoTimestamp(system_clock::time_point(milliseconds(c.ms))), c.expected) << c.zone;
  }
}

TEST_F(LogFileTest, AppendsEveryLineStampedAndFlushedAtOnce) {
  const fs::path path = dir / "player.log";
  std::ofstream(path) << "from an earlier run\n";
  KLogFile log;
  std::string error;
  ASSERT_TRUE(log.Open(path.string(), kLogFileCap, &error)) << error;
  KTimeZone zone("UTC0");
  const auto at = system_clock::time_point(milliseconds(1700000000123LL));
  log.WriteAt("one line\n", at);
  log.WriteAt("two\nlines", at);
  log.WriteAt("", at);
  // Read while the log is still open: nothing waits in a buffer.
  EXPECT_EQ(ReadAll(path),
            "from an earlier run\n"
            "2023-11-14T22:13:20.123+00:00 one line\n"
            "2023-11-14T22:13:20.123+00:00 two\n"
            "2023-11-14T22:13:20.123+00:00 lines\n"
            "2023-11-14T22:13:20.123+00:00 \n");
  log.Write("now");
  const std::string text = ReadAll(path);
  const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_TRUE(std::regex_match(
      last, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d now\n)")))
      << last;
}

TEST_F(LogFileTest, RotatesToPathDotOneAtTheCap) {
  const fs::path path = dir / "player.log";
  std::ofstream(path.string() + ".1") << "the oldest log, replaced\n";
  constexpr int64_t kCap = 1000;
  KLogFile log;
  ASSERT_TRUE(log.Open(path.string(), kCap, nullptr));
  const auto at = system_clock::time_point(milliseconds(0));
  const std::string line(69, 'x');  // with a digit, the stamp, its blank and newline: 101 bytes
  int written = 0;
  for (; written < 25; ++written) log.WriteAt(line + std::to_string(written % 10), at);
  // 25 lines of 101 bytes: 9 fill the first file (909 bytes; a tenth would pass 1000), 9 the
  // second, and the last 7 begin the third; the first file is gone, the second is PATH.1.
  EXPECT_EQ(fs::file_size(path), 7u * 101);
  EXPECT_EQ(fs::file_size(path.string() + ".1"), 9u * 101);
  EXPECT_EQ(ReadAll(path.string() + ".1").find("oldest"), std::string::npos);
  EXPECT_NE(ReadAll(path).find(line + "8\n"), std::string::npos);
  EXPECT_NE(ReadAll(path.string() + ".1").find(line + "9\n"), std::string::npos);
  // A text longer than the cap is written whole, into a file of its own.
  log.WriteAt(std::string(2000, 'y'), at);
  EXPECT_EQ(fs::file_size(path), 2000u + 31);
  EXPECT_EQ(fs::file_size(path.string() + ".1"), 7u * 101);
  // A log reopened later goes on from the size it has.
  KLogFile again;
  ASSERT_TRUE(again.Open(path.string(), kCap, nullptr));
  EXPECT_EQ(again.size(), 2031);
}

TEST_F(LogFileTest, OpenSaysWhyItCannot) {
  const struct {
    fs::path path;
    const char* reason;
  } cases[] = {
      {dir / "missing" / "player.log", "No such file or directory"},
      {dir, "Is a directory"},
  };
  for (const auto& c : cases) {
    KLogFile log;
    std::string error;
    EXPECT_FALSE(log.Open(c.path.string(), kLogFileCap, &error)) << c.path;
    EXPECT_EQ(error, c.reason) << c.path;
  }
}

TEST(Report, GoesToTheCopyWhateverTheSink) {
  std::vector<std::string> copied, sunk;
  SetMessageSink([&](std::string_view t) { sunk.emplace_back(t); });
  SetReportCopy([&](std::string_view t) { copied.emplace_back(t); });
  Report("druxplay: cannot open project '%s': %s\n", "x.drux", "gone");
  PrintMessage("a diagnostic\n");
  SetReportCopy(nullptr);
  SetMessageSink(nullptr);
  Report("after the copy is removed\n");
  EXPECT_EQ(copied, std::vector<std::string>{"druxplay: cannot open project 'x.drux': gone\n"});
  EXPECT_EQ(sunk, std::vector<std::string>{"a diagnostic\n"});
}

}  // namespace
}  // namespace drux
