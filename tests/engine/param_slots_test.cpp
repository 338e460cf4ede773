// engine/param_slots.h against the class table it is made from. The table is the one source of
// parameter names and slots; UPDATE_PARAM_SLOTS=1 rewrites the header from it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/class_table.h"
#include "engine/param_slots.h"

namespace drux {
namespace {

// "Brightness / Contrast" -> "BrightnessContrast", "Seed " -> "Seed", "program_id" -> "ProgramId":
// letters and digits only, each word capitalised.
std::string Identifier(const std::string& name) {
  std::string out;
  bool upper = true;
  for (char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

std::string ClassNamespace(const KOperatorClass& cls, std::set<std::string>& taken) {
  std::string id = Identifier(cls.name);
  // An identifier cannot start with a digit: "3DText" -> "Text3D".
  size_t digits = 0;
  while (digits < id.size() && std::isdigit(static_cast<unsigned char>(id[digits]))) ++digits;
  if (digits > 0) {
    // The digits and the letter they qualify ("3D") go to the end.
    size_t end = digits;
    if (end < id.size() && std::isupper(static_cast<unsigned char>(id[end])) != 0) ++end;
    id = id.substr(end) + id.substr(0, end);
  }
  // A name registered twice ("renderCol") gets its position the second time.
  if (!taken.insert(id).second) id += std::to_string(cls.position);
  taken.insert(id);
  return id;
}

std::string GenerateHeader() {
  std::ostringstream out;
  out << R"(// param_slots - the slot of every operator parameter, by class and parameter name.
//
// Made from the class table (engine/class_table.cpp), which stays the one source of names and
// slots: the ParamSlots test compares this file with the table, and UPDATE_PARAM_SLOTS=1 makes
// it again. Execute routines read `ctx.Int(params::Blur::kIterations)`, never a bare slot. A
// vector names its first slot (x; y and z follow); the string parameter is always slot 1.
#pragma once

namespace drux::params {
)";
  std::set<std::string> taken;
  for (const KOperatorClass& cls : ClassTable()) {
    if (cls.position == 0) continue;
    out << "\n// " << cls.position << " \"" << cls.name << "\"\n";
    const std::string ns = ClassNamespace(cls, taken);
    out << "namespace " << ns << " {\n";
    std::set<std::string> names;
    for (const KParamDesc& p : cls.params) {
      std::string id = "k" + Identifier(p.name);
      if (!names.insert(id).second) id += "Slot" + std::to_string(p.slot);
      out << "inline constexpr int " << id << " = " << static_cast<int>(p.slot) << ";\n";
    }
    out << "}  // namespace " << ns << "\n";
  }
  out << "\n}  // namespace drux::params\n";
  return out.str();
}

TEST(ParamSlots, HeaderMatchesTheClassTable) {
  const std::string path = std::string(DRUX_SOURCE_DIR) + "/src/engine/param_slots.h";
  const std::string expected = GenerateHeader();
  const char* update = std::getenv("UPDATE_PARAM_SLOTS");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << expected;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream actual;
  actual << in.rdbuf();
  EXPECT_EQ(actual.str(), expected)
      << path << " is out of date; run the test again with UPDATE_PARAM_SLOTS=1";
}

// The constants compile to the table's slots (spot checks across kinds of parameter).
TEST(ParamSlots, NamesReachTheirSlots) {
  auto slot = [](const char* cls, const char* param) {
    for (const KParamDesc& p : ClassTable()[FindClass(cls)].params)
      if (p.name == param) return static_cast<int>(p.slot);
    return -1;
  };
  EXPECT_EQ(params::Blur::kIterations, slot("Blur", "Iterations"));
  EXPECT_EQ(params::BrightnessContrast::kGamma, slot("Brightness / Contrast", "Gamma"));
  EXPECT_EQ(params::Text3D::kText, 1);
}

}  // namespace
}  // namespace drux
