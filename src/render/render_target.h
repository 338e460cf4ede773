// render_target - drawing into textures: KRenderSurface (a colour or depth surface),
// KFrameBuffer (one frame-buffer object with its attachments), BeginRender / EndRender on a
// KTexture, the resolution table shared by the Offscreen Camera and Lines, the textured screen
// quad, and the process-wide scratch textures of depth of field and blurring.
//
// A texture becomes a render target on its first BeginRender: its surface list then holds one
// link that owns the frame buffer, which in turn holds the surfaces; the colour surface's GL
// texture is the texture's own name, so whatever is drawn is the texture's image with no copy.
// Sharers of the texture (shareFrom) keep the link, and with it the GL objects, alive.
// Bind / Unbind nest: each frame buffer restores the binding and viewport it replaced.
// Render targets are never multisampled and have no mipmaps (they are sampled linearly).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>

#include "bitmap/texture.h"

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

  // Re-allocates the storage when the size changes (restoring the previous binding).
  void Resize(int w, int h, int d);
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
  void ReleaseAll();
  static void DetachAll();
};

// The frame buffer of a texture that has been a render target, or null.
KFrameBuffer* FrameBufferOf(const KTexture& texture);
// Runtime state an operator keeps with its render-target output (ShaderQuad's compiled program):
// it lives exactly as long as the render target. Null for a texture that is no render target.
std::shared_ptr<void>* RenderTargetState(const KTexture& texture);

// Redirects drawing into `texture` (see the file comment). Sizes are clamped to
// [1, maximum texture size]; with cube both become the power of two at least as large as either.
void BeginRender(KTexture& texture, int width, int height, bool cube, bool linear, int anisotropy,
                 bool noDepth, bool force);
void EndRender(KTexture& texture);

// The resolution codes of the Offscreen Camera and Lines; width and height start as the
// viewport size and are left alone for codes outside 0..20.
void ApplyResolution(int code, int& width, int& height);

// The texture on a quad of its own aspect in a 2D overlay that keeps the viewport's aspect, with
// texture coordinates scaled to the part of a render target's storage last drawn into.
void DrawTextureScreenQuad(KTexture& texture);
// DrawTextureScreenQuad through an unlit material in `blend` mode with depth test, depth writes
// and culling off: copies and resamples whatever state an earlier draw left.
void DrawTextureUnlit(KTexture& texture, int blend);
// Used size / storage size of a render target in each direction (1, 1 for other textures).
void UsedStorageScale(const KTexture& texture, float& su, float& sv);

// Process-wide scratch textures, never destroyed (they outlive the GL context otherwise).
struct KDofScratch {
  KTexture color, focus, half, quarter;
};
KDofScratch& DofScratch();
KTexture& BlurScratch();

}  // namespace drux
