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

// One row of the blend table: mode 0 disables blending, every other mode enables it.
struct KBlendRow {
  bool enabled;
  uint32_t equation;  // GL_FUNC_ADD, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX
  uint32_t source;
  uint32_t destination;
};
// The row for any int; modes outside 0..12 behave like mode 1.
KBlendRow BlendRow(int mode);
void SetBlendMode(int mode);

}  // namespace drux
