// scene - see scene.h.
#include "render/scene.h"

#include <map>

#include "gl/gl.h"
#include "gl/queries.h"
#include "gl/state.h"
#include "mesh/object.h"
#include "mesh/object_list.h"
#include "mesh/shadow_volume.h"
#include "render/core/frustum.h"
#include "render/core/light.h"
#include "render/super_shader.h"

namespace drux {

std::vector<KBaseObject*> BuildDrawOrder(const std::vector<KObjectList*>& lists) {
  std::vector<KBaseObject*> order;
  // std::multimap keeps equal keys in insertion order, which is the input order.
  std::multimap<int32_t, KBaseObject*> layered;
  for (const KObjectList* list : lists) {
    if (list == nullptr) continue;
    for (KBaseObject* o : list->objects) {
      if (o == nullptr) continue;
      if (o->zIndex == 0) {
        order.push_back(o);
      } else {
        layered.emplace(o->zIndex, o);
      }
    }
  }
  for (const auto& [key, o] : layered) order.push_back(o);
  return order;
}

void SetFog(float density, float start, float end, const KVector4& color) {
  const float rgba[4] = {color.x, color.y, color.z, color.w};
  if (density > 0.0f) {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogfv(GL_FOG_COLOR, rgba);
    glFogf(GL_FOG_DENSITY, density);
  } else if (start > 0.0f && end > 0.0f) {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, rgba);
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
  } else {
    glDisable(GL_FOG);
  }
}

void KScene::Render() {
  KFrustum frustum;
  frustum.FromCurrentMatrices();
  const KVector4 eye = GetEyePosition();
  DisableAllLights();
  // Shader materials read the lights from this table; publishing an empty list clears the
  // previous scene's lights out of it.
  PublishLights(lights, GetModelviewTransform());

  const std::vector<KBaseObject*> order = BuildDrawOrder(objectLists);
  SetFog(fogDensity, fogStart, fogEnd, fogColor);

  if (lights.empty()) {
    for (KBaseObject* o : order) o->Draw(&frustum, 0, false, 0);
  } else {
    const int count = static_cast<int>(lights.size());
    for (int i = 0; i < count; ++i) {
      if (lights[i]) lights[i]->ApplyToGL(i);
    }
    bool receiversDrawn = false;
    for (KBaseObject* o : order) receiversDrawn |= o->Draw(&frustum, 0, false, 1);

    for (int i = 0; i < count; ++i) {
      KLight* light = lights[i];
      if (light == nullptr) continue;
      light->ApplyToGL(i);
      // A light past the eighth has no volume slot, so its pass would clear the stencil and
      // darken nothing.
      if (i >= kMaxGLLights || !receiversDrawn || light->shadowOpacity <= 0.01f) continue;
      if (!SetLightScissor(*light, eye, false)) continue;
      SetWriteMasks(32u);
      // Clearing only the stencil of a combined depth-stencil buffer rewrites every pixel on a
      // software rasteriser: skipped while the camera's clear still holds.
      if (!StencilKnownClear()) {
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
      }
      for (KBaseObject* o : order) o->DrawShadowVolume(eye, light, i);
      light->moved = false;
      DarkenShadows(light->shadowOpacity);
      glDisable(GL_SCISSOR_TEST);
    }
    for (KBaseObject* o : order) o->Draw(&frustum, 0, false, 2);
  }

  SetFog(0, 0, 0, KVector4{});
}

}  // namespace drux
