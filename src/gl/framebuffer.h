// framebuffer - KRenderSurface (a colour or depth surface: a texture, or a renderbuffer for depth)
// and KFrameBuffer (one frame-buffer object with up to four colour surfaces and a depth surface).
//
// Bind / Unbind nest: each frame buffer restores the binding and viewport it replaced. Surfaces
// are never multisampled and have no mipmaps.
#pragma once

#include <cstdint>
#include <memory>

#include "gl/gl.h"

namespace drux {

// The GL internal format of a surface: depth 32, stencil index, depth 24 + stencil 8, or the
// 8-bit sized format of a colour surface (componentKind 1).
GLint SurfaceInternalFormat(GLenum format, int componentKind);

class KRenderSurface {
 public:
  // A renderbuffer for GL_DEPTH_COMPONENT and GL_DEPTH_STENCIL_EXT, a texture otherwise.
  KRenderSurface(GLenum target, GLenum format, int componentKind);
  virtual ~KRenderSurface();
  KRenderSurface(const KRenderSurface&) = delete;
  KRenderSurface& operator=(const KRenderSurface&) = delete;

  GLenum attachPoint = 0;
  bool isRenderbuffer = false;
  int width = 0, height = 0, depth = 0;
  GLuint name = 0;
  GLenum target = GL_TEXTURE_2D;
  GLenum format = GL_RGBA;
  int componentKind = 1;

  // Re-allocates the storage when the size changes (restoring the previous binding); whether it
  // did.
  bool Resize(int w, int h, int d);
  // Attaches to the bound frame buffer; a depth-stencil surface also at the stencil point.
  GLenum AttachToBound();

 protected:
  KRenderSurface() = default;  // no GL object (the render-target link)
};

class KFrameBuffer {
 public:
  KFrameBuffer() = default;
  ~KFrameBuffer();
  KFrameBuffer(const KFrameBuffer&) = delete;
  KFrameBuffer& operator=(const KFrameBuffer&) = delete;

  int width = 0, height = 0, depth = 0;
  GLuint fbo = 0;
  GLint savedFbo = 0;
  GLint savedViewport[4] = {0, 0, 0, 0};
  bool bound = false;
  bool dirty = true;
  int colorCount = 0;
  std::shared_ptr<KRenderSurface> color[4];
  std::shared_ptr<KRenderSurface> depthSurface;

  void Attach(std::shared_ptr<KRenderSurface> surface, GLenum point);
  void Resize(int w, int h, int d, bool force);
  void Validate();
  void Bind();
  void Unbind();
  // True while bound with a complete set of attachments.
  bool IsComplete() const;
  void ReleaseAll();
  static void DetachAll();
};

// Storage (re)allocations of surfaces and attachment rounds of frame buffers since the start:
// a render target drawn at the same size frame after frame adds to neither.
struct KFrameBufferStats {
  uint64_t allocations = 0;
  uint64_t attachments = 0;
};
const KFrameBufferStats& FrameBufferStats();

}  // namespace drux
