// registered_operators - the bitmap operators are bound once, before any test of this program
// runs them through the operator harness.
#include <gtest/gtest.h>

#include "bitmap/register.h"

namespace drux {
namespace {

class BitmapOperators : public ::testing::Environment {
 public:
  void SetUp() override { RegisterBitmapOperators(); }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new BitmapOperators);

}  // namespace
}  // namespace drux
