// exec_util - the shared first steps of the mesh execute routines.
#pragma once

#include <cstdint>

#include "engine/exec_context.h"
#include "mesh/object_list.h"

namespace drux {

inline KObjectList* OutputList() {
  return static_cast<KObjectList*>(ExecContext().outputObjects);
}

// Object input i, or null.
inline KObjectList* ObjectInput(size_t i) {
  const KExecContext& c = ExecContext();
  return i < c.objectInputs.size() ? static_cast<KObjectList*>(c.objectInputs[i]) : nullptr;
}

// The modifier pattern: nothing without an input; otherwise refresh the output from the input
// list by the copy mask and hand it back for the one broadcast.
inline KObjectList* BeginModifier(uint32_t mask) {
  KObjectList* out = OutputList();
  KObjectList* in = ObjectInput(0);
  if (!out || ExecContext().inputCount <= 0 || !in) return nullptr;
  out->SyncFrom(*in, mask);
  return out;
}

}  // namespace drux
