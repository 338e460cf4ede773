// subdivide_ops - the execute routines of "Subdiv", "Smooth" and "Reduction".
#include "mesh/exec_util.h"
#include "mesh/operators.h"

namespace drux {

void ExecSubdiv() {
  KObjectList* out = BeginModifier(kCopyAll);
  if (!out) return;
  const KExecContext& c = ExecContext();
  out->Broadcast([&](KBaseObject& o) { o.Subdivide(c.Int(0), c.Int(1), c.Int(2)); });
}

void ExecSmooth() {
  KObjectList* out = BeginModifier(kCopyGeometry);
  if (!out) return;
  const KExecContext& c = ExecContext();
  out->Broadcast([&](KBaseObject& o) { o.ApplySmooth(c.Int(1), c.Int(0)); });
}

void ExecReduction() {
  KObjectList* out = BeginModifier(kCopyAll);
  if (!out) return;
  const float amount = static_cast<float>(ExecContext().Int(0)) / 255.0f;
  out->Broadcast([&](KBaseObject& o) { o.Reduce(amount); });
}

}  // namespace drux
