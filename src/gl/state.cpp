// state - see state.h.
#include "gl/state.h"

#include "gl/gl.h"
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

namespace {

// Where the last ClearColorDepth left the whole stencil at 0: the frame buffer binding and the
// viewport size then (a window resize gives the default frame buffer new, undefined storage).
struct KClearedStencil {
  bool known = false;
  GLint framebuffer = 0, width = 0, height = 0;
};
KClearedStencil gClearedStencil;

KClearedStencil CurrentTarget() {
  KClearedStencil t;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &t.framebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  t.width = viewport[2];
  t.height = viewport[3];
  return t;
}

}  // namespace

bool StencilKnownClear() {
  if (!gClearedStencil.known) return false;
  const KClearedStencil now = CurrentTarget();
  return now.framebuffer == gClearedStencil.framebuffer && now.width == gClearedStencil.width &&
         now.height == gClearedStencil.height;
}

void ForgetClearedStencil() {
  gClearedStencil.known = false;
}

void ClearColorDepth(const float rgb[3]) {
  ClearColorDepth(rgb[0], rgb[1], rgb[2], 1.0f);
}

void ClearColorDepth(float r, float g, float b, float a) {
  glClearColor(r, g, b, a);
  glClearStencil(0);
  // The stencil is cleared with the depth. Its contents never show (every shadow pass clears it
  // before drawing its volumes), and clearing only the depth of a combined depth-stencil buffer
  // must keep the stencil bits of every pixel, which a software rasteriser does as a
  // read-modify-write pass; both together are a plain fill.
  GLint stencilMask = 0;
  glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
  glStencilMask(~0u);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glStencilMask(static_cast<GLuint>(stencilMask));
  gClearedStencil = CurrentTarget();
  gClearedStencil.known = glIsEnabled(GL_SCISSOR_TEST) == GL_FALSE;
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
