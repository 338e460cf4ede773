// register - the bitmap classes by name, each with its execute routine (operators.h).
#include "bitmap/register.h"

#include <string_view>

#include "bitmap/bitmap.h"
#include "bitmap/operators.h"
#include "bitmap/texture.h"
#include "bitmap/video_texture.h"
#include "engine/class_table.h"

namespace drux {

namespace {

struct KBinding {
  std::string_view className;
  KExecuteRoutine routine;
};

// GL2Bitmap reads a texture back; it belongs with the texture objects and is bound there.
constexpr KBinding kBindings[] = {
    {"Webpage", ExecWebpage},
    {"Blur", ExecBlur},
    {"Brightness / Contrast", ExecBrightnessContrast},
    {"sky", ExecSky},
    {"Dithering", ExecDithering},
    {"Bump", ExecBump},
    {"Cellular", ExecCellular},
    {"Clamp", ExecClamp},
    {"Checker", ExecChecker},
    {"Circle", ExecCircle},
    {"Colorize", ExecColorize},
    {"Color Var", ExecColorVar},
    {"Diffusion", ExecDiffusion},
    {"Displacement", ExecDisplacement},
    {"Fill", ExecFill},
    {"Gradient", ExecGradient},
    {"Hue / Saturation", ExecHueSaturation},
    {"Load JPEG", ExecLoadJPEG},
    {"Load PNG", ExecLoadPNG},
    {"NullJPG", ExecNullJPG},
    {"Maze", ExecMaze},
    {"Mixer", ExecMixer},
    {"Motion", ExecMotion},
    {"Perlin", ExecPerlin},
    {"Plasma", ExecPlasma},
    {"Points", ExecPoints},
    {"Posterize", ExecPosterize},
    {"Rectangle", ExecRectangle},
    {"Resize/Place", ExecResizePlace},
    {"Solarize", ExecSolarize},
    {"Sphere Distort", ExecSphereDistort},
    {"Text", ExecText},
    {"Tone Map", ExecToneMap},
    {"To Normal Map", ExecToNormalMap},
    {"Twirl", ExecTwirl},
    {"UV", ExecUV},
    {"Zoom / Rotate", ExecZoomRotate},
    // Texture objects (texture_ops.cpp).
    {"GL Texture", ExecGLTexture},
    {"GL Texture PNG", ExecGLTexturePNG},
    {"GL CubeMap", ExecGLCubeMap},
    {"GL SetTransform", ExecGLSetTransform},
    {"SelectGLTex", ExecSelectGLTex},
    {"Load AVI", ExecLoadAVI},
};

}  // namespace

void RegisterBitmapOperators() {
  for (const KBinding& b : kBindings) BindExecute(b.className, b.routine);
  SetBitmapFactory(&BitmapFactoryInstance());
  SetOutputFactory(kOutputTexture, &TextureFactoryInstance());
}

}  // namespace drux
