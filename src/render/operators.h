// operators - the execute routines of the material, light, scene and camera classes.
//
// Routines take no arguments and work through ExecContext(); each is named after its class.
// Materials: material_ops.cpp. Lights: light_ops.cpp. Scene: scene_ops.cpp. Cameras:
// camera_ops.cpp.
#pragma once

namespace drux {

class KScene;

void ExecMaterial();
void ExecSetMaterial();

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
