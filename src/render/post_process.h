// post_process - operators that make GL textures on the graphics card: the single-pass post
// passes (RunPostPass), PP Blur's shrinking ping-pong, PP Displace and Gen Perlin
// (post_process.cpp); ShaderQuad and ShaderQuadTex, which compile their Code as a fragment
// program (shader_quad.cpp); Overlay and Lines (overlay_ops.cpp).
//
// Every pass draws with depth test and depth writes off, whatever an earlier draw left.
#pragma once

#include <cstdint>
#include <string_view>

namespace drux {

class KTexture;

// The single-pass routine of PP BRCR (0), PP HSI (2), PP Sharpen (3), PP EdgeDetect (4) and
// PP Posterize (5): program slot 20 + postIndex.
void RunPostPass(int postIndex);

// PP Blur's schedule for a Bluriness value: iteration count (1..50) and the blur amount (0..1).
struct KBlurSchedule {
  int iterations = 1;
  float amount = 0;
};
KBlurSchedule BlurSchedule(float bluriness);
// The next, smaller image size of a blur iteration: sides divided by 1.1 while both exceed 8.
void ShrinkBlurSize(int& width, int& height);

// CRC-32 table of the reflected polynomial 0xEDB88320 with the register starting at 0 and the
// result inverted (zlib's crc32 with initial value 0xFFFFFFFF): "abc" gives 0x359A672F.
uint32_t CodeHash(std::string_view text);

// Draws the texture on a quad of its own aspect under the current modelview (texture
// coordinates scaled to a render target's used storage).
void DrawTextureQuadHere(KTexture& texture);

// The program a ShaderQuad or ShaderQuadTex keeps with its output texture; 0 for none.
unsigned ShaderQuadProgramOf(const KTexture& output);
// Fragment programs compiled by ShaderQuad and ShaderQuadTex so far.
uint64_t ShaderQuadCompileCount();

}  // namespace drux
