// register - the render classes by name, each with its execute routine (operators.h) and the file
// that defines it; the light and scene factories and the program-table loader. "renderCol" (both)
// and "SoundTime" have an empty routine and are not bound.
#include "render/register.h"

#include <memory>
#include <mutex>

#include "engine/class_table.h"
#include "engine/output.h"
#include "gl/extensions.h"
#include "render/core/light.h"
#include "render/operators.h"
#include "render/scene.h"
#include "render/shader_program.h"

namespace drux {

namespace {

constexpr KExecuteBinding kBindings[] = {
    DRUX_BINDING("Material", ExecMaterial, "src/render/material_ops.cpp"),
    DRUX_BINDING("Set Material", ExecSetMaterial, "src/render/material_ops.cpp"),
    DRUX_BINDING("Light inf.", ExecLightInf, "src/render/light_ops.cpp"),
    DRUX_BINDING("Light local", ExecLightLocal, "src/render/light_ops.cpp"),
    DRUX_BINDING("Spotlight", ExecSpotlight, "src/render/light_ops.cpp"),
    DRUX_BINDING("Scene", ExecScene, "src/render/scene_ops.cpp"),
    DRUX_BINDING("Camera", ExecCamera, "src/render/camera_ops.cpp"),
    DRUX_BINDING("Camera2", ExecCamera2, "src/render/camera_ops.cpp"),
    DRUX_BINDING("PanCamera", ExecPanCamera, "src/render/camera_ops.cpp"),
    // Shader materials, offscreen rendering and post-processing.
    DRUX_BINDING("Shader", ExecShader, "src/render/shader.cpp"),
    DRUX_BINDING("ShaderMaterial", ExecShaderMaterial, "src/render/super_shader.cpp"),
    DRUX_BINDING("Offscreen Camera", ExecOffscreenCamera, "src/render/offscreen_camera.cpp"),
    DRUX_BINDING("PP BRCR", ExecPPBRCR, "src/render/post_process.cpp"),
    DRUX_BINDING("PP Blur", ExecPPBlur, "src/render/post_process.cpp"),
    DRUX_BINDING("PP HSI", ExecPPHSI, "src/render/post_process.cpp"),
    DRUX_BINDING("PP Sharpen", ExecPPSharpen, "src/render/post_process.cpp"),
    DRUX_BINDING("PP EdgeDetect", ExecPPEdgeDetect, "src/render/post_process.cpp"),
    DRUX_BINDING("PP Posterize", ExecPPPosterize, "src/render/post_process.cpp"),
    DRUX_BINDING("PP Displace", ExecPPDisplace, "src/render/post_process.cpp"),
    DRUX_BINDING("Gen Perlin", ExecGenPerlin, "src/render/post_process.cpp"),
    DRUX_BINDING("ShaderQuad", ExecShaderQuad, "src/render/shader_quad.cpp"),
    DRUX_BINDING("ShaderQuadTex", ExecShaderQuadTex, "src/render/shader_quad.cpp"),
    DRUX_BINDING("Overlay", ExecOverlay, "src/render/overlay_ops.cpp"),
    DRUX_BINDING("Lines", ExecLines, "src/render/overlay_ops.cpp"),
    // Textures rendered from scenes or other textures, and a texture read back to a bitmap.
    DRUX_BINDING("GL CubeMap", ExecGLCubeMap, "src/render/texture_target_ops.cpp"),
    DRUX_BINDING("Resize", ExecResize, "src/render/texture_target_ops.cpp"),
    DRUX_BINDING("GL2Bitmap", ExecGL2Bitmap, "src/render/texture_target_ops.cpp"),
};

template <typename T>
class KSimpleFactory : public KOutputFactory {
 public:
  std::unique_ptr<KOutputObject> Create() override { return std::make_unique<T>(); }
};

KSimpleFactory<KLight>& LightFactory() {
  static KSimpleFactory<KLight> f;
  return f;
}
KSimpleFactory<KScene>& SceneFactory() {
  static KSimpleFactory<KScene> f;
  return f;
}

}  // namespace

void RegisterRenderOperators() {
  static std::once_flag bound;  // fixtures call this again; the classes bind once
  std::call_once(bound, [] { BindExecutes(kBindings); });
  SetOutputFactory(kOutputLight, &LightFactory());
  SetOutputFactory(kOutputScene, &SceneFactory());
  SetShaderTableLoader(LoadShaderTable);
}

}  // namespace drux
