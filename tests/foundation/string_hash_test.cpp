// string_hash_test - StringHash64 against independently computed answers.
#include <gtest/gtest.h>

#include <string>

#include "foundation/string_hash.h"

namespace drux {
namespace {

TEST(StringHash64, KnownAnswers) {
  // From string_hash.py beside this file.
  EXPECT_EQ(StringHash64(nullptr), 0u);
  EXPECT_EQ(StringHash64(""), 0u);
  EXPECT_EQ(StringHash64("Arial"), 63529059u);
  EXPECT_EQ(StringHash64("Times New Roman"), 11838367492613982915u);
  EXPECT_EQ(StringHash64("\xe4\xf6\xfc"), 18446744073709524394u);  // signed bytes
  EXPECT_EQ(StringHash64(std::string(40, 'a').c_str()), 7933986584639570560u);
}

}  // namespace
}  // namespace drux
