// framebuffer_scope - see framebuffer_scope.h.
#include "gl/framebuffer_scope.h"

#include "gl/extensions.h"

namespace drux {

// Without the entry point nothing is read, and saved_ stays 0.
KFramebufferScope::KFramebufferScope() {
  if (glBindFramebufferEXT) glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &saved_);
}

KFramebufferScope::KFramebufferScope(GLuint framebuffer) : KFramebufferScope() {
  if (glBindFramebufferEXT) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
}

KFramebufferScope::~KFramebufferScope() {
  // Restores the binding read at construction, even if another binding was made in between.
  if (glBindFramebufferEXT) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(saved_));
}

}  // namespace drux
