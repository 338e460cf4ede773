// framebuffer - see framebuffer.h.
#include "gl/framebuffer.h"

#include "gl/extensions.h"
#include "gl/state.h"
#include "gl/texture.h"

namespace drux {

// [SECTION] KRenderSurface

GLint SurfaceInternalFormat(GLenum format, int componentKind) {
  // Depth and stencil formats map to fixed sized formats whatever componentKind is. Any other
  // format gets SizedInternalFormat only for componentKind 1 and is otherwise passed through
  // unchanged, so GL_RGBA with kind 2 stays GL_RGBA.
  switch (format) {
    case GL_DEPTH_COMPONENT:
      return GL_DEPTH_COMPONENT32;
    case GL_STENCIL:
      return GL_STENCIL_INDEX;
    case GL_DEPTH_STENCIL_EXT:
      return GL_DEPTH24_STENCIL8_EXT;
    default:
      return componentKind == 1 ? SizedInternalFormat(format) : static_cast<GLint>(format);
  }
}

// Only the format chooses the kind of GL object, so a GL_STENCIL surface gets a texture, not a
// renderbuffer.
KRenderSurface::KRenderSurface(GLenum t, GLenum f, int kind)
    : isRenderbuffer(f == GL_DEPTH_COMPONENT || f == GL_DEPTH_STENCIL_EXT),
      target(t),
      format(f),
      componentKind(kind) {
  // The renderbuffer entry points are pointers; they are set up here before glGenRenderbuffersEXT
  // is tested below.
  InitGLExtensions();
  if (isRenderbuffer) {
    // Without the entry point, name stays 0: Resize then only records the size, and the destructor
    // deletes nothing.
    if (glGenRenderbuffersEXT) glGenRenderbuffersEXT(1, &name);
  } else {
    glGenTextures(1, &name);
  }
}

KRenderSurface::~KRenderSurface() {
  if (name == 0) return;
  if (isRenderbuffer) {
    if (glDeleteRenderbuffersEXT) glDeleteRenderbuffersEXT(1, &name);
  } else {
    glDeleteTextures(1, &name);
  }
}

namespace {
KFrameBufferStats gStats;
}  // namespace

const KFrameBufferStats& FrameBufferStats() {
  return gStats;
}

// Returns false only for an unchanged size and true otherwise, even when no storage is made;
// KFrameBuffer::Resize reads true as a need to reattach. Going from 256x256x1 to 512x256x1
// reallocates and returns true.
bool KRenderSurface::Resize(int w, int h, int d) {
  if (w == width && h == height && d == depth) return false;
  width = w, height = h, depth = d;
  if (name == 0) return true;
  ++gStats.allocations;
  ForgetClearedStencil();
  const GLint internal = SurfaceInternalFormat(format, componentKind);
  if (isRenderbuffer) {
    if (!glBindRenderbufferEXT) return true;
    GLint previous = 0;
    // The caller's binding is saved here and put back after allocation, so resizing never changes
    // which renderbuffer is bound.
    glGetIntegerv(GL_RENDERBUFFER_BINDING_EXT, &previous);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, name);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, static_cast<GLenum>(internal), w, h);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, static_cast<GLuint>(previous));
    return true;
  }
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, name);
  // Nearest filtering keeps a texture that has only level 0 complete; the default minification
  // filter expects mipmaps, which these surfaces never have.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return true;
}

GLenum KRenderSurface::AttachToBound() {
  // Both entry points must exist even though only one is used; their absence returns 0, which is
  // not a frame buffer status.
  if (!glFramebufferRenderbufferEXT || !glFramebufferTexture2DEXT) return 0;
  if (isRenderbuffer) {
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachPoint, GL_RENDERBUFFER_EXT, name);
    // A depth-stencil renderbuffer also fills the stencil point, so stencil tests have a buffer to
    // use.
    if (format == GL_DEPTH_STENCIL_EXT) {
      glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                   GL_RENDERBUFFER_EXT, name);
    }
  } else {
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachPoint, GL_TEXTURE_2D, name, 0);
  }
  return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
}

