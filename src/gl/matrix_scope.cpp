// matrix_scope - see matrix_scope.h.
#include "gl/matrix_scope.h"

#include "gl/queries.h"

namespace drux {

KPushMatrix::KPushMatrix(const KMatrix34& transform) {
  // Push and multiply both go through PushTransform with push = true, so the destructor's single
  // glPopMatrix undoes both.
  PushTransform(transform, true);
}

void PushOrthoProjection(double left, double right, double bottom, double top, double zNear,
                         double zFar) {
  glMatrixMode(GL_PROJECTION);
  // glPushMatrix acts on the selected stack, so the projection is selected first.
  glPushMatrix();
  glLoadIdentity();
  glOrtho(left, right, bottom, top, zNear, zFar);
  glMatrixMode(GL_MODELVIEW);
}

void PopProjection() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace drux
