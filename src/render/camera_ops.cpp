// camera_ops - "Camera", "Camera2" and "PanCamera": executing a camera is drawing its scene.
//
// Znear and Zfar are hundredths of a unit. Camera and Camera2 publish their eye position for the
// cube-map textures (CameraPositionForTextures); PanCamera does not.
#include <GL/gl.h>

#include "bitmap/texture.h"
#include "engine/embedded_file.h"
#include "engine/exec_context.h"
#include "foundation/color.h"
#include "foundation/diagnostics.h"
#include "gl/extensions.h"
#include "gl/state.h"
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

KScene* RenderCamera(bool drawScene) {
  InitGLExtensions();
  KScene* scene = SingleScene();
  if (scene == nullptr) return nullptr;
  // Slots: Position 0-2, Rotation 3-5, Fov 6, Znear 7, Zfar 8, Color 9, Clear 10.
  const KExecContext& c = ExecContext();
  KCamera cam;
  cam.Set(c.Vector(0), c.Vector(3));
  cam.fov = c.Float(6);
  cam.zNear = static_cast<float>(c.Int(7)) * 0.01f;
  cam.zFar = static_cast<float>(c.Int(8)) * 0.01f;
  cam.Apply();
  scene->camera = cam;
  PublishCameraPosition(cam.position);
  ClearIfAsked(c, 9, 10);
  if (drawScene) scene->Render();
  return scene;
}

void ExecCamera() {
  RenderCamera(true);
}

void ExecCamera2() {
  InitGLExtensions();
  KScene* scene = SingleScene();
  if (scene == nullptr) return;
  // Slots: Param 0, File 1, TimeIndex 2, Fov 3, Znear 4, Zfar 5, Color 6, Clear 7. TimeIndex
  // names time sources the player does not define, so Param is always used as given.
  const KExecContext& c = ExecContext();
  KMatrix34 m;
  const auto file = ReadEmbeddedFile(c.String());
  bool tableBroken = false;
  if (!file || !CameraPathTransform(file->bytes, c.Float(0), m, &tableBroken)) {
    PrintMessage("Camera2: no usable camera path, drawing from the origin.\n");
  } else if (tableBroken) {
    PrintMessage("Camera2: camera path shorter than its frame range, using its base transform.\n");
  }
  KCamera cam;
  // Only the path's translation drives the camera; it keeps looking along +Y.
  cam.position = {m.m[9], m.m[10], m.m[11], 0.0f};
  cam.fov = c.Float(3);
  cam.zNear = static_cast<float>(c.Int(4)) * 0.01f;
  cam.zFar = static_cast<float>(c.Int(5)) * 0.01f;
  cam.Apply();
  PublishCameraPosition(cam.position);
  ClearIfAsked(c, 6, 7);
  scene->Render();
}

void ExecPanCamera() {
  InitGLExtensions();
  KScene* scene = SingleScene();
  if (scene == nullptr) return;
  // Slots: Position 0-2, Rotation 3-5, FovX 6, FovY_not_used 7, Znear 8, Zfar 9, Slices 10.
  const KExecContext& c = ExecContext();
  const int slices = c.Int(10);
  // No slice has a width or an angle (and FovX / 0 has no value): nothing to draw.
  if (slices < 1) return;
  const auto fovX = static_cast<float>(c.Int(6));
  KCamera cam;
  cam.Set(c.Vector(0), c.Vector(3));
  cam.fov = PanSliceFov(fovX, slices);
  cam.zNear = static_cast<float>(c.Int(8)) * 0.01f;
  cam.zFar = static_cast<float>(c.Int(9)) * 0.01f;

  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  for (int s = 0; s < slices; ++s) {
    const KPanSlice slice = PanSlice(s, slices, fovX, vp[0], vp[2]);
    glViewport(slice.x, vp[1], slice.width, vp[3]);
    cam.ApplySlice(slice.angle, 1.0f);
    scene->Render();
  }
  glViewport(vp[0], vp[1], vp[2], vp[3]);
}

}  // namespace drux
