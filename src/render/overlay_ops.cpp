// overlay_ops - Overlay (repeated copies of a texture over the current target) and Lines (the
// handwriting strokes of the script layer, drawn into a texture as joined quads whose width
// follows the pen speed).

#include <algorithm>
#include <cmath>

#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "foundation/color.h"
#include "foundation/random.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/matrix_scope.h"
#include "gl/overlay.h"
#include "gl/queries.h"
#include "gl/state.h"
#include "render/core/material.h"
#include "render/operators.h"
#include "render/post_process.h"
#include "render/render_target.h"
#include "script/point_list.h"

namespace drux {

// [SECTION] Overlay

void ExecOverlay() {
  namespace P = params::Overlay;
  InitGLExtensions();
  const KExecContext& c = ExecContext();
  if (c.textureInputs.empty() || c.textureInputs[0] == nullptr) return;
  const auto* input = static_cast<const KTexture*>(c.textureInputs[0]);
  // An input that is not valid draws nothing.
  if (!input->valid) return;
  const KVector3 pos = c.Vector(P::kPos);
  const KVector3 delta = c.Vector(P::kDeltaPos);
  // Half of Pos.z is the base scale, so z = 2 draws at scale 1.
  const float scale = pos.z * 0.5f;
  // The z of DeltaPos is a per-copy growth in ten-thousandths.
  const float dz = delta.z * 0.0001f;
  // The class allows 1..40; a larger value from a file or a script would make the jittered path
  // (Count x Count matrix steps) run for ever.
  const int count = std::clamp(c.Int(P::kCount), 0, 40);
  const int noise = c.Int(P::kNoise);

  const KOverlay2D overlay(true);
  KTexture tex;
  // A separate texture object shares the input, so the mapping and environment set here never
  // change the input's own fields.
  tex.shareFrom(*input);
  tex.mappingChannel = 1;
  tex.envMode = 1;
  KMaterial m;
  // Brightness 0..255 becomes a grey diffuse; 128 gives about 0.502.
  const float b = static_cast<float>(c.Int(P::kBrightness)) / 255.0f;
  m.diffuse = {b, b, b, 1};
  m.blend = c.Int(P::kBlend);
  m.lightMode = 0;
  // With depth off, each copy draws over the earlier ones regardless of depth.
  m.depthTest = false;
  m.depthWrite = false;
  m.setTexture(&tex, 0);
  m.Apply(0);
  // Seeded with Noise, so equal Noise values repeat the same jitter on every execution.
  KRandom random(static_cast<uint32_t>(noise));

  // Resets the modelview to the base placement; every jittered copy restarts from it.
  auto base = [&] {
    glLoadIdentity();
    glTranslatef(pos.x, pos.y, 0);
    glScalef(scale, scale, scale);
  };
  base();
  // Each copy is drawn before the next transform is built, so the first copy sits at the base.
  // Copy i+1 is scaled by f to the power count, where f = i*dz + 1. With dz 0.001 and count 10,
  // copy 6 gets 1.005^10, about 1.051.
  if (noise != 0) {
    const float dx = delta.x * 0.1f, dy = delta.y * 0.1f;
    for (int i = 0; i < count; ++i) {
      DrawTextureQuadHere(tex);
      const float jx = (random.nextAround(0.5f) - 0.5f) * dx;
      const float jy = (random.nextAround(0.5f) - 0.5f) * dy;
      const float f = static_cast<float>(i) * dz + 1;
      base();
      for (int k = 0; k < count; ++k) glScalef(f, f, 1);
      glTranslatef(jx, jy, 0);
    }
  } else {
    // Steps accumulate: each copy is shifted by DeltaPos.xy/100 and scaled by 1 + dz relative to
    // the one before, so DeltaPos.x = 50 moves 0.5 per copy.
    const float dx = delta.x * 0.01f, dy = delta.y * 0.01f;
    for (int i = 0; i < count; ++i) {
      DrawTextureQuadHere(tex);
      glTranslatef(dx, dy, 0);
      glScalef(1 + dz, 1 + dz, 1);
    }
  }
  // Restores the neutral state before the scope objects above end.
  m.Unapply();
}

// [SECTION] Lines

void ExecLines() {
  namespace P = params::Lines;
  InitGLExtensions();
  const KExecContext& c = ExecContext();
  auto* output = static_cast<KTexture*>(c.outputTexture);
  if (output == nullptr) return;
  int w = 0, h = 0;
  GetViewportSize(w, h);
  ApplyResolution(c.Int(P::kOffscreenRes), w, h);
  BeginRender(*output, w, h, false, true, 0, false, true);
  const KVector4 bg = ColorToRGBA(c.Color(P::kBGColor));
  const float bgRGB[3] = {bg.x, bg.y, bg.z};
  ClearColorDepth(bgRGB);

  // A 500 by 500 page. Y is negated at each point and the origin is raised by 400, so strokes run
  // downward from there.
  const KOrthoProjection page(0, 500, 0, 500, -1, 10);
  glLoadIdentity();
  glTranslatef(c.Float(P::kX), c.Float(P::kY) + 400, 0);

  KVector4 lineColor = ColorToRGBA(c.Color(P::kLineColor));
  lineColor.w = 1;
  // Alpha is forced to 1 and blending is off, so the lines are opaque over the background.
  KMaterial m = UnlitMaterial(lineColor);
  m.blend = 0;
  m.depthTest = false;
  m.depthWrite = false;
  // With culling off, the quads draw whatever their winding.
  m.culling = 0;
  m.Apply(0);

  const float widthMin = c.Float(P::kLineWidthMin), widthMax = c.Float(P::kLineWidthMax),
              size = c.Float(P::kSize);
  const KPointList& points = PointList();
  // Only complete pairs: an odd count never reads half a pair.
  const int pairs = points.hasLine() ? points.size() / 2 : 0;
  const int32_t* data = points.data();
  bool strokeStart = true;
  KVector3 prev, quadPrev[4];
  float width = 0;
  for (int i = 0; i < pairs; ++i) {
    const int32_t x = data[2 * i], y = data[2 * i + 1];
    // A coordinate below -999 marks a pen lift: the next point starts a new stroke.
    if (x < -999 || y < -999) {
      strokeStart = true;
      continue;
    }
    // z carries the width from the previous step, so each point's width reflects the speed before
    // it.
    KVector3 p{size * static_cast<float>(x), -size * static_cast<float>(y), width};
    // At a stroke start prev equals p, both with width 0. The quad collapses to one point and only
    // seeds quadPrev.
    if (strokeStart) {
      prev = p;
      width = 0;
      p.z = 0;
      prev.z = 0;
    }
    const float a = std::atan2(p.y - prev.y, p.x - prev.x);
    const float s = std::sin(a), co = std::cos(a);
    KVector3 quad[4] = {{prev.x - s * prev.z / 2, prev.y + co * prev.z / 2, 0},
                        {prev.x + s * prev.z / 2, prev.y - co * prev.z / 2, 0},
                        {p.x + s * p.z / 2, p.y - co * p.z / 2, 0},
                        {p.x - s * p.z / 2, p.y + co * p.z / 2, 0}};
    if (strokeStart) {
      for (int k = 0; k < 4; ++k) quadPrev[k] = quad[k];
    }
    // The new quad starts on the previous quad's end edge, so consecutive segments join without
    // gaps.
    quad[0] = quadPrev[3];
    quad[1] = quadPrev[2];
    DrawQuad(quad);
    for (int k = 0; k < 4; ++k) quadPrev[k] = quad[k];

    const float d = std::hypot(p.x - prev.x, p.y - prev.y);
    // A longer step (faster pen) gives a thinner line. With WidthMax 4, WidthMin 1 and d = 10, t =
    // 4/10.02 is about 0.4 and is raised to 1. A width of 3 then becomes (1 + 6)/3, about 2.33. If
    // WidthMin exceeds WidthMax, WidthMin wins.
    float t = widthMax / (d + 0.02f);
    t = std::min(widthMax, t);
    t = std::max(t, widthMin);
    width = (t + 2 * width) / 3;
    prev = p;
    strokeStart = false;
  }
  // The material is unapplied before the render target ends.
  m.Unapply();
  EndRender(*output);
}

}  // namespace drux
