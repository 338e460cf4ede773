// The class table: layout facts the project file format depends on.
#include <gtest/gtest.h>

#include <bit>

#include "engine/class_table.h"
#include "engine/output.h"
#include "engine/time_channel.h"

namespace drux {
namespace {

// Looks the class up by name through FindClass and indexes the shared table; because FindClass
// returns 1 for an unknown name, a misspelt name here quietly yields the "Save" class instead of
// failing.
const KOperatorClass& Cls(const char* name) {
  return ClassTable()[FindClass(name)];
}

// Registration fills a fresh vector and, as a side effect, resets the time channels, so channel 5
// is set beforehand to show that reset. It also returns the registered count and leaves entry 0
// unnamed.
TEST(ClassTable, RegistersAllClassesAndResetsChannels) {
  TimeChannel(5).current = 3;
  std::vector<KOperatorClass> table;
  EXPECT_EQ(RegisterOperatorClasses(table), 105);
  EXPECT_EQ(table.size(), 256u);
  EXPECT_EQ(TimeChannel(5).current, 0.0f);
  EXPECT_TRUE(table[0].name.empty());
  EXPECT_EQ(table[1].name, "Save");
  EXPECT_EQ(table[105].name, "renderCol");
  // Every registered entry's position equals its index, so a class's position can be used directly
  // as an index into the table.
  for (int i = 1; i <= 105; ++i) EXPECT_EQ(table[i].position, i);
}

TEST(ClassTable, FindClass) {
  // Lookup stops at the first matching name, so the entry at 105 with the same name is never found
  // by name.
  EXPECT_EQ(FindClass("renderCol"), 102);  // registered twice; the first wins
  // An unknown name gives 1, the position of "Save", not an error value.
  EXPECT_EQ(FindClass("No Such Class"), 1);
  EXPECT_EQ(FindClass("Light inf."), 94);
  // The view is 12 bytes long with a NUL after "Blur", and it still finds Blur, so the name is
  // compared only up to the first NUL byte.
  EXPECT_EQ(FindClass(std::string_view("Blur\0garbage", 12)), 4);
  EXPECT_EQ(FindClass("blur"), 1);  // byte for byte
}

struct SlotCase {
  const char* cls;
  int slots;
  int params;
};

// A class can have more slots than parameters because a vector takes several slots. Cellular has 7
// parameters in 9 slots, with its vector Basis at slot 6 filling slots 6 to 8.
TEST(ClassTable, SlotCounts) {
  const SlotCase cases[] = {
      {"List", 64, 50}, {"Brightness / Contrast", 3, 3}, {"Cellular", 9, 7},
      {"Save", 2, 2},   {"ShaderMaterial", 43, 41},      {"Camera2", 8, 8},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.cls);
    EXPECT_EQ(Cls(c.cls).slotCount, c.slots);
    EXPECT_EQ(static_cast<int>(Cls(c.cls).params.size()), c.params);
  }
}

TEST(ClassTable, ParameterRows) {
  const KOperatorClass& cellular = Cls("Cellular");
  // Defaults are stored per slot: the Basis vector's first slot holds 1.0f and the next slot holds
  // 0.
  const KParamDesc& basis = cellular.params[6];
  EXPECT_EQ(basis.name, "Basis");
  EXPECT_EQ(basis.type, kParamVector);
  EXPECT_EQ(basis.slot, 6);
  EXPECT_EQ(cellular.defaults[6], std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(cellular.defaults[7], 0u);

  // Trailing spaces in parameter names are kept exactly as registered, so any lookup by name must
  // include them.
  EXPECT_EQ(Cls("Vertex Noize").params[1].name, "Seed ");
  EXPECT_EQ(Cls("Camera2").params[2].name, "TimeIndex ");

  const KParamDesc& gamma = Cls("Brightness / Contrast").params[2];
  EXPECT_EQ(gamma.type, kParamFloat);
  // Float defaults and bounds are kept as the raw bit patterns of the float in a uint32_t.
  EXPECT_EQ(gamma.def, std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(gamma.max, std::bit_cast<uint32_t>(20.0f));

  const KParamDesc& color = Cls("Colorize").params[1];
  EXPECT_EQ(color.def, 0xFF7F0000u);
  EXPECT_EQ(color.max, 0xFFFFFFFFu);

  const KParamDesc& file = Cls("Load PNG").params[1];
  EXPECT_EQ(file.type, kParamString);
  EXPECT_EQ(file.slot, 1);
  // For a string parameter, max holds the kind of string (here kStringFile) rather than a numeric
  // bound.
  EXPECT_EQ(file.max, kStringFile);

  const KParamDesc& id = Cls("ShaderQuad").params[0];
  EXPECT_EQ(id.type, kParamHiddenInt);
  // A hidden int default of -1 is stored as its two's-complement bits, so it is cast back to
  // int32_t before comparing.
  EXPECT_EQ(static_cast<int32_t>(id.def), -1);
  EXPECT_EQ(Cls("ShaderQuad").params[1].max, kStringCode);

  EXPECT_EQ(Cls("NullJPG").params[1].type, kParamPlaceholder);
  EXPECT_EQ(static_cast<int32_t>(Cls("Mesh Options").params[0].def), -1);
  EXPECT_EQ(Cls("Lines").params[6].def, std::bit_cast<uint32_t>(-335.0f));
}

// This checks two invariants for every class 1..kClassCount: any string parameter is params[1] in
// slot 1, and slotCount never exceeds 64.
TEST(ClassTable, EveryStringIsTheSecondParameter) {
  for (int i = 1; i <= kClassCount; ++i) {
    const KOperatorClass& c = ClassTable()[i];
    for (size_t p = 0; p < c.params.size(); ++p) {
      if (c.params[p].type == kParamString) {
        EXPECT_EQ(p, 1u) << c.name;
        EXPECT_EQ(c.params[p].slot, 1) << c.name;
      }
    }
    EXPECT_LE(c.slotCount, 64) << c.name;
  }
}

TEST(ClassTable, KindsAndTypes) {
  EXPECT_EQ(Cls("Save").classType, kClassSave);
  EXPECT_EQ(Cls("Load").classType, kClassLoad);
  EXPECT_EQ(Cls("Load").outputKind, kOutputLoad);
  EXPECT_EQ(Cls("SelectGLTex").classType, kClassSelect);
  EXPECT_EQ(Cls("GL CubeMap").outputLifetime, kLifetimeKeep);
  EXPECT_EQ(Cls("Camera").outputKind, kOutputRender);
  EXPECT_EQ(Cls("Scene").outputKind, kOutputScene);
  EXPECT_EQ(Cls("Spotlight").outputKind, kOutputLight);
}

TEST(ClassTable, DefaultSlots) {
  // DefaultSlots expands the class's parameter defaults into one value per slot, with int, float
  // and vector components each written into their own slot.
  auto slots = DefaultSlots(Cls("Plasma"));
  EXPECT_EQ(slots[0], 5u);
  EXPECT_EQ(slots[1], std::bit_cast<uint32_t>(0.5f));
  EXPECT_EQ(slots[2], std::bit_cast<uint32_t>(5.0f));
  EXPECT_EQ(slots[3], 0u);
  EXPECT_EQ(slots[10], std::bit_cast<uint32_t>(2.0f));  // AmplitudeY (2, 1, 0)
}

}  // namespace
}  // namespace drux
