// scene_ops - "Scene": gathers the object lists and lights of its inputs, in input order.
#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "foundation/color.h"
#include "mesh/object_list.h"
#include "render/core/light.h"
#include "render/operators.h"
#include "render/scene.h"

namespace drux {

// Rebuilds the scene's lists from scratch on every run, skipping null inputs; the pointers are not
// owned. If there is no output scene, nothing happens.
void ExecScene() {
  namespace P = params::Scene;
  KExecContext& c = ExecContext();
  auto* scene = static_cast<KScene*>(c.outputScene);
  if (scene == nullptr) return;
  scene->objectLists.clear();
  scene->lights.clear();
  for (KOutputObject* o : c.objectInputs) {
    if (o) scene->objectLists.push_back(static_cast<KObjectList*>(o));
  }
  for (KOutputObject* o : c.lightInputs) {
    if (o) scene->lights.push_back(static_cast<KLight*>(o));
  }
  scene->fogColor = ColorToRGBA(c.Color(P::kFogColor));
  // The density parameter counts thousandths: 25 gives 0.025. At 0, SetFog uses linear fog when
  // start and end are both above 0.
  scene->fogDensity = static_cast<float>(c.Int(P::kFogDense)) / 1000.0f;
  scene->fogStart = c.Float(P::kFogStart);
  scene->fogEnd = c.Float(P::kFogEnd);
}

}  // namespace drux
