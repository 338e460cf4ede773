// render_state - KRenderState::Apply/Reset and the blend table.
//
// The blend equation goes through glBlendEquationEXT, which is null on a context without
// GL_EXT_blend_minmax: there the equation simply stays at GL's default (add), so the additive
// rows still draw correctly and only min/max/reverse-subtract degrade.
#include "render/core/render_state.h"

#include <array>

#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/state.h"

namespace drux {

namespace {

// One row of the blend table: mode 0 disables blending, every other mode enables it.
struct KBlendRow {
  bool enabled;
  GLenum equation;  // GL_FUNC_ADD, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX
  GLenum source;
  GLenum destination;
};

constexpr std::array<KBlendRow, 13> kBlendTable = {{
    {false, GL_FUNC_ADD, GL_ONE, GL_ZERO},
    {true, GL_FUNC_ADD, GL_ONE, GL_ONE},
    {true, GL_FUNC_ADD, GL_DST_COLOR, GL_ZERO},
    {true, GL_FUNC_REVERSE_SUBTRACT, GL_ONE, GL_ONE},
    {true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE},
    {true, GL_FUNC_ADD, GL_ZERO, GL_SRC_ALPHA},
    {true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {true, GL_FUNC_ADD, GL_ONE_MINUS_SRC_ALPHA, GL_ONE},
    {true, GL_FUNC_ADD, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA},
    {true, GL_MIN, GL_ONE, GL_ONE},
    {true, GL_MAX, GL_ONE, GL_ONE},
    {true, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_COLOR},
    {true, GL_FUNC_REVERSE_SUBTRACT, GL_ONE, GL_ONE_MINUS_SRC_COLOR},
}};

void BlendEquation(GLenum equation) {
  if (glBlendEquationEXT != nullptr) glBlendEquationEXT(equation);
}

// The row for any int; modes outside 0..12 behave like mode 1.
KBlendRow BlendRow(int mode) {
  if (mode < 0 || mode >= static_cast<int>(kBlendTable.size())) return kBlendTable[1];
  return kBlendTable[static_cast<size_t>(mode)];
}

}  // namespace

void SetBlendMode(int mode) {
  const KBlendRow row = BlendRow(mode);
  if (!row.enabled) {
    glDisable(GL_BLEND);
    return;
  }
  glEnable(GL_BLEND);
  // Add first, so a row that keeps add never inherits the previous draw's min/max/subtract.
  BlendEquation(GL_FUNC_ADD);
  if (row.equation != GL_FUNC_ADD) BlendEquation(row.equation);
  glBlendFunc(row.source, row.destination);
}

void KRenderState::Apply(int pass) const {
  SetCapability(GL_DEPTH_TEST, depthTest);
  SetCapability(GL_CULL_FACE, culling > 0);
  SetCapability(GL_ALPHA_TEST, alphaTest > 0);
  if (alphaTest > 0) glAlphaFunc(alphaTest == 1 ? GL_GREATER : GL_LESS, alphaThreshold);
  if (culling == 1) {
    glCullFace(GL_BACK);
  } else if (culling == 2) {
    glCullFace(GL_FRONT);
  }
  glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
  SetWriteMasks((colorWrite ? 15u : 0u) | (depthWrite ? 16u : 0u) | (stencilWrite ? 32u : 0u));
  // Later passes of a multi-light mesh add onto the first one.
  SetBlendMode(blend == 0 && pass > 0 ? 1 : blend);
}

void KRenderState::Reset() {
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  SetWriteMasks(15u | 16u);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glCullFace(GL_BACK);
  SetBlendMode(0);
  glColor4f(1, 1, 1, 1);
}

}  // namespace drux
