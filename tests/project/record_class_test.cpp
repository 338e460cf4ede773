// The class a record names, by the hashed index: the same answer as FindClass's search for
// every class name, for near misses of them, and for fields with bytes after the zero.
#include <gtest/gtest.h>

#include <string>

#include "engine/project_reader.h"

namespace drux {
namespace {

int ClassOf(std::string_view field) {
  ProjectRecord r;
  r.SetClassName(field);
  return RecordClass(r).position;
}

TEST(RecordClass, AnswersAsTheSearchDoesForEveryNameAndItsNearMisses) {
  const auto& table = ClassTable();
  int known = 0;
  for (int i = 1; i <= kClassCount; ++i) {
    const std::string name = table[i].name;
    SCOPED_TRACE(name);
    EXPECT_EQ(ClassOf(name), FindClass(name));
    EXPECT_EQ(table[ClassOf(name)].name, name);
    known += FindClass(name) != FindClass("no such class") ? 1 : 0;
    for (const std::string& miss :
         {name + "x", name.substr(0, name.size() - 1), "x" + name, name + " ",
          std::string(1, static_cast<char>(name[0] ^ 32)) + name.substr(1)}) {
      if (miss.size() > 32) continue;
      EXPECT_EQ(ClassOf(miss), FindClass(miss)) << miss;
    }
  }
  EXPECT_GT(known, 50);
  EXPECT_EQ(table[ClassOf("no such class")].name, "Save");
  EXPECT_EQ(ClassOf(""), FindClass(""));
}

TEST(RecordClass, BytesAfterTheZeroAndFullFieldsDoNotCount) {
  ProjectRecord r;
  r.SetClassName("Blur");
  r.className[5] = 'Q';  // after the terminating zero
  r.className[31] = 'Z';
  EXPECT_EQ(RecordClass(r).name, "Blur");
  r.className.fill('B');  // 32 bytes, no zero: a name nobody has
  EXPECT_EQ(RecordClass(r).position, FindClass(std::string(32, 'B')));
}

}  // namespace
}  // namespace drux
