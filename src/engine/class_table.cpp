// class_table - registration of the 105 operator classes.
//
// The rows below are the file format: each class's parameters in slot order. Names are written
// exactly as project files and scripts use them, blanks included ("Seed ", "TimeIndex ").
// Execute routines are bound by name from the subsystems' register files (BindExecutes); the
// classes whose routine is empty simply never get one.
#include "engine/class_table.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/output.h"
#include "engine/time_channel.h"

namespace drux {

namespace {

// One parameter row of the table, before slots are assigned.
struct ParamRow {
  // Copied into KParamDesc::name exactly as written; lookups by scripts and files compare the
  // whole text, so a trailing blank is part of the name.
  const char* name;
  // One of kParamInt, kParamHiddenInt, kParamFloat, kParamColor, kParamString, kParamVector or
  // kParamPlaceholder, set only by the builders below; it decides how many slots the parameter
  // takes and whether DefaultSlots writes its default.
  int8_t type;
  // The default as raw 32 bits: an integer reinterpreted modulo 2^32 (so -1 is stored as
  // 0xFFFFFFFF), a float by bit_cast, a colour as its packed value. Strings, vectors and
  // placeholders keep 0 here.
  uint32_t def;
  // The upper bound in the same encoding as def. For colours every bit is set; for strings this
  // field carries the KStringKind instead of a bound.
  uint32_t max;
  // Set only by the three-number V builder; without it RegisterClass leaves the vector's three
  // slots as KOperatorClass{} holds them.
  bool hasVectorDefault;
  // The vector default per component, written by RegisterClass as float bit patterns into three
  // consecutive default slots.
  float vec[3];
};

// Integer parameter. A negative default or bound is converted to uint32_t modulo 2^32, so Mesh
// Options' SmoothingAngle default of -1 is stored as 0xFFFFFFFF and must be read back as int32 to
// mean -1.
ParamRow I(const char* n, int32_t d, int32_t m) {
  return {n, kParamInt, static_cast<uint32_t>(d), static_cast<uint32_t>(m), false, {}};
}
ParamRow H(const char* n, int32_t d, int32_t m) {
  return {n, kParamHiddenInt, static_cast<uint32_t>(d), static_cast<uint32_t>(m), false, {}};
}
ParamRow F(const char* n, float d, float m) {
  return {n, kParamFloat, std::bit_cast<uint32_t>(d), std::bit_cast<uint32_t>(m), false, {}};
}
// Colour parameter: the packed 32-bit colour is stored as given, and the bound has all bits set so
// any colour value is in range.
ParamRow C(const char* n, uint32_t d) {
  return {n, kParamColor, d, 0xFFFFFFFFu, false, {}};
}
// String parameter: it has no default, and the kind (text, file or code) travels in the max field.
ParamRow S(const char* n, KStringKind kind) {
  return {n, kParamString, 0, kind, false, {}};
}
// Vector parameter without a default: its three slots keep what KOperatorClass{} gives them.
ParamRow V(const char* n) {
  return {n, kParamVector, 0, 0, false, {}};
}
// Vector parameter whose three components become default slots, e.g. GL SetTransform's Scale 1, 1,
// 1.
ParamRow V(const char* n, float x, float y, float z) {
  return {n, kParamVector, 0, 0, true, {x, y, z}};
}
// Placeholder parameter with neither default nor bound; it still occupies the slots SlotCount
// gives its type.
ParamRow P(const char* n) {
  return {n, kParamPlaceholder, 0, 0, false, {}};
}

// One class as the table states it: position is its index in the class table (1 to 105 here), and
// params lists its parameters in file order. The initializer lists' backing arrays live as long as
// the static kClassRows that holds them.
struct ClassRow {
  int position;
  const char* name;
  int32_t outputKind;
  int32_t lifetime;
  int32_t classType;
  std::initializer_list<ParamRow> params;
};

// clang-format off
const ClassRow kClassRows[] = {
    {1, "Save", kOutputSave, kLifetimeReplace, kClassSave,
     {I("index", 128, 128),
      S("Save", kStringText)}},
    {2, "Load", kOutputLoad, kLifetimeReplace, kClassLoad,
     {I("index", 128, 128),
      S("Load", kStringText)}},
    {3, "Webpage", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      S("Url", kStringText)}},
    {4, "Blur", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("X", 1, 100),
      I("Y", 1, 100),
      I("Mul", 32, 255),
      I("Iterations", 1, 4),
      I("Boundary", 0, 1)}},
    {5, "Brightness / Contrast", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Brightness", 127, 256),
      I("Contrast", 50, 256),
      F("Gamma", 1.0f, 20.0f)}},
    {6, "sky", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      F("solarElevation", 0.5f, 2.0f),
      F("turbidity", 1.0f, 10.0f),
      F("GPRed", 0.2f, 1.0f),
      F("GPGreen", 0.2f, 1.0f),
      F("GPBlue", 0.2f, 1.0f),
      F("SolarIntensity", 1.0f, 1.0f),
      F("SolarTempInKelvin", 4400.0f, 100000.0f)}},
    {7, "Dithering", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("BitDepth", 6, 7),
      I("Algorithm", 0, 1)}},
    {8, "Bump", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Azimuth", 60, 360),
      I("Elevation", 5, 90),
      I("Force", 20, 255),
      I("Mul", 100, 1000)}},
    {9, "Cellular", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      I("Cells", 4, 255),
      I("Seed", 0, 255),
      I("Func", 0, 3),
      I("Amp", 400, 2000),
      I("Var", 0, 255),
      V("Basis", 1.0f, 0.0f, 0.0f)}},
    {10, "Clamp", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {C("Color", 0xFF000000u),
      I("Min", 0, 640000),
      I("Max", 255, 640000),
      I("Type", 1, 1)}},
    {11, "Checker", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      I("U", 4, 10),
      I("V", 4, 10)}},
    {12, "Circle", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      I("PosX", 256, 4096),
      I("PosY", 256, 4096),
      I("InnerRadius", 252, 4096),
      I("OuterRadius", 256, 4096)}},
    {13, "Colorize", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {C("DarkColor", 0xFF000000u),
      C("MiddleColor", 0xFF7F0000u),
      C("LightColor", 0xFFFF007Fu),
      I("Weight", 128, 254)}},
    {14, "Color Var", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("GreenMangenta", 128, 255),
      I("YellowBlue", 128, 255),
      I("BlackWhite", 128, 255)}},
    {15, "Diffusion", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Val", 255, 255),
      I("Strength", 20, 50),
      I("Falloff", 1, 255),
      I("Direction", 1, 3)}},
    {16, "Displacement", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("ShiftX", 128, 1024),
      I("ShiftY", 128, 1024)}},
    {17, "Fill", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      C("Color", 0xFFFFFFFFu)}},
    {18, "GL2Bitmap", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("dummy", 1, 8)}},
    {19, "Gradient", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      I("Min", 0, 4096),
      I("Max", 511, 4095),
      I("IntensityMin", 0, 255),
      I("IntensityMax", 255, 255),
      I("ErrorDiffusion", 0, 1)}},
    {20, "Hue / Saturation", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Hue", 60, 360),
      I("Saturation", 127, 255)}},
    {21, "Load JPEG", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("ImgNo", 0, 19),
      I("FitScreen", 0, 1)}},
    {22, "Load PNG", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("ImgNo", 0, 19),
      S("File", kStringFile),
      I("FitScreen", 0, 1)}},
    {23, "NullJPG", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Dummy", 0, 0),
      P("Hui")}},
    {24, "Maze", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      I("StartPosX", 128, 4096),
      I("StartPosY", 147, 4096),
      I("Seed", 0, 65535),
      I("Iterations", 2000, 65535),
      I("Length", 228, 255),
      I("LengthVariation", 0, 255)}},
    {25, "Mixer", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Type", 0, 15)}},
    {26, "Motion", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      I("Iterations", 1000, 65535),
      I("Seed", 0, 65535),
      I("WalkLength", 0, 255),
      I("Probability", 0, 4096),
      I("Type", 0, 1)}},
    {27, "Perlin", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      I("Octave", 4, 8),
      I("Seed", 0, 255),
      I("AmpScale", 64, 255),
      I("Func", 0, 5)}},
    {28, "Plasma", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      V("ScaleX", 0.5f, 5.0f, 0.0f),
      V("ScaleY", 2.0f, 5.0f, 0.0f),
      V("AmplitudeX", 5.0f, 2.0f, 0.0f),
      V("AmplitudeY", 2.0f, 1.0f, 0.0f)}},
    {29, "Points", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      C("Color", 0xFFFFFFFFu),
      I("Count", 1000, 200000),
      I("Seed", 0, 255)}},
    {30, "Posterize", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Level", 8, 255)}},
    {31, "Rectangle", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      I("PosX", 10, 4096),
      I("PosY", 10, 4096),
      I("SizeX", 100, 4096),
      I("SizeY", 100, 4096)}},
    {32, "Resize/Place", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      I("Filtering", 0, 1),
      I("PosX", 0, 4096),
      I("PosY", 0, 4096),
      I("SizeX", 512, 4096),
      I("SizeY", 512, 4096)}},
    {33, "Solarize", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Amount", 128, 255)}},
    {34, "Sphere Distort", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("MappingType", 1, 1)}},
    {35, "Text", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      S("Text", kStringText),
      I("PosX", 0, 4096),
      I("PosY", 0, 4096),
      I("FontSize", 64, 4096),
      I("LetterSpace", 0, 100),
      I("Style", 0, 3),
      I("Format", 0, 2),
      I("Font", 0, 10),
      I("AASampling", 0, 3)}},
    {36, "Tone Map", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {F("MidZone", 1.0f, 1000.0f)}},
    {37, "To Normal Map", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Dummy", 100, 1000)}},
    {38, "Twirl", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("PosX", 256, 512),
      I("PosY", 256, 512),
      I("Angle", 100, 3600),
      I("Scale", 100, 200)}},
    {39, "UV", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("Size", 5, 8),
      I("channel", 1, 8)}},
    {40, "Zoom / Rotate", kOutputBitmap, kLifetimeReplace, kClassNormal,
     {I("OffsetX", 0, 4096),
      I("OffsetY", 0, 4096),
      I("AnchorX", 256, 4096),
      I("AnchorY", 256, 4096),
      I("Angle", 0, 3600),
      I("ZoomX", 100, 65535),
      I("ZoomY", 100, 65535),
      I("Boundary", 0, 1)}},
    {41, "GL CubeMap", kOutputTexture, kLifetimeKeep, kClassNormal,
     {I("MipMap", 1, 1),
      I("Blend", 1, 4),
      I("Anisotropy", 0, 4),
      I("Filtering", 1, 1),
      I("Size", 5, 8),
      V("Position"),
      C("Color", 0x00000000u)}},
    {42, "GL SetTransform", kOutputTexture, kLifetimeReplace, kClassNormal,
     {V("Position"),
      V("Rotation"),
      V("Scale", 1.0f, 1.0f, 1.0f),
      I("UVAtlasSizeX", 1, 4096),
      I("UVAtlasSizeY", 1, 4096),
      I("UVIndex", 0, 16777216)}},
    {43, "GL Texture", kOutputTexture, kLifetimeReplace, kClassNormal,
     {I("MipMap", 1, 1),
      I("Blend", 1, 4),
      I("MappingChannel", 1, 8),
      I("WrapS", 2, 4),
      I("WrapT", 2, 4),
      I("Anisotropy", 0, 4),
      I("Filtering", 1, 1),
      I("EyeSpace", 0, 1),
      I("HDR", 0, 1),
      C("BorderColor", 0x00000000u),
      C("BlendColor", 0x00000000u)}},
    {44, "GL Texture PNG", kOutputTexture, kLifetimeReplace, kClassNormal,
     {I("MipMap", 1, 1),
      S("File", kStringFile),
      I("Blend", 1, 4),
      I("MappingChannel", 0, 8),
      I("WrapS", 2, 4),
      I("WrapT", 2, 4),
      I("Anisotropy", 0, 4),
      I("Filtering", 1, 1),
      I("EyeSpace", 0, 1),
      C("BorderColor", 0x00000000u),
      C("BlendColor", 0x00000000u)}},
    {45, "Load AVI", kOutputTexture, kLifetimeKeep, kClassNormal,
     {F("Time", 0.0f, 36000.0f),
      S("File", kStringFile)}},
    {46, "Offscreen Camera", kOutputTexture, kLifetimeKeep, kClassNormal,
     {V("Position"),
      V("Rotation"),
      F("Fov", 60.0f, 179.0f),
      I("Znear", 10, 10000000),
      I("Zfar", 20000, 10000000),
      C("Color", 0x00000000u),
      I("Clear", 1, 1),
      I("OffscreenRes", 2, 21),
      I("DOF", 0, 1),
      I("DOFFar", 10, 10000000),
      I("DOFFocal", 10, 10000000),
      I("DOFDEPTH", 0, 1),
      I("Render", 1, 1),
      I("Antialiasing", 1, 1)}},
    {47, "PP BRCR", kOutputTexture, kLifetimeKeep, kClassNormal,
     {F("Brightness", 0.0f, 1000.0f),
      F("Contrast", 1.0f, 1000.0f),
      F("Gamma", 1.0f, 20.0f),
      F("Noise", 0.0f, 1.0f),
      F("Seed", 23.0f, 1000.0f),
      F("NoiseUniformness", 0.0f, 1.0f)}},
    {48, "PP Blur", kOutputTexture, kLifetimeKeep, kClassNormal,
     {F("Bluriness", 1.0f, 10.0f),
      F("Brightness", 0.0f, 1000.0f),
      F("Contrast", 1.0f, 1000.0f),
      F("Treshhold", 0.0f, 1.0f),
      I("Mode", 0, 1)}},
    {49, "PP EdgeDetect", kOutputTexture, kLifetimeKeep, kClassNormal,
     {F("Width", 1.0f, 1000.0f),
      F("Intensity", 1.0f, 1000.0f),
      F("Brightness", 0.5f, 1000.0f)}},
    {50, "PP HSI", kOutputTexture, kLifetimeKeep, kClassNormal,
     {F("HueScale", 1.0f, 1000.0f),
      F("HueBias", 0.0f, 1000.0f),
      F("SaturationScale", 1.0f, 1000.0f),
      F("SaturationBias", 0.0f, 1000.0f),
      F("IntensityScale", 1.0f, 1000.0f),
      F("IntensityBias", 0.0f, 1000.0f)}},
    {51, "PP Posterize", kOutputTexture, kLifetimeKeep, kClassNormal,
     {F("Value", 4.0f, 1000.0f)}},
    {52, "PP Sharpen", kOutputTexture, kLifetimeKeep, kClassNormal,
     {F("Sharpness", 1.0f, 1000.0f),
      F("Intensity", 1.0f, 1000.0f)}},
    {53, "PP Displace", kOutputTexture, kLifetimeKeep, kClassNormal,
     {F("ShiftX", 0.0f, 1000.0f),
      F("ShiftY", 0.0f, 1000.0f),
      F("Mix", 0.0f, 1.0f),
      F("OffsetX", 0.0f, 1.0f),
      F("OffsetY", 0.0f, 1.0f)}},
    {54, "Gen Perlin", kOutputTexture, kLifetimeKeep, kClassNormal,
     {I("Width", 512, 4096),
      I("Height", 512, 4096),
      F("PosX", 0.0f, 1000.0f),
      F("PosY", 0.0f, 1000.0f),
      F("ScaleX", 1.0f, 1000.0f),
      F("ScaleY", 1.0f, 1000.0f),
      I("Octave", 4, 12),
      F("AmpScale", 64.0f, 1000.0f),
      I("Func", 0, 5)}},
    {55, "ShaderQuad", kOutputTexture, kLifetimeKeep, kClassNormal,
     {H("program_id", -1, 2147483647),
      S("Code", kStringCode),
      I("Width", 512, 4096),
      I("Height", 512, 4096),
      H("src_hash", -1, 2147483647)}},
    {56, "ShaderQuadTex", kOutputTexture, kLifetimeKeep, kClassNormal,
     {H("program_id", -1, 2147483647),
      S("Code", kStringCode),
      I("Width", 512, 4096),
      I("Height", 512, 4096),
      H("src_hash", -1, 2147483647),
      F("time", 0.0f, 1e13f)}},
    {57, "Resize", kOutputTexture, kLifetimeReplace, kClassNormal,
     {I("Resolution", 0, 4),
      I("Filtering", 1, 1)}},
    {58, "SelectGLTex", kOutputTexture, kLifetimeReplace, kClassSelect,
     {I("index", 0, 1000)}},
    {59, "Bend", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Axis", 2, 2),
      I("Angle", 0, 3600)}},
    {60, "Box", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("AutoMap", 0, 1)}},
    {61, "Clone", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Count", 2, 12000),
      V("Position"),
      V("Rotation"),
      V("Scale", 1.0f, 1.0f, 1.0f),
      I("Noise", 0, 255),
      I("Distribution", 0, 1),
      F("ScaleUniformness", 0.0f, 1.0f)}},
    {62, "Collapse", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Dummy", 1, 255)}},
    {63, "Displace", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Multiplier", 128, 200000),
      I("Channel", 1, 8),
      I("Direction", 0, 3)}},
    {64, "Load F3D", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("ModelNo", 0, 999),
      S("File", kStringFile),
      I("SubDiv", 0, 5),
      I("SubDiv2", 0, 5),
      I("SubDiv3", 0, 5),
      F("Param", 0.0f, 32000.0f),
      V("Extra", 0.0f, 0.0f, 0.0f)}},
    {65, "Load PDB", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Model No", 0, 20),
      I("Filter", 0, 5)}},
    {66, "Material", kOutputObjects, kLifetimeReplace, kClassNormal,
     {C("Ambient", 0x00000000u),
      C("Diffuse", 0x00AAAAAAu),
      C("Specular", 0x00FFFFFFu),
      I("SpecularExponent", 32, 128),
      I("Transparency", 0, 255),
      I("LightMode", 2, 2),
      I("Blend", 0, 12),
      I("DepthTest", 1, 1),
      I("DepthWrite", 1, 1),
      I("Culling", 1, 2),
      I("Wireframe", 0, 1),
      I("AlphaTest", 0, 2),
      I("Treshhold", 0, 255)}},
    {67, "Merge", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Dummy", 1, 255)}},
    {68, "MeshAnim", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Time", 0, 1000000),
      P("Dummy")}},
    {69, "Mesh Options", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("SmoothingAngle", -1, 181),
      I("ReceiveShadow", 1, 1),
      I("CastShadow", 1, 1),
      I("Side", 0, 1),
      I("OcclusionQuery", 0, 1),
      F("PolygonOffset", 0.0f, 10000.0f),
      F("PolygonOffsetMultiplier", 0.0f, 10000.0f),
      I("ScreenAlign", 0, 1),
      I("DepthSort", 0, 1),
      I("ZIndex", 0, 10000),
      I("Visibility", 1, 1),
      I("ShowBoundingVolumes", 0, 1),
      I("ShowNormals", 0, 1)}},
    {70, "Mirror", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Plane", 0, 2),
      I("Connect", 0, 1),
      V("Position")}},
    {71, "Morph", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Amount", 128, 255)}},
    {72, "NullObj", kOutputObjects, kLifetimeKeep, kClassNormal,
     {I("Dummy", 0, 0),
      P("Hui")}},
    {73, "NullUV", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Channel", 0, 0),
      P("Hui")}},
    {74, "Reduction", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Amount", 20, 255)}},
    {75, "Shader", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Shader", 0, 11),
      C("Ambient", 0x00000000u),
      C("Diffuse", 0x00AAAAAAu),
      C("Specular", 0x00FFFFFFu),
      I("SpecularExponent", 32, 128),
      V("Param", 1.0f, 1.0f, 1.0f),
      I("Blend", 0, 12),
      I("DepthTest", 1, 1),
      I("DepthWrite", 1, 1),
      I("Culling", 1, 2),
      I("Wireframe", 0, 1),
      I("AlphaTest", 0, 2),
      I("Treshhold", 0, 255)}},
    {76, "ShaderMaterial", kOutputObjects, kLifetimeReplace, kClassNormal,
     {C("Ambient", 0x00000000u),
      C("Diffuse", 0x00AAAAAAu),
      C("Specular", 0x00FFFFFFu),
      C("Emissive", 0x00000000u),
      C("Translucency", 0xFFFFFFFFu),
      F("SpecularExponent", 32.0f, 10000.0f),
      F("Reflectivity", 0.5f, 1.0f),
      I("Fresnel", 0, 1),
      V("Fresnel_Min_Scale_Exp", 0.0f, 1.5f, 2.9f),
      I("Clear_Coat_Reflections", 0, 1),
      F("Index_Of_Refraction", 1.0f, 10.0f),
      I("Colored_Reflections", 0, 1),
      F("BumpHeight", 1.0f, 1.0f),
      F("Transparency", 0.0f, 1.0f),
      F("Emissive_Multiplier", 1.0f, 1.0f),
      F("FlakeIntensity", 0.25f, 1.0f),
      F("BaseTextureBlend", 1.0f, 1.0f),
      F("SpecularTextureBlend", 1.0f, 1.0f),
      F("RefractionTextureBlend", 1.0f, 1.0f),
      F("BaseTextureScreenPosX", 0.0f, 1.0f),
      F("BaseTextureScreenPosY", 0.0f, 1.0f),
      F("BaseTextureScreenScaleX", 1.0f, 1.0f),
      F("BaseTextureScreenScaleY", 1.0f, 1.0f),
      F("DisplaceScaleX", 1.0f, 1.0f),
      F("DisplaceScaleY", 1.0f, 1.0f),
      I("BaseTexture", 0, 4),
      I("DisplaceTexture", 0, 4),
      I("SpecularTexture", 0, 4),
      I("ReflectionTexture", 0, 4),
      I("RefractionTexture", 0, 4),
      I("BumpTexture", 0, 4),
      I("FlakeTexture", 0, 4),
      I("TransparencyTexture", 0, 4),
      I("BaseTextureScreenSpace", 0, 1),
      I("DisplaceTextureDestination", 0, 1),
      I("TransparencyTextureChannel", 0, 3),
      I("Blend", 0, 12),
      I("DepthTest", 1, 1),
      I("DepthWrite", 1, 1),
      I("Culling", 1, 2),
      I("Wireframe", 0, 1)}},
    {77, "NullTransform", kOutputObjects, kLifetimeReplace, kClassNormal,
     {F("TimeValue", 0.0f, 10000000.0f),
      P("Hui")}},
    {78, "Shake", kOutputObjects, kLifetimeReplace, kClassNormal,
     {V("Position"),
      V("Rotation"),
      V("Scale"),
      I("Type", 0, 2),
      I("Randomness", 0, 255),
      F("Value", 0.0f, 10000000.0f),
      F("ScaleUniformness", 0.0f, 1.0f)}},
    {79, "Shape", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("TessX", 20, 255),
      I("TessY", 20, 255),
      I("Type", 0, 6),
      V("Par1", 0.0f, 0.0f, 1.0f),
      V("Par2"),
      V("Offset")}},
    {80, "Set Material", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Dummy", 1, 255)}},
    {81, "Set Transform", kOutputObjects, kLifetimeReplace, kClassNormal,
     {V("Position"),
      V("Rotation"),
      V("Scale", 1.0f, 1.0f, 1.0f),
      V("Pivot", 0.0f, 0.0f, 0.0f)}},
    {82, "Set Transform2", kOutputObjects, kLifetimeReplace, kClassNormal,
     {F("Param", 0.0f, 32000.0f),
      S("File", kStringFile),
      I("TimeIndex", 0, 5)}},
    {83, "Smooth", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Smoothness", 0, 255),
      I("SmoothnessIt", 1, 5)}},
    {84, "Sponge", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Iterations", 1, 3),
      I("Variation1", 0, 100),
      I("Variation2", 0, 100),
      I("Seed", 0, 255)}},
    {85, "Particles", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Count", 1, 10000),
      F("PointSize", 1.0f, 40.0f),
      I("Slot", 0, 4),
      I("Animate", 0, 1)}},
    {86, "3DText", kOutputObjects, kLifetimeReplace, kClassNormal,
     {F("FontSize", 64.0f, 4096.0f),
      S("Text", kStringText),
      F("Tracking", 0.0f, 100.0f),
      F("Leading", 0.0f, 100.0f),
      I("Style", 0, 3),
      I("Alignment", 0, 2),
      I("Font", 0, 10),
      V("Position"),
      F("Extrusion", 0.0f, 100.0f),
      F("Tesselation", 0.0f, 200.0f)}},
    {87, "List", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("VisibleElements", 5, 1000),
      S("Text", kStringText),
      F("FontSize1", 1.0f, 4096.0f),
      F("Tracking1", 0.0f, 100.0f),
      F("Leading1", 0.0f, 100.0f),
      I("Style1", 0, 3),
      I("Alignment1", 0, 2),
      I("Font1", 0, 10),
      F("Extrusion1", 0.0f, 100.0f),
      F("Tesselation1", 0.0f, 200.0f),
      F("FontSize2", 1.0f, 4096.0f),
      F("Tracking2", 0.0f, 100.0f),
      F("Leading2", 0.0f, 100.0f),
      I("Style2", 0, 3),
      I("Alignment2", 0, 2),
      I("Font2", 0, 10),
      F("Extrusion2", 0.0f, 100.0f),
      F("Tesselation2", 0.0f, 200.0f),
      F("FontSize3", 1.0f, 4096.0f),
      F("Tracking3", 0.0f, 100.0f),
      F("Leading3", 0.0f, 100.0f),
      I("Style3", 0, 3),
      I("Alignment3", 0, 2),
      I("Font3", 0, 10),
      F("Extrusion3", 0.0f, 100.0f),
      F("Tesselation3", 0.0f, 200.0f),
      V("Element1Pos"),
      I("Element1Type", 1, 4),
      C("Element1Color", 0x00AAAAAAu),
      V("Element2Pos"),
      I("Element2Type", 0, 4),
      C("Element2Color", 0x00AAAAAAu),
      V("Element3Pos"),
      I("Element3Type", 0, 4),
      C("Element3Color", 0x00AAAAAAu),
      V("Element4Pos"),
      I("Element4Type", 0, 4),
      C("Element4Color", 0x00AAAAAAu),
      V("Element5Pos"),
      I("Element5Type", 0, 4),
      C("Element5Color", 0x00AAAAAAu),
      V("Offset", 0.0f, -1.0f, 0.0f),
      F("ScrollPos", 0.0f, 100.0f),
      V("ScrollVector", 0.0f, 1.0f, 0.0f),
      C("SelectionColor", 0x00AAAAAAu),
      F("SelectionPos", 1.0f, 100.0f),
      I("SelectionType", 0, 4),
      C("HoverColor", 0x00AAAAAAu),
      F("HoverPos", 1.0f, 100.0f),
      I("HoverType", 0, 4)}},
    {88, "Subdiv", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Div", 0, 5),
      I("Sharpness", 0, 5),
      I("SharpnessSM", 0, 5)}},
    {89, "Taper", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Axis", 2, 2),
      I("Effect", 3, 5),
      I("Amount", 0, 1000),
      I("Curve", 0, 1000)}},
    {90, "Transform", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Count", 1, 255),
      V("Position"),
      V("Rotation"),
      V("Scale", 1.0f, 1.0f, 1.0f),
      I("Noise", 0, 255),
      I("Distribution", 0, 1),
      F("ScaleUniformness", 0.0f, 1.0f)}},
    {91, "Twist", kOutputObjects, kLifetimeReplace, kClassNormal,
     {V("Reference"),
      I("Axis", 2, 2),
      I("Angle", 0, 3600)}},
    {92, "UVW", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Type", 0, 3),
      I("Channel", 1, 8),
      I("FlipU", 0, 1),
      I("FlipV", 0, 1),
      I("Cap", 0, 1),
      I("Depth", 0, 3),
      I("Page", 0, 255),
      V("Position"),
      V("Rotation"),
      V("Scale", 1.0f, 1.0f, 1.0f),
      V("Tile", 1.0f, 1.0f, 1.0f)}},
    {93, "Vertex Noize", kOutputObjects, kLifetimeReplace, kClassNormal,
     {I("Direction", 0, 1),
      I("Seed ", 0, 255),
      I("DivX", 20, 255),
      I("DivY", 20, 255),
      I("DivZ", 20, 255),
      I("Multiplier", 1, 512)}},
    {94, "Light inf.", kOutputLight, kLifetimeKeep, kClassNormal,
     {C("Ambient", 0x00000000u),
      C("Diffuse", 0x00AAAAAAu),
      C("Specular", 0x00000000u),
      I("Azimuth", 0, 3600),
      I("Elevation", 450, 1800),
      I("ShadowOpacity", 0, 255)}},
    {95, "Light local", kOutputLight, kLifetimeKeep, kClassNormal,
     {C("Ambient", 0x00000000u),
      C("Diffuse", 0x00AAAAAAu),
      C("Specular", 0x00000000u),
      V("Position", 1.0f, 1.0f, 1.0f),
      I("Attenuation", 0, 1000000),
      I("ShadowOpacity", 0, 255),
      I("ShadowScissor", 0, 1)}},
    {96, "Spotlight", kOutputLight, kLifetimeKeep, kClassNormal,
     {C("Color", 0x00AAAAAAu),
      F("Multiplier", 1.0f, 100000.0f),
      V("Position", 1.0f, 1.0f, 1.0f),
      V("Direction", 1.0f, 1.0f, 1.0f),
      F("SpotBeamAngle", 20.0f, 90.0f),
      F("SpotCutoffAngle", 25.0f, 90.0f),
      I("Attenuation", 0, 1000000),
      I("ShadowOpacity", 0, 255),
      I("ShadowScissor", 0, 1)}},
    {97, "Scene", kOutputScene, kLifetimeReplace, kClassNormal,
     {C("FogColor", 0x00000000u),
      I("FogDense", 0, 1000),
      F("FogStart", 0.0f, 10000.0f),
      F("FogEnd", 0.0f, 10000.0f)}},
    {98, "Camera", kOutputRender, kLifetimeReplace, kClassNormal,
     {V("Position"),
      V("Rotation"),
      F("Fov", 60.0f, 179.0f),
      I("Znear", 10, 10000000),
      I("Zfar", 20000, 10000000),
      C("Color", 0x00000000u),
      I("Clear", 1, 1)}},
    {99, "Camera2", kOutputRender, kLifetimeReplace, kClassNormal,
     {F("Param", 0.0f, 32000.0f),
      S("File", kStringFile),
      I("TimeIndex ", 0, 5),
      F("Fov", 60.0f, 179.0f),
      I("Znear", 10, 10000000),
      I("Zfar", 20000, 10000000),
      C("Color", 0x00000000u),
      I("Clear", 1, 1)}},
    {100, "Overlay", kOutputRender, kLifetimeReplace, kClassNormal,
     {V("Pos", 0.0f, 0.0f, 2.0f),
      I("Blend", 0, 12),
      I("Brightness", 255, 16384),
      I("Count", 1, 40),
      V("DeltaPos", 0.0f, 0.0f, 0.01f),
      I("Noise", 0, 255)}},
    {101, "PanCamera", kOutputRender, kLifetimeReplace, kClassNormal,
     {V("Position"),
      V("Rotation"),
      I("FovX", 60, 360),
      I("FovY_not_used", 60, 179),
      I("Znear", 10, 10000000),
      I("Zfar", 20000, 10000000),
      I("Slices", 7, 20)}},
    {102, "renderCol", kOutputRender, kLifetimeReplace, kClassNormal,
     {I("Dummy", 0, 255)}},
    {103, "SoundTime", kOutputRender, kLifetimeReplace, kClassNormal,
     {I("Mute", 0, 1)}},
    {104, "Lines", kOutputTexture, kLifetimeKeep, kClassNormal,
     {I("OffscreenRes", 2, 21),
      C("BGColor", 0x00000000u),
      C("LineColor", 0xFFFFFFFFu),
      F("LineWidthMin", 0.5f, 1000.0f),
      F("LineWidthMax", 2.5f, 1000.0f),
      F("Size", 5.0f, 1000.0f),
      F("X", -335.0f, 1000.0f),
      F("Y", -33.0f, 1000.0f)}},
    {105, "renderCol", kOutputRender, kLifetimeReplace, kClassNormal,
     {V("Pos")}},
};
// clang-format on

