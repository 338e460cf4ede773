// operators - the execute routines of the render classes and the pieces they share.
//
// Routines take no arguments and work through ExecContext(); each is named after its class and
// register.cpp binds it, naming its file. Materials: material_ops.cpp. Lights: light_ops.cpp.
// Scene: scene_ops.cpp. Cameras: camera_ops.cpp. Shader materials: shader.cpp, super_shader.cpp.
// Textures drawn on the card: offscreen_camera.cpp, texture_target_ops.cpp, post_process.cpp,
// shader_quad.cpp, overlay_ops.cpp.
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

void ExecShader();
void ExecShaderMaterial();

// Classes that draw into textures.
void ExecOffscreenCamera();
// GL CubeMap: six bitmaps through the texture objects' builder, or one scene rendered face by
// face.
void ExecGLCubeMap();
void ExecResize();
void ExecGL2Bitmap();

// Post-processing and generated textures.
void ExecPPBRCR();
void ExecPPBlur();
void ExecPPHSI();
void ExecPPSharpen();
void ExecPPEdgeDetect();
void ExecPPPosterize();
void ExecPPDisplace();
void ExecGenPerlin();
void ExecShaderQuad();
void ExecShaderQuadTex();
void ExecOverlay();
void ExecLines();

}  // namespace drux
