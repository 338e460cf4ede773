// matrix_scope - scopes over the fixed-function matrix stacks.
//
// Drawing code runs with the modelview selected; every scope here leaves it selected when it
// ends, as the hand-written pairs did. KPushMatrix pushes the selected stack (the modelview),
// KOrthoProjection pushes the projection with an orthographic one for screen-space drawing, and
// KMatrixModeScope puts back the selected mode after work on another stack (the texture matrix).
#pragma once

#include "foundation/math.h"
#include "gl/gl.h"

namespace drux {

class KPushMatrix {
 public:
  KPushMatrix() { glPushMatrix(); }
  // Pushes, then multiplies `transform` onto the pushed matrix (an object's placement).
  explicit KPushMatrix(const KMatrix34& transform);
  ~KPushMatrix() { glPopMatrix(); }
  KPushMatrix(const KPushMatrix&) = delete;
  KPushMatrix& operator=(const KPushMatrix&) = delete;
};

// KOrthoProjection's two halves, for the overlay's BeginOverlay2D and EndOverlay2D.
void PushOrthoProjection(double left, double right, double bottom, double top, double zNear,
                         double zFar);
void PopProjection();

// Pushes the projection and loads glOrtho(...) over an identity; pops it when it goes. Both
// ends select the modelview.
class KOrthoProjection {
 public:
  KOrthoProjection(double left, double right, double bottom, double top, double zNear,
                   double zFar) {
    PushOrthoProjection(left, right, bottom, top, zNear, zFar);
  }
  ~KOrthoProjection() { PopProjection(); }
  KOrthoProjection(const KOrthoProjection&) = delete;
  KOrthoProjection& operator=(const KOrthoProjection&) = delete;
};

// Keeps the selected matrix mode.
class KMatrixModeScope {
 public:
  KMatrixModeScope() { glGetIntegerv(GL_MATRIX_MODE, &mode_); }
  ~KMatrixModeScope() { glMatrixMode(static_cast<GLenum>(mode_)); }
  KMatrixModeScope(const KMatrixModeScope&) = delete;
  KMatrixModeScope& operator=(const KMatrixModeScope&) = delete;

 private:
  GLint mode_ = GL_MODELVIEW;
};

}  // namespace drux
