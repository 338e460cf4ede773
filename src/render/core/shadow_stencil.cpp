// shadow_stencil - see shadow_stencil.h.
#include "render/core/shadow_stencil.h"

#include "gl/gl.h"
#include "gl/state.h"

namespace drux {

void BeginShadowStencil(bool volumePass, bool depthFail) {
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_STENCIL_TEST);
  glShadeModel(GL_FLAT);
  if (!volumePass) {
    glStencilFunc(GL_NOTEQUAL, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    SetWriteMasks(15u);  // colour on, depth and stencil off
    return;
  }
  SetWriteMasks(32u);  // stencil only
  ForgetClearedStencil();
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  // Keeps the volume's near faces off the surfaces that cast them.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(0.1f, 1.0f);
  glFrontFace(GL_CCW);
  glEnable(GL_DEPTH_TEST);
  if (depthFail) {
    // Capped volumes count where the depth test fails: same two passes, reversed comparison.
    glDepthFunc(GL_GEQUAL);
    glFrontFace(GL_CW);
  }
}

void EndShadowStencil(bool volumePass) {
  SetWriteMasks(15u | 16u);
  glDepthFunc(GL_LESS);
  glDisable(GL_STENCIL_TEST);
  glShadeModel(GL_SMOOTH);
  glFrontFace(GL_CCW);
  if (volumePass) {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glMatrixMode(GL_MODELVIEW);
  }
}

}  // namespace drux