static_assert(sizeof(kClassRows) / sizeof(kClassRows[0]) == kClassCount);

// Turns one row into a class entry, starting from a fresh KOperatorClass so nothing of an earlier
// registration survives. Slots are numbered in parameter order by adding each parameter's
// SlotCount: GL SetTransform gets Position 0-2, Rotation 3-5, Scale 6-8, UVAtlasSizeX 9,
// UVAtlasSizeY 10, UVIndex 11 and slotCount 12. List, the longest row, ends at HoverType in slot
// 63 when scalars and strings take one slot and vectors three, so its slotCount is 64, the size of
// the defaults array.
void RegisterClass(const ClassRow& row, KOperatorClass& cls) {
  cls = KOperatorClass{};
  cls.position = row.position;
  cls.name = row.name;
  cls.outputKind = row.outputKind;
  cls.outputLifetime = row.lifetime;
  cls.classType = row.classType;
  int slot = 0;
  for (const ParamRow& p : row.params) {
    KParamDesc d;
    d.type = p.type;
    d.slot = static_cast<int8_t>(slot);
    d.name = p.name;
    d.def = p.def;
    d.max = p.max;
    if (p.type == kParamVector && p.hasVectorDefault) {
      // Only vector defaults go into cls.defaults here; scalar defaults stay in each
      // KParamDesc::def and are laid over the array by DefaultSlots.
      for (int i = 0; i < 3; ++i) cls.defaults[slot + i] = std::bit_cast<uint32_t>(p.vec[i]);
    }
    // Advancing by SlotCount rather than by one is what makes a vector cover three slots and
    // shifts every later parameter along.
    slot += d.SlotCount();
    cls.params.push_back(std::move(d));
  }
  // The total number of slots the class uses, i.e. the slot after its last parameter.
  cls.slotCount = slot;
}

