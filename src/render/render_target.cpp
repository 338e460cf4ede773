// render_target - see render_target.h.
#include "render/render_target.h"

#include <algorithm>

#include "gl/extensions.h"
#include "gl/matrix_scope.h"
#include "gl/overlay.h"
#include "render/core/material.h"
#include "render/post_process.h"

namespace drux {

// [SECTION] Textures as render targets

namespace {

// The one surface-list entry of a render-target texture: it owns the frame buffer.
class KRenderTargetLink : public KRenderSurface {
 public:
  // Owned by the link, so it lives as long as any texture that shares the link; it holds the depth
  // surface (if one was made) and the colour surface.
  KFrameBuffer frameBuffer;
  // The slot that RenderTargetState hands out: operator state kept here is destroyed together with
  // the link.
  std::shared_ptr<void> ownerState;
};

// Only the first surface entry is examined, and the dynamic_cast gives null when that entry is not
// a render-target link, so a texture with other surfaces does not count as a render target.
KRenderTargetLink* LinkOf(const KTexture& t) {
  if (t.surfaces.empty()) return nullptr;
  return dynamic_cast<KRenderTargetLink*>(t.surfaces.front().get());
}

}  // namespace

KFrameBuffer* FrameBufferOf(const KTexture& texture) {
  KRenderTargetLink* link = LinkOf(texture);
  return link ? &link->frameBuffer : nullptr;
}

std::shared_ptr<void>* RenderTargetState(const KTexture& texture) {
  KRenderTargetLink* link = LinkOf(texture);
  return link ? &link->ownerState : nullptr;
}

void BeginRender(KTexture& t, int width, int height, bool cube, bool linear, int anisotropy,
                 bool noDepth, bool force) {
  InitGLExtensions();
  // Without the frame buffer extension the texture is left as it was and drawing is not
  // redirected.
  if (!glBindFramebufferEXT) return;
  KRenderTargetLink* link = LinkOf(t);
  if (link == nullptr) {
    // The texture takes the colour surface's name: whatever it held before goes first.
    t.release();
    auto made = std::make_shared<KRenderTargetLink>();
    link = made.get();
    // The link is made only once, so noDepth matters only on a texture's first BeginRender; later
    // calls keep whatever depth surface exists.
    if (!noDepth) {
      link->frameBuffer.Attach(
          std::make_shared<KRenderSurface>(GL_TEXTURE_2D, GL_DEPTH_STENCIL_EXT, 0),
          GL_DEPTH_ATTACHMENT_EXT);
    }
    auto colour = std::make_shared<KRenderSurface>(GL_TEXTURE_2D, GL_RGBA, 1);
    t.glName = colour->name;
    link->frameBuffer.Attach(std::move(colour), GL_COLOR_ATTACHMENT0_EXT);
    // Replacing the whole list with the single link is what lets LinkOf find it on the next call.
    t.surfaces.assign(1, std::move(made));
  }
  // Storage beyond the maximum texture size cannot be allocated, and zero is no storage at all.
  const int maxSize = std::max(MaxTextureSize(), 1);
  int w = std::clamp(width, 1, maxSize);
  int h = std::clamp(height, 1, maxSize);
  if (cube) {
    // The header describes this as the power of two at least as large as either side: 300 by 200
    // becomes 512 by 512, capped at the maximum size.
    w = h = static_cast<int>(std::min<int64_t>(powerOfTwoAtLeast(w, h), maxSize));
  }
  // force is passed through to Resize; PP Blur sets it only on its first iteration.
  link->frameBuffer.Resize(w, h, 1, force);
  link->frameBuffer.Bind();

  // The size actually drawn, which can be smaller than the storage; UsedStorageScale compares the
  // two.
  t.width = w, t.height = h;
  t.target = GL_TEXTURE_2D;
  t.pixelType = GL_UNSIGNED_BYTE;
  t.linear = linear;
  t.anisotropyLevel = anisotropy;
  t.mipmap = false;
  // The GL name belongs to the colour surface, not to the texture.
  t.ownsName = false;
  t.renderTargetOwned = true;
  t.valid = true;
}

void EndRender(KTexture& t) {
  // Does nothing for a texture that never became a render target.
  if (KFrameBuffer* fb = FrameBufferOf(t)) fb->Unbind();
}

void ApplyResolution(int code, int& width, int& height) {
  static const float kScale[6] = {4, 2, 1, 0.5f, 0.25f, 0.125f};
  struct Size {
    int w, h;
  };
  static const Size kFixed[6] = {{1280, 480}, {1280, 500}, {1280, 576},
                                 {1366, 500}, {1600, 600}, {800, 600}};
  // Codes 0..5 scale the start size: with code 1, 800 by 600 becomes 1600 by 1200. Codes 6..14
  // give squares from 16 (code 6) to 4096 (code 14), and codes 15..20 give fixed sizes, for
  // example code 15 gives 1280 by 480.
  if (code >= 0 && code <= 5) {
    width = static_cast<int>(static_cast<float>(width) * kScale[code]);
    height = static_cast<int>(static_cast<float>(height) * kScale[code]);
  } else if (code >= 6 && code <= 14) {
    width = height = 16 << (code - 6);
  } else if (code >= 15 && code <= 20) {
    width = kFixed[code - 15].w;
    height = kFixed[code - 15].h;
  }
}

void UsedStorageScale(const KTexture& t, float& su, float& sv) {
  su = sv = 1;
  const KFrameBuffer* fb = FrameBufferOf(t);
  if (fb == nullptr || !fb->color[0]) return;
  const KRenderSurface& c = *fb->color[0];
  // A width of 465 on storage 512 wide gives su of about 0.908; a zero storage side keeps the
  // scale at 1.
  if (c.width > 0) su = static_cast<float>(t.width) / static_cast<float>(c.width);
  if (c.height > 0) sv = static_cast<float>(t.height) / static_cast<float>(c.height);
}

void DrawTextureQuadHere(KTexture& t) {
  float su = 1, sv = 1;
  UsedStorageScale(t, su, sv);
  // The quad spans -a..a by -1..1; a zero side falls back to a square.
  const float a = (t.width > 0 && t.height > 0)
                      ? static_cast<float>(t.width) / static_cast<float>(t.height)
                      : 1;
  const KVector3 corners[4] = {{-a, -1, 0}, {a, -1, 0}, {a, 1, 0}, {-a, 1, 0}};
  // Texture coordinates stop at su and sv, so the unused part of the storage is never sampled.
  const float uvs[8] = {0, 0, su, 0, su, sv, 0, sv};
  DrawTexturedQuad(corners, uvs);
}

void DrawTextureScreenQuad(KTexture& t) {
  // The overlay and the pushed matrix are undone when this scope ends, restoring the caller's
  // matrices.
  const KOverlay2D overlay(true);
  const KPushMatrix keep;
  glLoadIdentity();
  DrawTextureQuadHere(t);
}

void DrawTextureUnlit(KTexture& t, int blend) {
  KMaterial m;
  m.lightMode = 0;
  m.blend = blend;
  m.depthTest = false;
  m.depthWrite = false;
  m.culling = 0;
  m.setTexture(&t, 0);
  m.Apply(0);
  DrawTextureScreenQuad(t);
  m.Unapply();
}

KDofScratch& DofScratch() {
  // Allocated on the heap and never deleted, so no destructor runs at exit.
  static auto* s = new KDofScratch;
  return *s;
}

KTexture& BlurScratch() {
  static auto* t = new KTexture;
  return *t;
}

}  // namespace drux
