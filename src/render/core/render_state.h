// render_state - KRenderState, the fixed-function settings every drawable is drawn under, and
// the blend table (SetBlendMode).
//
// Apply and Reset are always paired around one draw: Reset returns GL to the neutral state that
// the next draw without a material relies on.
#pragma once

#include <cstdint>

namespace drux {

struct KRenderState {
  int blend = 0;    // 0..12, see SetBlendMode
  int culling = 1;  // 0 none, 1 back faces, 2 front faces
  bool wireframe = false;
  bool depthTest = true;
  bool colorWrite = true;
  bool depthWrite = true;
  bool stencilWrite = false;
  int alphaTest = 0;  // 0 off, 1 pass when alpha > threshold, 2 pass when alpha < threshold
  float alphaThreshold = 0.5f;

  // pass 0 is a first or only pass; a blend of 0 on a later pass adds (mode 1).
  void Apply(int pass) const;
  static void Reset();
};

// Blending of mode 0..12 (the blend table in render_state.cpp): mode 0 disables blending, every
// other mode enables it; modes outside 0..12 behave like mode 1 (add).
void SetBlendMode(int mode);

}  // namespace drux
