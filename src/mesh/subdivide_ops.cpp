// subdivide_ops - the execute routines of "Subdiv", "Smooth" and "Reduction".
#include "engine/param_slots.h"
#include "mesh/exec_util.h"
#include "mesh/operators.h"

namespace drux {

void ExecSubdiv() {
  namespace P = params::Subdiv;
  KObjectList* out = BeginModifier(kCopyAll);
  if (!out) return;
  const KExecContext& c = ExecContext();
  out->Broadcast([&](KBaseObject& o) {
    o.Subdivide(c.Int(P::kDiv), c.Int(P::kSharpness), c.Int(P::kSharpnessSM));
  });
}

void ExecSmooth() {
  namespace P = params::Smooth;
  KObjectList* out = BeginModifier(kCopyGeometry);
  if (!out) return;
  const KExecContext& c = ExecContext();
  out->Broadcast(
      [&](KBaseObject& o) { o.ApplySmooth(c.Int(P::kSmoothnessIt), c.Int(P::kSmoothness)); });
}

void ExecReduction() {
  namespace P = params::Reduction;
  KObjectList* out = BeginModifier(kCopyAll);
  if (!out) return;
  const float amount = static_cast<float>(ExecContext().Int(P::kAmount)) / 255.0f;
  out->Broadcast([&](KBaseObject& o) { o.Reduce(amount); });
}

}  // namespace drux
