// state - see state.h.
#include "gl/state.h"

#include <GL/glext.h>

#include "gl/matrix_scope.h"

namespace drux {

void SetCapability(GLenum cap, bool on) {
  if (on) {
    glEnable(cap);
  } else {
    glDisable(cap);
  }
}

void SetWriteMasks(uint32_t flags) {
  glColorMask((flags & 1) ? GL_TRUE : GL_FALSE, (flags & 2) ? GL_TRUE : GL_FALSE,
              (flags & 4) ? GL_TRUE : GL_FALSE, (flags & 8) ? GL_TRUE : GL_FALSE);
  glDepthMask((flags & 16) ? GL_TRUE : GL_FALSE);
  glStencilMask((flags & 32) ? ~0u : 0u);
}

void ClearColorDepth(const float rgb[3]) {
  glClearColor(rgb[0], rgb[1], rgb[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ClearBlack() {
  const float black[3] = {0, 0, 0};
  ClearColorDepth(black);
}

void SetTexGenMode(int mode) {
  const GLenum coords[3] = {GL_S, GL_T, GL_R};
  const GLenum caps[3] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R};
  if (mode == 1 || mode == 2) {
    GLint how = mode == 1 ? GL_SPHERE_MAP : GL_REFLECTION_MAP;
    // GL accepts no sphere map for R (GL_INVALID_ENUM every bind); a 2D lookup never reads R,
    // so sphere mapping generates S and T only and leaves R off.
    const int count = mode == 1 ? 2 : 3;
    for (int i = 0; i < count; ++i) {
      glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, how);
      glEnable(caps[i]);
    }
    if (mode == 1) glDisable(GL_TEXTURE_GEN_R);
  } else {
    for (GLenum cap : caps) glDisable(cap);
  }
}

void SetTextureMatrixFromModelview(bool useModelview) {
  const KMatrixModeScope keepMode;
  GLfloat modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  if (useModelview) glMultMatrixf(modelview);
}

void DisableAllLights() {
  for (GLenum light = GL_LIGHT0; light <= GL_LIGHT7; ++light) glDisable(light);
}

}  // namespace drux
