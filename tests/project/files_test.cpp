// Tests of the file helpers on a real directory tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/files.h"

namespace drux {
namespace {

namespace fs = std::filesystem;

// DirectoryOf keeps everything up to and including the last separator, with backslashes turned
// into forward slashes. ExtensionOf takes the text from the last dot, lowercased, even when that
// dot lies in a directory name.
TEST(Files, DirectoryAndExtensionOf) {
  const struct {
    const char* path;
    const char* directory;
    const char* extension;
  } cases[] = {
      {"C:\\demos\\Show.DRUX", "C:/demos/", ".drux"},
      {"a/b/c.tar.gz", "a/b/", ".gz"},
      {"plain", "", ""},
      {"dir.d/file", "dir.d/", ".d/file"},  // the last "." wherever it is
      {"/", "/", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryOf(c.path), c.directory);
    EXPECT_EQ(ExtensionOf(c.path), c.extension);
  }
}

// Each test gets its own directory, named by process id and test name, and emptied both before and
// after the test.
class FilesTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("drux_files_" + std::to_string(::getpid()) + "_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // Creates missing parent directories, writes the content in binary mode, and returns the full
  // path.
  std::string Touch(const std::string& relative, const std::string& content = "x") {
    const fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  // Forward slashes and a trailing slash match the form in which ListFiles reports its paths.
  std::string Root() const { return root_.generic_string() + "/"; }
  fs::path root_;
};

TEST_F(FilesTree, ReadWholeFileAndFileExists) {
  // The explicit length 4 keeps the embedded zero byte in the content.
  const std::string full = Touch("a.bin", std::string("ab\0c", 4));
  const std::string empty = Touch("empty.bin", "");
  const auto bytes = ReadWholeFile(full);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<uint8_t>{'a', 'b', 0, 'c'}));
  // An empty file reads as a failure just like a missing one, yet FileExists still reports it.
  EXPECT_FALSE(ReadWholeFile(empty));
  EXPECT_FALSE(ReadWholeFile(Root() + "missing"));
  EXPECT_FALSE(ReadWholeFile(""));
  EXPECT_FALSE(ReadWholeFile(Root()));  // a directory is not a file
  EXPECT_TRUE(FileExists(full));
  EXPECT_TRUE(FileExists(empty));
  EXPECT_FALSE(FileExists(Root() + "missing"));
  EXPECT_FALSE(FileExists(Root()));
}

// ListFiles appends to the list it is given and returns how many it added. "kept" stays first, and
// the file under .svn is left out.
TEST_F(FilesTree, ListFilesSortsDescendsMatchingDirectoriesAndIgnoresCase) {
  Touch("b.drux");
  Touch("A.DRUX");
  Touch("notes.txt");
  Touch("inner.drux/zzz.bin");  // a matching directory: everything below it is listed
  Touch("inner.drux/deeper/first.txt");
  Touch("inner.drux/.svn/entries");
  Touch("other/skip.drux");  // a directory that does not match is not searched
  std::vector<std::string> list = {"kept"};
  EXPECT_EQ(ListFiles(Root() + "*.drux", list), 5);
  const std::vector<std::string> expected = {"kept", Root() + "A.DRUX", Root() + "b.drux",
                                             Root() + "inner.drux/deeper/first.txt",
                                             Root() + "inner.drux/zzz.bin"};
  EXPECT_EQ(list, expected);
}

// loop.bin is a link to a directory and is not descended into, and the real/up cycle is never
// followed. The file link link.bin is listed like a plain file, giving 3.
TEST_F(FilesTree, ListFilesDoesNotFollowLinksIntoDirectories) {
  Touch("real/inside.bin");
  Touch("file.bin");
  fs::create_directory_symlink(root_ / "real", root_ / "loop.bin");
  fs::create_directory_symlink(root_, root_ / "real" / "up");  // a cycle if followed
  fs::create_symlink(root_ / "file.bin", root_ / "link.bin");
  std::vector<std::string> list;
  EXPECT_EQ(ListFiles(Root() + "*", list), 3);
  const std::vector<std::string> expected = {Root() + "file.bin", Root() + "link.bin",
                                             Root() + "real/inside.bin"};
  EXPECT_EQ(list, expected);
}

// A missing directory adds nothing and does not fail. "?" matches exactly one character.
TEST_F(FilesTree, ListFilesWithNoMatchAddsNothing) {
  std::vector<std::string> list;
  EXPECT_EQ(ListFiles(Root() + "*.drux", list), 0);
  EXPECT_EQ(ListFiles(Root() + "missing/*", list), 0);
  Touch("one.drux");
  EXPECT_EQ(ListFiles(Root() + "?ne.drux", list), 1);
}

// The path must match the generic form of the current path, with no backslash anywhere.
TEST(Files, CurrentDirectoryUsesForwardSlashes) {
  const std::string cwd = CurrentDirectory();
  EXPECT_EQ(cwd, fs::current_path().generic_string());
  EXPECT_EQ(cwd.find('\\'), std::string::npos);
}

}  // namespace
}  // namespace drux
