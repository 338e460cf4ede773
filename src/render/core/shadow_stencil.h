// shadow_stencil - the stencil set-ups around shadow volumes (volume pass) and around the
// darkening of the shadowed pixels (darkening pass).
#pragma once

namespace drux {

// volumePass false: the darkening pass (draw where stencil != 0). volumePass true: volumes write
// stencil only; depthFail reverses the front face and uses GL_GEQUAL (capped volumes).
void BeginShadowStencil(bool volumePass, bool depthFail);
void EndShadowStencil(bool volumePass);

}  // namespace drux
