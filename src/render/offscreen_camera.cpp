// offscreen_camera - the Offscreen Camera: a camera whose picture becomes its output texture,
// optionally with depth of field (a focus image from the scene's depth, two shrinking blurs of the
// picture, and a composite that picks between sharp and blurred by focus).

#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/queries.h"
#include "gl/state.h"
#include "mesh/object.h"
#include "mesh/object_list.h"
#include "render/camera.h"
#include "render/operators.h"
#include "render/render_target.h"
#include "render/scene.h"
#include "render/shader.h"
#include "render/shader_program.h"

namespace drux {

namespace {

namespace P = params::OffscreenCamera;

// Znear and Zfar are given in hundredths, so 10 becomes 0.1.
KCamera CameraFromParameters(const KExecContext& c) {
  KCamera cam;
  cam.Set(c.Vector(P::kPosition), c.Vector(P::kRotation));
  cam.fov = c.Float(P::kFov);
  cam.zNear = static_cast<float>(c.Int(P::kZnear)) * 0.01f;
  cam.zFar = static_cast<float>(c.Int(P::kZfar)) * 0.01f;
  return cam;
}

// Prepares a texture just rendered for sampling by the next pass.
void AsPlainSource(KTexture& t) {
  t.envMode = 0;
  t.mappingChannel = 1;
}

}  // namespace

void ExecOffscreenCamera() {
  InitGLExtensions();
  KExecContext& c = ExecContext();
  auto* output = static_cast<KTexture*>(c.outputTexture);
  // Returns without drawing when there is no output texture or when there is not exactly one
  // non-null scene input.
  if (output == nullptr || c.sceneInputs.size() != 1 || c.sceneInputs[0] == nullptr) return;
  auto* scene = static_cast<KScene*>(c.sceneInputs[0]);

  int w = 0, h = 0;
  GetViewportSize(w, h);
  ApplyResolution(c.Int(P::kOffscreenRes), w, h);
  const bool dof = c.Int(P::kDOF) != 0;
  // Focus-only mode writes the focus image straight into the output and skips the picture, whether
  // or not DOF is set.
  const bool focusOnly = c.Int(P::kDOFDEPTH) == 1;
  KDofScratch& scratch = DofScratch();
  // With DOF the sharp picture goes to scratch, because the output receives the composite at the
  // end.
  KTexture& colorTarget = dof ? scratch.color : *output;
  KTexture& focusTarget = focusOnly ? *output : scratch.focus;

  // Without DOF and without focus-only, this single render is the whole result.
  if (!focusOnly) {
    BeginRender(colorTarget, w, h, false, true, 0, false, true);
    RenderCamera(c.Int(P::kRender) != 0);
    EndRender(colorTarget);
    if (!dof) return;
  }

  // Focus pass: the scene's geometry alone, grey by distance from the focal plane.
  AsPlainSource(colorTarget);
  BeginRender(focusTarget, w, h, false, true, 0, false, true);
  const float black[3] = {0, 0, 0};
  ClearColorDepth(black);
  KCamera cam = CameraFromParameters(c);
  cam.Apply();
  KShader focus;
  focus.programSlot = kDofSlot;
  focus.blend = 0;
  focus.depthTest = true;
  // DOFFar and DOFFocal are in hundredths, like Znear and Zfar.
  focus.param = {static_cast<float>(c.Int(P::kDOFFar)) * 0.01f,
                 static_cast<float>(c.Int(P::kDOFFocal)) * 0.01f, 0, 0};
  focus.Apply(0);
  for (KObjectList* list : scene->objectLists) {
    if (list == nullptr) continue;
    for (int i = 0; i < list->size(); ++i) {
      // Every object of every list is drawn under the focus shader; null lists and null objects
      // are skipped.
      if (KBaseObject* o = list->At(i)) o->Draw(nullptr, 0, true, 0);
    }
  }
  focus.Unapply();
  EndRender(focusTarget);
  if (focusOnly) return;

  // Half- and quarter-size blurs of the sharp picture.
  KShader blur = PassShader(kFirstPostSlot + 1);
  blur.param = {1, 0, 1, 0};
  // param2 y and z carry the source size, here the full picture.
  blur.param2 = {0, static_cast<float>(w), static_cast<float>(h), 0};
  blur.setTexture(&colorTarget, 0);
  // The sizes use integer division, so a width of 1023 gives 511 here and 255 at the quarter.
  BeginRender(scratch.half, w / 2, h / 2, false, true, 0, true, true);
  blur.Apply(0);
  DrawTextureScreenQuad(colorTarget);
  blur.Unapply();
  EndRender(scratch.half);

  AsPlainSource(scratch.half);
  // The second blur reads the half image, so its source size is halved to match.
  blur.param2 = {1, static_cast<float>(w / 2), static_cast<float>(h / 2), 0};
  blur.setTexture(&scratch.half, 0);
  BeginRender(scratch.quarter, w / 4, h / 4, false, true, 0, true, true);
  blur.Apply(0);
  DrawTextureScreenQuad(scratch.half);
  blur.Unapply();
  EndRender(scratch.quarter);

  // Composite into the output.
  AsPlainSource(focusTarget);
  AsPlainSource(scratch.quarter);
  BeginRender(*output, w, h, false, true, 0, false, true);
  // The composite samples the sharp picture, focus, half and quarter images through units 0 to 3.
  KShader composite = PassShader(kDofSlot + 1);
  composite.setTexture(&colorTarget, 0);
  composite.setTexture(&focusTarget, 1);
  composite.setTexture(&scratch.half, 2);
  composite.setTexture(&scratch.quarter, 3);
  composite.Apply(0);
  DrawTextureScreenQuad(colorTarget);
  composite.Unapply();
  EndRender(*output);
}

}  // namespace drux
