// operators - the execute routines of the bitmap and texture operator classes, one per class.
//
// Each takes no arguments and works through KExecContext (engine/exec_context.h): parameters by
// slot, inputs in bitmapInputs, the result in outputBitmap (outputTexture for the texture
// classes). register.cpp binds each to its class by name.
#pragma once

namespace drux {

// Generators (generators_*.cpp)
void ExecCellular();
void ExecPerlin();
void ExecPlasma();
void ExecMaze();
void ExecMotion();
void ExecPoints();
void ExecChecker();
void ExecCircle();
void ExecRectangle();
void ExecFill();
void ExecGradient();
void ExecText();
void ExecSky();
void ExecWebpage();

// Filters (filters_*.cpp)
void ExecBlur();
void ExecBrightnessContrast();
void ExecDithering();
void ExecBump();
void ExecClamp();
void ExecColorize();
void ExecColorVar();
void ExecDiffusion();
void ExecDisplacement();
void ExecHueSaturation();
void ExecMixer();
void ExecPosterize();
void ExecResizePlace();
void ExecSolarize();
void ExecSphereDistort();
void ExecToneMap();
void ExecToNormalMap();
void ExecTwirl();
void ExecZoomRotate();

// Image loaders (loaders.cpp)
void ExecLoadJPEG();
void ExecNullJPG();
void ExecLoadPNG();

// Texture objects (texture_ops.cpp) and the video texture (video_texture.cpp)
void ExecGLTexture();
void ExecGLTexturePNG();
void ExecGLSetTransform();
void ExecSelectGLTex();
void ExecLoadAVI();  // 0 Time, 1 File

}  // namespace drux
