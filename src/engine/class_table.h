// class_table - KOperatorClass, KParamDesc and the table of the 105 operator classes.
//
// The parameter layout is part of the project file format: values are stored slot by slot in
// exactly the registration order, so names (blanks included) and slots must never change.
// Execute routines live with their subsystems: each subsystem's register.cpp binds every class
// of its own once (BindExecutes), naming the routine and the file that defines it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drux {

enum KParamType : int8_t {
  kParamColor = 0,
  kParamInt = 1,
  kParamFloat = 2,
  kParamString = 3,
  kParamVector = 4,
  kParamPlaceholder = 5,
  kParamHiddenInt = 101,
};

enum KStringKind : uint32_t { kStringText = 0, kStringFile = 1, kStringCode = 2 };

enum KClassType : int32_t { kClassNormal = 0, kClassSelect = 1, kClassSave = 2, kClassLoad = 3 };

enum KTrackKind : int8_t {
  kTrackNone = 0,
  kTrackInt = 1,
  kTrackFloat = 11,
  kTrackColor = 21,
  kTrackVector = 31
};

// One keyframe: frame number and up to four 32-bit values (a vector uses three).
struct KKey {
  int32_t frame = 0;
  uint32_t value[4] = {0, 0, 0, 0};
};

struct KParamDesc {
  int8_t type = kParamInt;
  int8_t slot = 0;
  std::string name;        // at most 34 bytes
  uint32_t def = 0;        // integer, float bits or colour; unset (0) for vectors, placeholders
  uint32_t max = 0;        // upper bound; for strings the string kind
  int8_t trackKind = 0;    // always 0 in a class
  std::vector<KKey> keys;  // ascending frames; empty in a class

  int SlotCount() const { return type == kParamVector ? 3 : 1; }
};

using KExecuteRoutine = void (*)();

struct KOperatorClass {
  int position = 0;  // 1..105
  std::string name;  // at most 31 bytes
  int32_t outputKind = 0;
  int32_t outputLifetime = 2;
  int32_t classType = kClassNormal;
  int slotCount = 0;
  std::array<uint32_t, 64>
      defaults{};  // vector defaults; other types keep theirs in the descriptor
  std::vector<KParamDesc> params;
};

// A string parameter is always a class's second parameter, in slot 1; its text lives in a block
// beside the slots, never in the slot.
inline constexpr int kStringParam = 1;
inline constexpr int kStringSlot = 1;
// A select class picks its input by the value in its first slot.
inline constexpr int kSelectSlot = 0;

inline constexpr int kClassCount = 105;
inline constexpr int kClassTableSize = 256;

// Resets the time channels, then fills positions 1..105 (position 0 stays empty). Returns 105.
int RegisterOperatorClasses(std::vector<KOperatorClass>& table);

// The process-wide table, registered on first use (without touching the time channels).
const std::vector<KOperatorClass>& ClassTable();

// Position of the first class named `name` (byte for byte); 1 ("Save") when none matches.
int FindClass(std::string_view name);

// One class's execute routine and where a reader finds it.
struct KExecuteBinding {
  std::string_view className;
  KExecuteRoutine routine = nullptr;
  std::string_view routineName;  // "ExecBlur"
  std::string_view sourceFile;   // from the top of the source tree: "src/bitmap/filters_blur.cpp"
};

// A row of a register file: the routine's name comes from the code, its file is written out (a
// test checks that the file defines the routine).
#define DRUX_BINDING(className, routine, file) \
  ::drux::KExecuteBinding {                    \
    className, routine, #routine, file         \
  }

// Binds the routine of the classes with this name (both "renderCol" rows share one name).
// A class binds once: a name no class has, a null routine or a class that already has a routine
// binds nothing and returns false, with the reason in `error` when given. Two bindings of one
// class would let registration order choose its routine.
bool BindExecute(const KExecuteBinding& binding, std::string* error = nullptr);
// Binds every row; the first row BindExecute refuses ends the process with a one-line message on
// standard error. The register files call it once each, so a failure is a fault of the program,
// seen by every test that registers.
void BindExecutes(std::span<const KExecuteBinding> rows);

// The routine of the class at `position`, or null (an unbound routine does nothing).
KExecuteRoutine ExecuteRoutine(int position);
// The binding of the class at `position`, or null when it has none.
const KExecuteBinding* ExecuteBinding(int position);
// Runs `routine` (null: nothing) for the class at `position` in place of its routine and returns
// the one it replaces: a probe in tests and benchmarks, put back when done. ExecuteBinding still
// names the bound routine.
KExecuteRoutine ReplaceExecuteRoutine(int position, KExecuteRoutine routine);

// The slot values a fresh operator of this class starts with: integer, float and colour
// defaults from the descriptors, vector defaults from the default block, everything else 0.
std::array<uint32_t, 64> DefaultSlots(const KOperatorClass& cls);

}  // namespace drux
