// render_target - drawing into textures: BeginRender / EndRender on a KTexture, the resolution
// table shared by the Offscreen Camera and Lines, the textured screen quad, and the process-wide
// scratch textures of depth of field and blurring.
//
// A texture becomes a render target on its first BeginRender: its surface list then holds one
// link that owns the frame buffer (gl/framebuffer.h), which in turn holds the surfaces; the
// colour surface's GL texture is the texture's own name, so whatever is drawn is the texture's
// image with no copy. Sharers of the texture (shareFrom) keep the link, and with it the GL
// objects, alive. Render targets are never multisampled and have no mipmaps (they are sampled
// linearly).
#pragma once

#include <memory>

#include "bitmap/texture.h"
#include "gl/framebuffer.h"

namespace drux {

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
