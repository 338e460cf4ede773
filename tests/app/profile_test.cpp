// profile_test - KProfile's bookkeeping without a context: operators by name and class, their
// order by cost, and an address that a reload hands to another operator.
#include <gtest/gtest.h>

#include <optional>

#include "app/profile.h"
#include "engine/class_table.h"
#include "engine/operator.h"

namespace drux {
namespace {

const KOperatorClass& Class(const char* name) {
  return ClassTable()[static_cast<size_t>(FindClass(name))];
}

TEST(Profile, OperatorsByNameAndClassCostliestFirst) {
  KProfile profile;
  KOperator box(Class("Box")), camera(Class("Camera")), blur(Class("PP Blur"));
  box.name = "cube";
  box.projectIndex = 0;
  camera.projectIndex = 1;  // no label: named by its class
  blur.name = "glow";
  blur.projectIndex = 2;
  for (int frame = 0; frame < 3; ++frame) {
    profile.Finished(box, 0.001);
    profile.Finished(camera, 0.004);
    profile.Finished(blur, 0.002);
  }
  const std::vector<KOperatorProfile> ops = profile.Operators();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].name, "Camera #1");
  EXPECT_EQ(ops[0].className, "Camera");
  EXPECT_EQ(ops[0].executions, 3);
  EXPECT_DOUBLE_EQ(ops[0].cpuSeconds, 0.012);
  EXPECT_EQ(ops[1].name, "glow #2");
  EXPECT_EQ(ops[1].className, "PP Blur");
  EXPECT_EQ(ops[2].name, "cube #0");
  const auto classes = profile.Classes();
  EXPECT_EQ(classes.at("Box").executions, 3);
  EXPECT_DOUBLE_EQ(classes.at("PP Blur").seconds, 0.006);
  EXPECT_FALSE(profile.HasGpuTimes()) << "not installed: nothing was timed on the card";
  EXPECT_EQ(profile.Frames().count, 0u);
}

// A reload makes new operators, possibly at the addresses of the old ones: one with the old
// name goes on in the old entry, another operator at a reused address gets its own.
TEST(Profile, AReloadedOperatorKeepsItsEntryAndAReusedAddressIsNotMistaken) {
  KProfile profile;
  std::optional<KOperator> slot;
  slot.emplace(Class("Box"));
  slot->name = "cube";
  slot->projectIndex = 0;
  profile.Finished(*slot, 0.001);
  slot.reset();
  slot.emplace(Class("Box"));  // the same storage: the same address
  slot->name = "cube";
  slot->projectIndex = 0;
  profile.Finished(*slot, 0.001);
  slot.reset();
  slot.emplace(Class("Camera"));
  slot->name = "eye";
  slot->projectIndex = 0;
  profile.Finished(*slot, 0.003);
  const std::vector<KOperatorProfile> ops = profile.Operators();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].name, "eye #0");
  EXPECT_EQ(ops[1].name, "cube #0");
  EXPECT_EQ(ops[1].executions, 2);
}

}  // namespace
}  // namespace drux