// [SECTION] KFrameBuffer

KFrameBuffer::~KFrameBuffer() {
  ReleaseAll();
  if (fbo != 0 && glDeleteFramebuffersEXT) glDeleteFramebuffersEXT(1, &fbo);
}

// Ignored while bound or for a null surface, and any other attachment point is dropped silently.
// GL_COLOR_ATTACHMENT0_EXT + 2 lands in color[2]; colorCount grows only when that slot was empty.
void KFrameBuffer::Attach(std::shared_ptr<KRenderSurface> surface, GLenum point) {
  if (bound || !surface) return;
  if (point == GL_DEPTH_ATTACHMENT_EXT) {
    surface->attachPoint = point;
    depthSurface = std::move(surface);
    return;
  }
  if (point >= GL_COLOR_ATTACHMENT0_EXT && point <= GL_COLOR_ATTACHMENT0_EXT + 3) {
    surface->attachPoint = point;
    auto& slot = color[point - GL_COLOR_ATTACHMENT0_EXT];
    if (!slot) ++colorCount;
    slot = std::move(surface);
  }
}

// Storage only grows unless forced. Going from 512x512 to 256x256 without force keeps the 512x512
// surfaces but records 256x256, and Bind uses that for the viewport.
void KFrameBuffer::Resize(int w, int h, int d, bool force) {
  if (w == width && h == height && d == depth) return;
  if (force || w > width || h > height || d > depth) {
    // Storage that already has the size keeps its attachments: attaching again would make the
    // driver validate the frame buffer anew for nothing.
    bool changed = false;
    for (auto& c : color) {
      if (c) changed |= c->Resize(w, h, d);
    }
    if (depthSurface) changed |= depthSurface->Resize(w, h, d);
    dirty |= changed;
  }
  width = w, height = h, depth = d;
}

void KFrameBuffer::DetachAll() {
  for (GLenum target : {GL_DRAW_FRAMEBUFFER_EXT, GL_READ_FRAMEBUFFER_EXT}) {
    for (GLenum point :
         {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT, GL_COLOR_ATTACHMENT2_EXT,
          GL_COLOR_ATTACHMENT3_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_STENCIL_ATTACHMENT_EXT}) {
      glFramebufferTexture2DEXT(target, point, GL_TEXTURE_2D, 0, 0);
      glFramebufferRenderbufferEXT(target, point, GL_RENDERBUFFER_EXT, 0);
    }
  }
}

void KFrameBuffer::Validate() {
  if (!dirty || !glGenFramebuffersEXT) return;
  if (fbo == 0) glGenFramebuffersEXT(1, &fbo);
  ++gStats.attachments;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
  // Every point is detached first, so surfaces released or replaced since the last round go away
  // before the current ones are attached.
  DetachAll();
  for (auto& c : color) {
    if (c) c->AttachToBound();
  }
  if (depthSurface) depthSurface->AttachToBound();
  dirty = false;
}

void KFrameBuffer::Bind() {
  if (!glBindFramebufferEXT) return;
  // Saved before Validate, which binds fbo itself; if they were saved afterwards, they would
  // record fbo, and Unbind would not return to the caller's binding.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &savedFbo);
  glGetIntegerv(GL_VIEWPORT, savedViewport);
  Validate();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
  glViewport(0, 0, width, height);
  bound = true;
}

void KFrameBuffer::Unbind() {
  if (!bound) return;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(savedFbo));
  glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
  bound = false;
}

bool KFrameBuffer::IsComplete() const {
  return bound && fbo != 0 && glCheckFramebufferStatusEXT != nullptr &&
         glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

void KFrameBuffer::ReleaseAll() {
  // Unbinding first restores the caller's binding and viewport. Setting dirty makes the next
  // Validate rebuild the attachments, and the fbo object itself is kept.
  Unbind();
  for (auto& c : color) c.reset();
  depthSurface.reset();
  colorCount = 0;
  dirty = true;
}

}  // namespace drux
