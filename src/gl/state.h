// state - small GL state helpers shared by the render code.
#pragma once

#include <GL/gl.h>

#include <cstdint>

namespace drux {

void SetCapability(GLenum cap, bool on);
// Bits 0..3: red, green, blue, alpha writes; bit 4: depth writes; bit 5: all stencil bits.
void SetWriteMasks(uint32_t flags);
// Clear colour (r, g, b, 1), then clear colour and depth.
void ClearColorDepth(const float rgb[3]);
void ClearBlack();
// 1: sphere-map generation of S, T and R; 2: reflection-map; anything else: generation off.
void SetTexGenMode(int mode);
// Loads identity into the texture matrix and, if asked, the current modelview after it.
void SetTextureMatrixFromModelview(bool useModelview);
void DisableAllLights();

}  // namespace drux
