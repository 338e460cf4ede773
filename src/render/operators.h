// operators - the execute routines of the material, light, scene and camera classes.
//
// Routines take no arguments and work through ExecContext(); each is named after its class.
// Materials: material_ops.cpp. Lights: light_ops.cpp. Scene: scene_ops.cpp. Cameras:
// camera_ops.cpp.
#pragma once

namespace drux {

class KObjectList;
class KScene;
class KTextureProxy;
struct KRenderState;

void ExecMaterial();
void ExecSetMaterial();

// Shared by the material-like classes (Material, Shader): the output list refreshed from the one
// object input, or null (output left as it was) without exactly one object input; texture slot i
// from texture input i for the first eight inputs; the render-state block Blend, DepthTest,
// DepthWrite, Culling, Wireframe, AlphaTest, Treshhold whose Blend parameter is in `blendSlot`.
KObjectList* RefreshFromSingleObjectInput();
void TexturesFromInputs(KTextureProxy& proxy);
KRenderState RenderStateFromSlots(int blendSlot);

void ExecLightInf();
void ExecLightLocal();
void ExecSpotlight();

void ExecScene();

void ExecCamera();
void ExecCamera2();
void ExecPanCamera();

// The camera parameter block shared by Camera and the Offscreen Camera (Position, Rotation, Fov,
// Znear, Zfar, Color, Clear in slots 0..10): sets up the camera of the single scene input, clears
// when asked, and draws the scene when drawScene. Returns the scene, or null (nothing drawn)
// without exactly one scene input.
KScene* RenderCamera(bool drawScene);

}  // namespace drux
