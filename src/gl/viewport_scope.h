// viewport_scope - KViewportScope: the viewport is the caller's again when the scope ends.
//
// Render targets, the UV layout and panorama slices draw into a viewport of their own for a
// while; the scope reads the one it finds and sets it back on every way out.
#pragma once

#include "gl/gl.h"

namespace drux {

class KViewportScope {
 public:
  // Keeps the current viewport.
  KViewportScope();
  // Keeps the current viewport, then sets (x, y, width, height).
  KViewportScope(GLint x, GLint y, GLsizei width, GLsizei height);
  ~KViewportScope();
  KViewportScope(const KViewportScope&) = delete;
  KViewportScope& operator=(const KViewportScope&) = delete;

  // The viewport found on entry: x, y, width, height.
  const GLint* saved() const { return saved_; }

 private:
  GLint saved_[4] = {0, 0, 0, 0};
};

}  // namespace drux
