// scene - KScene, the value a Scene operator outputs and cameras draw, and the fog helper.
//
// A scene refers to its inputs' object lists and lights without owning them: it is valid only
// while those operators keep their outputs, which is the span of one evaluation.
//
// Render draws into whatever frame buffer and viewport are current, under the matrices the
// camera has just loaded: objects in zIndex order, the fixed-function lights, fog, and per light
// a stencil shadow pass (volumes and darkening come from the mesh code, mesh/shadow_volume.h).
#pragma once

#include <vector>

#include "engine/output.h"
#include "foundation/math.h"
#include "render/camera.h"

namespace drux {

class KBaseObject;
class KLight;
class KObjectList;

class KScene : public KOutputObject {
 public:
  std::vector<KObjectList*> objectLists;  // not owned
  std::vector<KLight*> lights;            // not owned
  KCamera camera;                         // the last camera set up for this scene
  KVector4 fogColor;
  float fogDensity = 0;
  float fogStart = 0, fogEnd = 0;

  void Render();
};

// All zIndex-0 objects first in input order, then the others by ascending zIndex (signed), equal
// keys in input order.
std::vector<KBaseObject*> BuildDrawOrder(const std::vector<KObjectList*>& lists);

// density > 0: exponential fog; else start > 0 and end > 0: linear fog; else fog off.
void SetFog(float density, float start, float end, const KVector4& color);

// Lights beyond the eighth have no GL unit and no shadow volume slot.
inline constexpr int kMaxGLLights = 8;

}  // namespace drux
