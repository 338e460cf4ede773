// queries - see queries.h.
#include "gl/queries.h"

#include "gl/gl.h"

namespace drux {

void GetViewportSize(int& width, int& height) {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  width = viewport[2];
  height = viewport[3];
}

KMatrix34 GetModelviewTransform() {
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  KMatrix34 t;
  for (int column = 0; column < 3; ++column) {
    // GL stores the 4x4 matrix column-major with element (row r, column c) at m[c * 4 + r]. The
    // upper 3x3 is copied column by column into t.m[0..8].
    for (int row = 0; row < 3; ++row) t.m[column * 3 + row] = m[column * 4 + row];
  }
  // The translation is GL column 3 (m[12..14]), and it lands in t.m[9..11].
  t.m[9] = m[12];
  t.m[10] = m[13];
  t.m[11] = m[14];
  return t;
}

KVector4 GetEyePosition() {
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  float e[3];
  for (int i = 0; i < 3; ++i) {
    // e[i] is minus the dot of rotation column i with the translation, that is -(R^T t)_i. It is
    // the eye position when the upper 3x3 is a pure rotation.
    e[i] = -(m[4 * i] * m[12] + m[4 * i + 1] * m[13] + m[4 * i + 2] * m[14]);
  }
  return {e[0], e[1], e[2], 1};
}

void GetModelviewProjection(float out[16]) {
  GLfloat mv[16], p[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      // Entry (row, column) of p * mv is the sum over k of p(row, k) * mv(k, column).
      for (int k = 0; k < 4; ++k) sum += p[k * 4 + row] * mv[column * 4 + k];
      out[column * 4 + row] = sum;
    }
  }
}

void GetFrustumExtents(float& left, float& right, float& bottom, float& top, float& nearPlane,
                       float& farPlane) {
  GLfloat p[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  // For a glFrustum matrix, p[10] = -(f+n)/(f-n) and p[14] = -2fn/(f-n). Then p[14]/(p[10]-1) = n,
  // p[14]/(p[10]+1) = f, and n(p[8]±1)/p[0] recovers l and r.
  nearPlane = p[14] / (p[10] - 1);
  farPlane = p[14] / (p[10] + 1);
  left = nearPlane * (p[8] - 1) / p[0];
  right = nearPlane * (p[8] + 1) / p[0];
  bottom = nearPlane * (p[9] - 1) / p[5];
  top = nearPlane * (p[9] + 1) / p[5];
}

void PushTransform(const KMatrix34& transform, bool push) {
  // The push is optional so that a caller already inside a pushed scope can only multiply.
  if (push) glPushMatrix();
  float m[16];
  transform.ToGL(m);
  glMultMatrixf(m);
}

}  // namespace drux