// What each class runs, and what its register file bound (they differ while a probe stands in).
std::array<KExecuteRoutine, kClassTableSize>& Routines() {
  // Indexed by class position; entries stay null for position 0, unused positions and classes no
  // register file binds. Built on first call, so it exists whenever the first BindExecute arrives.
  // ReplaceExecuteRoutine changes only this array.
  static std::array<KExecuteRoutine, kClassTableSize> routines{};
  return routines;
}
// What each position was bound to, with routine and source file names kept for the
// duplicate-binding message. Only BindExecute writes it, so a routine swapped in by
// ReplaceExecuteRoutine never shows up here.
std::array<KExecuteBinding, kClassTableSize>& Bindings() {
  static std::array<KExecuteBinding, kClassTableSize> bindings{};
  return bindings;
}

// Position 0 is excluded, so valid positions run from 1 to kClassTableSize - 1; the accessors
// below return null and change nothing outside that range.
bool InTable(int position) {
  return position > 0 && position < kClassTableSize;
}

}  // namespace

// Clears the time channels, then fills the caller's table with kClassTableSize entries: the listed
// positions get their rows and every other position stays a default KOperatorClass. Returns the
// number of classes, 105. This table is separate from the one ClassTable builds.
int RegisterOperatorClasses(std::vector<KOperatorClass>& table) {
  ResetTimeChannels();
  table.assign(kClassTableSize, KOperatorClass{});
  for (const ClassRow& row : kClassRows) RegisterClass(row, table[row.position]);
  return kClassCount;
}

