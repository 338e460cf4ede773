// register - the bitmap classes by name, each with its execute routine (operators.h) and the file
// that defines it; installs the bitmap and texture factories.
#include "bitmap/register.h"

#include <mutex>

#include "bitmap/bitmap.h"
#include "bitmap/operators.h"
#include "bitmap/texture.h"
#include "engine/class_table.h"

namespace drux {

namespace {

// "UV" draws objects and is bound by the meshes; "GL CubeMap" also renders scenes and is bound by
// the render subsystem; "GL2Bitmap" reads render targets back and is bound there too.
constexpr KExecuteBinding kBindings[] = {
    DRUX_BINDING("Webpage", ExecWebpage, "src/bitmap/generators_shapes.cpp"),
    DRUX_BINDING("Blur", ExecBlur, "src/bitmap/filters_blur.cpp"),
    DRUX_BINDING("Brightness / Contrast", ExecBrightnessContrast, "src/bitmap/filters_color.cpp"),
    DRUX_BINDING("sky", ExecSky, "src/bitmap/generators_sky.cpp"),
    DRUX_BINDING("Dithering", ExecDithering, "src/bitmap/filters_dither.cpp"),
    DRUX_BINDING("Bump", ExecBump, "src/bitmap/filters_shade.cpp"),
    DRUX_BINDING("Cellular", ExecCellular, "src/bitmap/generators_noise.cpp"),
    DRUX_BINDING("Clamp", ExecClamp, "src/bitmap/filters_color.cpp"),
    DRUX_BINDING("Checker", ExecChecker, "src/bitmap/generators_shapes.cpp"),
    DRUX_BINDING("Circle", ExecCircle, "src/bitmap/generators_shapes.cpp"),
    DRUX_BINDING("Colorize", ExecColorize, "src/bitmap/filters_color.cpp"),
    DRUX_BINDING("Color Var", ExecColorVar, "src/bitmap/filters_color.cpp"),
    DRUX_BINDING("Diffusion", ExecDiffusion, "src/bitmap/filters_shade.cpp"),
    DRUX_BINDING("Displacement", ExecDisplacement, "src/bitmap/filters_distort.cpp"),
    DRUX_BINDING("Fill", ExecFill, "src/bitmap/generators_shapes.cpp"),
    DRUX_BINDING("Gradient", ExecGradient, "src/bitmap/generators_shapes.cpp"),
    DRUX_BINDING("Hue / Saturation", ExecHueSaturation, "src/bitmap/filters_color.cpp"),
    DRUX_BINDING("Load JPEG", ExecLoadJPEG, "src/bitmap/loaders.cpp"),
    DRUX_BINDING("Load PNG", ExecLoadPNG, "src/bitmap/loaders.cpp"),
    DRUX_BINDING("NullJPG", ExecNullJPG, "src/bitmap/loaders.cpp"),
    DRUX_BINDING("Maze", ExecMaze, "src/bitmap/generators_walk.cpp"),
    DRUX_BINDING("Mixer", ExecMixer, "src/bitmap/filters_mixer.cpp"),
    DRUX_BINDING("Motion", ExecMotion, "src/bitmap/generators_walk.cpp"),
    DRUX_BINDING("Perlin", ExecPerlin, "src/bitmap/generators_noise.cpp"),
    DRUX_BINDING("Plasma", ExecPlasma, "src/bitmap/generators_noise.cpp"),
    DRUX_BINDING("Points", ExecPoints, "src/bitmap/generators_walk.cpp"),
    DRUX_BINDING("Posterize", ExecPosterize, "src/bitmap/filters_color.cpp"),
    DRUX_BINDING("Rectangle", ExecRectangle, "src/bitmap/generators_shapes.cpp"),
    DRUX_BINDING("Resize/Place", ExecResizePlace, "src/bitmap/filters_place.cpp"),
    DRUX_BINDING("Solarize", ExecSolarize, "src/bitmap/filters_color.cpp"),
    DRUX_BINDING("Sphere Distort", ExecSphereDistort, "src/bitmap/filters_distort.cpp"),
    DRUX_BINDING("Text", ExecText, "src/bitmap/generators_text.cpp"),
    DRUX_BINDING("Tone Map", ExecToneMap, "src/bitmap/filters_color.cpp"),
    DRUX_BINDING("To Normal Map", ExecToNormalMap, "src/bitmap/filters_shade.cpp"),
    DRUX_BINDING("Twirl", ExecTwirl, "src/bitmap/filters_distort.cpp"),
    DRUX_BINDING("Zoom / Rotate", ExecZoomRotate, "src/bitmap/filters_distort.cpp"),
    // Texture objects and the video texture.
    DRUX_BINDING("GL Texture", ExecGLTexture, "src/bitmap/texture_ops.cpp"),
    DRUX_BINDING("GL Texture PNG", ExecGLTexturePNG, "src/bitmap/texture_ops.cpp"),
    DRUX_BINDING("GL SetTransform", ExecGLSetTransform, "src/bitmap/texture_ops.cpp"),
    DRUX_BINDING("SelectGLTex", ExecSelectGLTex, "src/bitmap/texture_ops.cpp"),
    DRUX_BINDING("Load AVI", ExecLoadAVI, "src/bitmap/video_texture.cpp"),
};

}  // namespace

// Only the binding of kBindings is guarded. Installing the bitmap factory and the texture output
// factory happens on every call, so each call sets both again to whatever the two Instance
// functions return.
void RegisterBitmapOperators() {
  static std::once_flag bound;  // fixtures call this again; the classes bind once
  // std::call_once makes a concurrent caller wait until the first binding has finished. If
  // BindExecutes throws, the flag stays unset and the next call tries the binding again.
  std::call_once(bound, [] { BindExecutes(kBindings); });
  // This sits outside call_once, so a later call puts this factory back even after other code has
  // installed a different one.
  SetBitmapFactory(&BitmapFactoryInstance());
  // Each texture output made through this factory starts as a new, empty KTexture. Its constructor
  // reads the GL limits once a context exists, and until then it caches nothing.
  SetOutputFactory(kOutputTexture, &TextureFactoryInstance());
}

}  // namespace drux
