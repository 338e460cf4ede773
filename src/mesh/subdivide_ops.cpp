// subdivide_ops - the execute routines of "Subdiv", "Smooth" and "Reduction".
//
// Subdiv drops levels that would pass 50000 faces; the log says so once per operator, Div and
// levels used (the operator runs again whenever its input changes).
#include <set>
#include <tuple>

#include "engine/param_slots.h"
#include "foundation/diagnostics.h"
#include "mesh/exec_util.h"
#include "mesh/operators.h"

namespace drux {

void ExecSubdiv() {
  namespace P = params::Subdiv;
  KObjectList* out = BeginModifier(kCopyAll);
  if (!out) return;
  const KExecContext& c = ExecContext();
  const int div = c.Int(P::kDiv);
  out->Broadcast([&](KBaseObject& o) {
    if (const KObject* mesh = o.AsMesh()) {
      const int faces = mesh->FaceCount();
      const int used = SubdivisionLevels(div, faces);
      static std::set<std::tuple<const void*, int, int>> reported;
      if (used < div && reported.emplace(c.op, div, used).second) {
        PrintMessage(
            "Subdiv %s: Div %d would pass %d faces on a mesh of %d faces; %d level%s used "
            "(%lld faces).\n",
            c.OperatorName().c_str(), div, kSubdivisionFaceCap, faces, used, used == 1 ? "" : "s",
            static_cast<long long>(faces) << (2 * used));
      }
    }
    o.Subdivide(div, c.Int(P::kSharpness), c.Int(P::kSharpnessSM));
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
