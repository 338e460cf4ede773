// framebuffer_scope - KFramebufferScope: the frame buffer binding is the caller's again when the
// scope ends.
//
// Render targets nest (a camera renders into a texture while another target is bound), so each
// one puts back the binding it replaced rather than the window's. Without frame buffer objects
// (no entry point) the scope does nothing.
#pragma once

#include "gl/gl.h"

namespace drux {

class KFramebufferScope {
 public:
  // Keeps the current binding.
  KFramebufferScope();
  // Keeps the current binding, then binds `framebuffer`.
  explicit KFramebufferScope(GLuint framebuffer);
  ~KFramebufferScope();
  KFramebufferScope(const KFramebufferScope&) = delete;
  KFramebufferScope& operator=(const KFramebufferScope&) = delete;

  GLuint saved() const { return static_cast<GLuint>(saved_); }

 private:
  GLint saved_ = 0;
};

}  // namespace drux
