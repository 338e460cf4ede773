// registration_test - the execute routines after RegisterAllOperators: every class bound once, by
// name, except the classes whose routine is empty; each binding names the file that defines it;
// a second binding is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "engine/class_table.h"
#include "operators/register_all.h"

namespace drux {
namespace {

// Positions of the classes with an empty routine. SelectGLTex is a select class too, but its
// routine hands the selected texture on to consumers, so it has one.
const std::set<int> kUnbound = {1, 2, 65, 68, 71, 102, 103, 105};

class Registration : public ::testing::Test {
 protected:
  void SetUp() override { RegisterAllOperators(); }
};

TEST_F(Registration, EveryClassHasOneRoutineButThoseWithAnEmptyOne) {
  const auto& table = ClassTable();
  const std::set<std::string> emptyNames = {"Save",  "Load",      "Load PDB", "MeshAnim",
                                            "Morph", "renderCol", "SoundTime"};
  for (int position = 1; position <= kClassCount; ++position) {
    const std::string& name = table[position].name;
    const KExecuteBinding* binding = ExecuteBinding(position);
    if (kUnbound.contains(position)) {
      EXPECT_TRUE(emptyNames.contains(name)) << position << " " << name;
      EXPECT_EQ(binding, nullptr) << name;
      EXPECT_EQ(ExecuteRoutine(position), nullptr) << name;
      continue;
    }
    ASSERT_NE(binding, nullptr) << name;
    EXPECT_EQ(binding->className, name);
    EXPECT_EQ(ExecuteRoutine(position), binding->routine) << name;
  }
}

TEST_F(Registration, EveryBindingNamesTheFileThatDefinesItsRoutine) {
  int checked = 0;
  for (int position = 1; position <= kClassCount; ++position) {
    const KExecuteBinding* binding = ExecuteBinding(position);
    if (binding == nullptr) continue;
    const std::filesystem::path file =
        std::filesystem::path(DRUX_SOURCE_DIR) / std::string(binding->sourceFile);
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << binding->className << ": no file " << file;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string definition = "\nvoid " + std::string(binding->routineName) + "() {";
    EXPECT_NE(text.find(definition), std::string::npos)
        << binding->className << ": " << binding->sourceFile << " does not define "
        << binding->routineName;
    ++checked;
  }
  EXPECT_EQ(checked, kClassCount - static_cast<int>(kUnbound.size()));
}

void Probe() {}

TEST_F(Registration, ASecondBindingIsRefusedAndTheFirstStays) {
  const int blur = FindClass("Blur");
  const KExecuteRoutine bound = ExecuteRoutine(blur);
  const struct {
    KExecuteBinding binding;
    const char* reason;
  } cases[] = {
      {DRUX_BINDING("Blur", Probe, "tests/operators/registration_test.cpp"),
       "class \"Blur\" is bound twice: to ExecBlur (src/bitmap/filters_blur.cpp) and to Probe "
       "(tests/operators/registration_test.cpp)"},
      {DRUX_BINDING("Blurr", Probe, "tests/operators/registration_test.cpp"),
       "no class is named \"Blurr\" (bound to Probe)"},
      {KExecuteBinding{"Morph", nullptr, "Probe", "x.cpp"},
       "class \"Morph\" is bound to no routine"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(BindExecute(c.binding, &error)) << c.reason;
    EXPECT_EQ(error, c.reason);
  }
  EXPECT_EQ(ExecuteRoutine(blur), bound);
  EXPECT_EQ(ExecuteBinding(blur)->routineName, "ExecBlur");
  EXPECT_EQ(ExecuteBinding(FindClass("Morph")), nullptr);
}

// "renderCol" names positions 102 and 105; neither has a routine, so one row binds both, and the
// same row again is a second binding of each. Exits 3 when both hold.
[[noreturn]] void BindRenderColTwice() {
  const KExecuteBinding row =
      DRUX_BINDING("renderCol", Probe, "tests/operators/registration_test.cpp");
  const bool first = BindExecute(row);
  const bool both = ExecuteRoutine(102) == &Probe && ExecuteRoutine(105) == &Probe;
  std::exit(first && both && !BindExecute(row) ? 3 : 4);
}

TEST_F(Registration, BothRowsOfASharedNameBindTogetherAndOnlyOnce) {
  // In a child process: the binding would otherwise stay for the other tests.
  EXPECT_EXIT(BindRenderColTwice(), ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(ExecuteRoutine(102), nullptr);
}

TEST_F(Registration, ARegisterFileBindingAClassTwiceEndsTheProcessWithOneLine) {
  const KExecuteBinding rows[] = {
      DRUX_BINDING("Morph", Probe, "tests/operators/registration_test.cpp"),
      DRUX_BINDING("Morph", Probe, "tests/operators/registration_test.cpp"),
  };
  EXPECT_DEATH(BindExecutes(rows),
               "^drux: class \"Morph\" is bound twice: to Probe "
               "\\(tests/operators/registration_test.cpp\\) and to Probe");
  EXPECT_EQ(ExecuteBinding(FindClass("Morph")), nullptr);
}

TEST_F(Registration, AProbeStandsInWithoutChangingTheBinding) {
  const int camera = FindClass("Camera");
  const KExecuteRoutine bound = ExecuteRoutine(camera);
  EXPECT_EQ(ReplaceExecuteRoutine(camera, &Probe), bound);
  EXPECT_EQ(ExecuteRoutine(camera), &Probe);
  EXPECT_EQ(ExecuteBinding(camera)->routine, bound);
  EXPECT_EQ(ExecuteBinding(camera)->routineName, "ExecCamera");
  EXPECT_EQ(ReplaceExecuteRoutine(camera, bound), &Probe);
  EXPECT_EQ(ExecuteRoutine(camera), bound);
}

}  // namespace
}  // namespace drux
