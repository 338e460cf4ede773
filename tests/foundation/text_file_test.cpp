// text_file_test - LoadTextFile on real files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/diagnostics.h"
#include "foundation/text_file.h"

namespace drux {
namespace {

TEST(LoadTextFile, ReadsWholeFilesAndReportsMissingAndEmptyOnes) {
  namespace fs = std::filesystem;
  // The directory name carries the process id so that parallel runs do not share files; it is
  // removed at the end.
  const fs::path dir = fs::temp_directory_path() / ("drux-text-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string full = (dir / "a.txt").string(), empty = (dir / "e.txt").string();
  // Streaming a string literal stops at its embedded NUL, so the file holds only the four bytes of
  // "line".
  std::ofstream(full, std::ios::binary) << "line\0two";
  std::ofstream(empty, std::ios::binary).close();
  std::vector<std::string> messages;
  SetMessageSink([&](std::string_view t) { messages.emplace_back(t); });

  std::unique_ptr<char[]> buffer;
  int64_t size = 0;
  // EXPECT_STREQ reads until a NUL, so it passes only if the loaded buffer ends with a terminator
  // after the four bytes.
  LoadTextFile(full.c_str(), buffer, size);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 4);
  EXPECT_STREQ(buffer.get(), "line");
  // An empty file leaves a null buffer and size 0 and is reported as empty.
  LoadTextFile(empty.c_str(), buffer, size);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0);
  const std::string missing = (dir / "missing.txt").string();
  // A missing path gives size -1; loading it again gives -1 once more but adds no message, as the
  // final list of exactly two messages shows.
  LoadTextFile(missing.c_str(), buffer, size);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, -1);
  LoadTextFile(missing.c_str(), buffer, size);  // looked for again: not reported again
  EXPECT_EQ(size, -1);
  SetMessageSink(nullptr);
  EXPECT_EQ(messages,
            (std::vector<std::string>{empty + " is empty.\n", missing + " failed to load.\n"}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace drux
