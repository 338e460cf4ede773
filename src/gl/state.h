// state - small GL state helpers shared by the render code.
#pragma once

#include <cstdint>

#include "gl/gl.h"

namespace drux {

void SetCapability(GLenum cap, bool on);
// Bits 0..3: red, green, blue, alpha writes; bit 4: depth writes; bit 5: all stencil bits.
void SetWriteMasks(uint32_t flags);
// Clear colour (r, g, b, 1), then clear colour and depth (and the stencil, whose contents nothing
// reads before clearing it itself).
void ClearColorDepth(const float rgb[3]);
// The same with the clear colour (r, g, b, a).
void ClearColorDepth(float r, float g, float b, float a);
// True while the bound frame buffer's whole stencil is still 0 from the last ClearColorDepth
// (same binding, same viewport size, no stencil written since): a stencil clear then changes
// nothing. Whatever writes the stencil or gives a surface new storage calls
// ForgetClearedStencil.
bool StencilKnownClear();
void ForgetClearedStencil();
void ClearBlack();
// 1: sphere-map generation of S, T and R; 2: reflection-map; anything else: generation off.
void SetTexGenMode(int mode);
// Loads identity into the texture matrix and, if asked, the current modelview after it.
void SetTextureMatrixFromModelview(bool useModelview);
void DisableAllLights();

}  // namespace drux
