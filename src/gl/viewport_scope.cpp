// viewport_scope - see viewport_scope.h.
#include "gl/viewport_scope.h"

namespace drux {

KViewportScope::KViewportScope() {
  glGetIntegerv(GL_VIEWPORT, saved_);
}

// Delegating to the default constructor saves the old viewport before glViewport replaces it.
KViewportScope::KViewportScope(GLint x, GLint y, GLsizei width, GLsizei height) : KViewportScope() {
  glViewport(x, y, width, height);
}

KViewportScope::~KViewportScope() {
  // All four saved values are restored, whichever viewport was set in between.
  glViewport(saved_[0], saved_[1], saved_[2], saved_[3]);
}

}  // namespace drux
