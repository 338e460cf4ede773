// camera_ops - "Camera", "Camera2" and "PanCamera": executing a camera is drawing its scene.
//
// Znear and Zfar are hundredths of a unit. Camera and Camera2 publish their eye position for the
// cube-map textures (CameraPositionForTextures); PanCamera does not.

#include "bitmap/texture.h"
#include "engine/embedded_file.h"
#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "foundation/color.h"
#include "foundation/diagnostics.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/state.h"
#include "gl/viewport_scope.h"
#include "render/camera.h"
#include "render/operators.h"
#include "render/scene.h"

namespace drux {

namespace {

KScene* SingleScene() {
  const KExecContext& c = ExecContext();
  if (c.sceneInputs.size() != 1) return nullptr;
  return static_cast<KScene*>(c.sceneInputs[0]);
}

void ClearIfAsked(const KExecContext& c, int colorSlot, int clearSlot) {
  if (c.Int(clearSlot) == 0) return;
  const KVector4 col = ColorToRGBA(c.Color(colorSlot));
  const float rgb[3] = {col.x, col.y, col.z};
  ClearColorDepth(rgb);
}

void PublishCameraPosition(const KVector4& p) {
  CameraPositionForTextures() = KVector3{p.x, p.y, p.z};
}

}  // namespace

// Camera and Offscreen Camera share their first eleven parameters.
namespace {
namespace C = params::Camera;
namespace O = params::OffscreenCamera;
static_assert(C::kPosition == O::kPosition && C::kRotation == O::kRotation && C::kFov == O::kFov &&
              C::kZnear == O::kZnear && C::kZfar == O::kZfar && C::kColor == O::kColor &&
              C::kClear == O::kClear);
}  // namespace

KScene* RenderCamera(bool drawScene) {
  InitGLExtensions();
  KScene* scene = SingleScene();
  if (scene == nullptr) return nullptr;
  const KExecContext& c = ExecContext();
  KCamera cam;
  cam.Set(c.Vector(C::kPosition), c.Vector(C::kRotation));
  cam.fov = c.Float(C::kFov);
  cam.zNear = static_cast<float>(c.Int(C::kZnear)) * 0.01f;
  cam.zFar = static_cast<float>(c.Int(C::kZfar)) * 0.01f;
  cam.Apply();
  scene->camera = cam;
  PublishCameraPosition(cam.position);
  ClearIfAsked(c, C::kColor, C::kClear);
  if (drawScene) scene->Render();
  return scene;
}

void ExecCamera() {
  RenderCamera(true);
}

void ExecCamera2() {
  namespace P = params::Camera2;
  InitGLExtensions();
  KScene* scene = SingleScene();
  if (scene == nullptr) return;
  // TimeIndex names time sources the player does not define, so Param is always used as given.
  const KExecContext& c = ExecContext();
  KMatrix34 m;
  const auto file = ReadEmbeddedFile(c.String());
  bool tableBroken = false;
  if (!file || !CameraPathTransform(file->bytes, c.Float(P::kParam), m, &tableBroken)) {
    PrintMessage("Camera2: no usable camera path, drawing from the origin.\n");
  } else if (tableBroken) {
    PrintMessage("Camera2: camera path shorter than its frame range, using its base transform.\n");
  }
  KCamera cam;
  // Only the path's translation drives the camera; it keeps looking along +Y.
  cam.position = {m.m[9], m.m[10], m.m[11], 0.0f};
  cam.fov = c.Float(P::kFov);
  cam.zNear = static_cast<float>(c.Int(P::kZnear)) * 0.01f;
  cam.zFar = static_cast<float>(c.Int(P::kZfar)) * 0.01f;
  cam.Apply();
  PublishCameraPosition(cam.position);
  ClearIfAsked(c, P::kColor, P::kClear);
  scene->Render();
}

void ExecPanCamera() {
  namespace P = params::PanCamera;
  InitGLExtensions();
  KScene* scene = SingleScene();
  if (scene == nullptr) return;
  const KExecContext& c = ExecContext();
  const int slices = c.Int(P::kSlices);
  // No slice has a width or an angle (and FovX / 0 has no value): nothing to draw.
  if (slices < 1) return;
  const auto fovX = static_cast<float>(c.Int(P::kFovX));
  KCamera cam;
  cam.Set(c.Vector(P::kPosition), c.Vector(P::kRotation));
  cam.fov = PanSliceFov(fovX, slices);
  cam.zNear = static_cast<float>(c.Int(P::kZnear)) * 0.01f;
  cam.zFar = static_cast<float>(c.Int(P::kZfar)) * 0.01f;

  const KViewportScope whole;
  const GLint* vp = whole.saved();
  for (int s = 0; s < slices; ++s) {
    const KPanSlice slice = PanSlice(s, slices, fovX, vp[0], vp[2]);
    glViewport(slice.x, vp[1], slice.width, vp[3]);
    cam.ApplySlice(slice.angle, 1.0f);
    scene->Render();
  }
}

}  // namespace drux