// A private table built from the same rows on the first call and never changed afterwards;
// FindClass and BindExecute search this one, so they work even before RegisterOperatorClasses has
// run.
const std::vector<KOperatorClass>& ClassTable() {
  static const std::vector<KOperatorClass> table = [] {
    std::vector<KOperatorClass> t(kClassTableSize);
    for (const ClassRow& row : kClassRows) RegisterClass(row, t[row.position]);
    return t;
  }();
  return table;
}

// Linear search over positions 1 to kClassCount for an exact name match. For a duplicated name the
// lowest position wins, so "renderCol" finds 102, never 105. A name that matches no class gives 1,
// the position of Save.
int FindClass(std::string_view name) {
  // The file's name field may carry bytes after its terminating zero; they do not count.
  name = name.substr(0, std::min(name.find('\0'), name.size()));
  const auto& table = ClassTable();
  for (int i = 1; i <= kClassCount; ++i) {
    if (table[i].name == name) return i;
  }
  return 1;
}

// Binds one routine to every class carrying the binding's name, so both "renderCol" rows at 102
// and 105 share a routine. It checks all matching positions before writing any, so a failure (null
// routine, a position already bound, or no such class) leaves every table unchanged and only fills
// *error when error is not null.
bool BindExecute(const KExecuteBinding& binding, std::string* error) {
  auto fail = [&](const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  // std::string copies so the failure texts below can be joined with +.
  const std::string name(binding.className);
  const std::string routine(binding.routineName);
  if (binding.routine == nullptr) return fail("class \"" + name + "\" is bound to no routine");
  const auto& table = ClassTable();
  std::vector<int> positions;
  for (int i = 1; i <= kClassCount; ++i) {
    if (table[i].name != binding.className) continue;
    const KExecuteBinding& bound = Bindings()[i];
    // Checking Bindings rather than Routines means a routine swapped in by ReplaceExecuteRoutine
    // does not block a real binding, while a second register file naming the same class does.
    if (bound.routine != nullptr) {
      return fail("class \"" + name + "\" is bound twice: to " + std::string(bound.routineName) +
                  " (" + std::string(bound.sourceFile) + ") and to " + routine + " (" +
                  std::string(binding.sourceFile) + ")");
    }
    positions.push_back(i);
  }
  // A class name misspelled in a register file, missing a trailing blank for instance, ends up
  // here rather than silently binding nothing.
  if (positions.empty())
    return fail("no class is named \"" + name + "\" (bound to " + routine + ")");
  // Written only after every match passed the duplicate check, so a failing bind never binds some
  // positions and not others.
  for (int i : positions) {
    Bindings()[i] = binding;
    Routines()[i] = binding.routine;
  }
  return true;
}

// Binds rows in order. The first failure prints its reason to stderr and aborts the process, so a
// bad register file stops startup instead of leaving a class with no routine.
void BindExecutes(std::span<const KExecuteBinding> rows) {
  for (const KExecuteBinding& row : rows) {
    std::string error;
    if (!BindExecute(row, &error)) {
      std::fprintf(stderr, "drux: %s\n", error.c_str());
      std::abort();
    }
  }
}

// Returns the routine currently in force, which after ReplaceExecuteRoutine may differ from the
// bound one; null for positions outside the table and for classes that never got a routine.
KExecuteRoutine ExecuteRoutine(int position) {
  return InTable(position) ? Routines()[position] : nullptr;
}

// Null unless a binding exists at this position. The pointer refers to the static array and stays
// valid; since BindExecute refuses a second binding for a position, what it points to does not
// change once set.
const KExecuteBinding* ExecuteBinding(int position) {
  if (!InTable(position) || Bindings()[position].routine == nullptr) return nullptr;
  return &Bindings()[position];
}

// Swaps only the routine in force and returns the previous one so the caller can put it back; the
// binding stays as it was. Outside the table it changes nothing and returns null, which is also
// what comes back when the position had no routine.
KExecuteRoutine ReplaceExecuteRoutine(int position, KExecuteRoutine routine) {
  if (!InTable(position)) return nullptr;
  KExecuteRoutine previous = Routines()[position];
  Routines()[position] = routine;
  return previous;
}

// Builds an operator's initial slot values: the vector defaults RegisterClass stored, then each
// colour, int, float or hidden-int default laid over its own slot. For GL SetTransform slots 6-8
// hold the bits of 1.0f, slots 9 and 10 hold 1 and slot 11 holds 0; strings and placeholders keep
// what cls.defaults has.
std::array<uint32_t, 64> DefaultSlots(const KOperatorClass& cls) {
  // A copy, so filling scalar defaults never alters the class entry itself.
  std::array<uint32_t, 64> slots = cls.defaults;
  for (const KParamDesc& p : cls.params) {
    switch (p.type) {
      case kParamColor:
      case kParamInt:
      case kParamFloat:
      case kParamHiddenInt:
        // A scalar takes one slot, so only p.slot is written; def is already in the slot's 32-bit
        // encoding (float bits, packed colour or wrapped integer) and is stored without
        // conversion.
        slots[p.slot] = p.def;
        break;
      default:
        break;
    }
  }
  return slots;
}

}  // namespace drux
