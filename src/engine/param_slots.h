// param_slots - the slot of every operator parameter, by class and parameter name.
//
// Made from the class table (engine/class_table.cpp), which stays the one source of names and
// slots: the ParamSlots test compares this file with the table, and UPDATE_PARAM_SLOTS=1 makes
// it again. Execute routines read `ctx.Int(params::Blur::kIterations)`, never a bare slot. A
// vector names its first slot (x; y and z follow); the string parameter is always slot 1.
#pragma once

namespace drux::params {

// 1 "Save"
namespace Save {
// Slots count from 0 within each class, so a name means nothing outside its own namespace: kIndex
// is 0 here and in Load, but kIterations is 3 in Blur, 4 in Maze, 1 in Motion and 0 in Sponge. A
// changed slot belongs in the class table, with this file made again from it, or the ParamSlots
// comparison fails.
inline constexpr int kIndex = 0;
inline constexpr int kSave = 1;
}  // namespace Save

// 2 "Load"
namespace Load {
inline constexpr int kIndex = 0;
inline constexpr int kLoad = 1;
}  // namespace Load

// 3 "Webpage"
namespace Webpage {
// kSize sits at slot 0 here and in many later classes, such as Cellular, Circle, Fill and Maze,
// but Lines keeps it at 5, so read it through each class's own namespace.
inline constexpr int kSize = 0;
inline constexpr int kUrl = 1;
}  // namespace Webpage

// 4 "Blur"
namespace Blur {
// kX and kY are two neighbouring single slots, 0 and 1; in Plasma, by contrast, the X and Y names
// sit three slots apart.
inline constexpr int kX = 0;
inline constexpr int kY = 1;
inline constexpr int kMul = 2;
inline constexpr int kIterations = 3;
inline constexpr int kBoundary = 4;
}  // namespace Blur

// 5 "Brightness / Contrast"
namespace BrightnessContrast {
// PPBRCR repeats these three names at the same slots 0 to 2, then adds kNoise, kSeed and
// kNoiseUniformness at 3 to 5.
inline constexpr int kBrightness = 0;
inline constexpr int kContrast = 1;
inline constexpr int kGamma = 2;
}  // namespace BrightnessContrast

// 6 "sky"
namespace Sky {
// Slots 0 to 7 run without a gap, so each name from kSize to kSolarIntensity covers exactly one
// slot.
inline constexpr int kSize = 0;
inline constexpr int kSolarElevation = 1;
inline constexpr int kTurbidity = 2;
inline constexpr int kGPRed = 3;
inline constexpr int kGPGreen = 4;
inline constexpr int kGPBlue = 5;
inline constexpr int kSolarIntensity = 6;
inline constexpr int kSolarTempInKelvin = 7;
}  // namespace Sky

// 7 "Dithering"
namespace Dithering {
inline constexpr int kBitDepth = 0;
inline constexpr int kAlgorithm = 1;
}  // namespace Dithering

// 8 "Bump"
namespace Bump {
inline constexpr int kAzimuth = 0;
inline constexpr int kElevation = 1;
inline constexpr int kForce = 2;
inline constexpr int kMul = 3;
}  // namespace Bump

// 9 "Cellular"
namespace Cellular {
inline constexpr int kSize = 0;
inline constexpr int kCells = 1;
// kSeed is slot 2 here, in Perlin and in Motion, but 3 in Maze, Points and Sponge, 1 in
// VertexNoize and 4 in PPBRCR.
inline constexpr int kSeed = 2;
inline constexpr int kFunc = 3;
inline constexpr int kAmp = 4;
inline constexpr int kVar = 5;
inline constexpr int kBasis = 6;
}  // namespace Cellular

// 10 "Clamp"
namespace Clamp {
inline constexpr int kColor = 0;
inline constexpr int kMin = 1;
inline constexpr int kMax = 2;
inline constexpr int kType = 3;
}  // namespace Clamp

// 11 "Checker"
namespace Checker {
inline constexpr int kSize = 0;
inline constexpr int kU = 1;
inline constexpr int kV = 2;
}  // namespace Checker

// 12 "Circle"
namespace Circle {
inline constexpr int kSize = 0;
// kPosX and kPosY are slots 1 and 2 here and in Rectangle; Text and ResizePlace put them one slot
// higher, at 2 and 3.
inline constexpr int kPosX = 1;
inline constexpr int kPosY = 2;
inline constexpr int kInnerRadius = 3;
inline constexpr int kOuterRadius = 4;
}  // namespace Circle

// 13 "Colorize"
namespace Colorize {
inline constexpr int kDarkColor = 0;
inline constexpr int kMiddleColor = 1;
inline constexpr int kLightColor = 2;
inline constexpr int kWeight = 3;
}  // namespace Colorize

// 14 "Color Var"
namespace ColorVar {
inline constexpr int kGreenMangenta = 0;
inline constexpr int kYellowBlue = 1;
inline constexpr int kBlackWhite = 2;
}  // namespace ColorVar

// 15 "Diffusion"
namespace Diffusion {
inline constexpr int kVal = 0;
inline constexpr int kStrength = 1;
inline constexpr int kFalloff = 2;
inline constexpr int kDirection = 3;
}  // namespace Diffusion

// 16 "Displacement"
namespace Displacement {
inline constexpr int kShiftX = 0;
inline constexpr int kShiftY = 1;
}  // namespace Displacement

// 17 "Fill"
namespace Fill {
inline constexpr int kSize = 0;
inline constexpr int kColor = 1;
}  // namespace Fill

// 18 "GL2Bitmap"
namespace GL2Bitmap {
inline constexpr int kDummy = 0;
}  // namespace GL2Bitmap

// 19 "Gradient"
namespace Gradient {
inline constexpr int kSize = 0;
inline constexpr int kMin = 1;
inline constexpr int kMax = 2;
inline constexpr int kIntensityMin = 3;
inline constexpr int kIntensityMax = 4;
inline constexpr int kErrorDiffusion = 5;
}  // namespace Gradient

// 20 "Hue / Saturation"
namespace HueSaturation {
inline constexpr int kHue = 0;
inline constexpr int kSaturation = 1;
}  // namespace HueSaturation

// 21 "Load JPEG"
namespace LoadJPEG {
inline constexpr int kImgNo = 0;
// LoadPNG puts kFile at slot 1 and moves kFitScreen to 2, so the two classes' kFitScreen constants
// differ by one.
inline constexpr int kFitScreen = 1;
}  // namespace LoadJPEG

// 22 "Load PNG"
namespace LoadPNG {
inline constexpr int kImgNo = 0;
inline constexpr int kFile = 1;
inline constexpr int kFitScreen = 2;
}  // namespace LoadPNG

// 23 "NullJPG"
namespace NullJPG {
inline constexpr int kDummy = 0;
// kDummy 0 and kHui 1 repeat in NullObj; NullUV and NullTransform also keep kHui at 1 but give
// slot 0 another name.
inline constexpr int kHui = 1;
}  // namespace NullJPG

// 24 "Maze"
namespace Maze {
inline constexpr int kSize = 0;
inline constexpr int kStartPosX = 1;
inline constexpr int kStartPosY = 2;
inline constexpr int kSeed = 3;
inline constexpr int kIterations = 4;
inline constexpr int kLength = 5;
inline constexpr int kLengthVariation = 6;
}  // namespace Maze

// 25 "Mixer"
namespace Mixer {
inline constexpr int kType = 0;
}  // namespace Mixer

// 26 "Motion"
namespace Motion {
inline constexpr int kSize = 0;
inline constexpr int kIterations = 1;
inline constexpr int kSeed = 2;
inline constexpr int kWalkLength = 3;
inline constexpr int kProbability = 4;
inline constexpr int kType = 5;
}  // namespace Motion

// 27 "Perlin"
namespace Perlin {
inline constexpr int kSize = 0;
inline constexpr int kOctave = 1;
inline constexpr int kSeed = 2;
inline constexpr int kAmpScale = 3;
inline constexpr int kFunc = 4;
}  // namespace Perlin

// 28 "Plasma"
namespace Plasma {
inline constexpr int kSize = 0;
// Each name here is three slots from the next, so by the vector rule kScaleX covers 1 to 3,
// kScaleY 4 to 6, kAmplitudeX 7 to 9 and kAmplitudeY starts at 10. kScaleY is therefore not the y
// component of kScaleX, unlike GenPerlin, where kScaleX and kScaleY are the neighbouring single
// slots 4 and 5.
inline constexpr int kScaleX = 1;
inline constexpr int kScaleY = 4;
inline constexpr int kAmplitudeX = 7;
inline constexpr int kAmplitudeY = 10;
}  // namespace Plasma

// 29 "Points"
namespace Points {
inline constexpr int kSize = 0;
inline constexpr int kColor = 1;
inline constexpr int kCount = 2;
inline constexpr int kSeed = 3;
}  // namespace Points

// 30 "Posterize"
namespace Posterize {
inline constexpr int kLevel = 0;
}  // namespace Posterize

// 31 "Rectangle"
namespace Rectangle {
inline constexpr int kSize = 0;
// kSizeX and kSizeY are single slots 3 and 4, right after the position pair at 1 and 2.
inline constexpr int kPosX = 1;
inline constexpr int kPosY = 2;
inline constexpr int kSizeX = 3;
inline constexpr int kSizeY = 4;
}  // namespace Rectangle

// 32 "Resize/Place"
namespace ResizePlace {
inline constexpr int kSize = 0;
// kFiltering at slot 1 pushes kPosX, kPosY, kSizeX and kSizeY up to 2 to 5, one above their slots
// in Rectangle; Resize also has kFiltering at 1, after kResolution at 0.
inline constexpr int kFiltering = 1;
inline constexpr int kPosX = 2;
inline constexpr int kPosY = 3;
inline constexpr int kSizeX = 4;
inline constexpr int kSizeY = 5;
}  // namespace ResizePlace

// 33 "Solarize"
namespace Solarize {
inline constexpr int kAmount = 0;
}  // namespace Solarize

// 34 "Sphere Distort"
namespace SphereDistort {
inline constexpr int kMappingType = 0;
}  // namespace SphereDistort

// 35 "Text"
namespace Text {
inline constexpr int kSize = 0;
// kText at slot 1 lifts kPosX and kPosY to 2 and 3, one above Circle and Rectangle; kAASampling at
// 9 is the highest slot named here.
inline constexpr int kText = 1;
inline constexpr int kPosX = 2;
inline constexpr int kPosY = 3;
inline constexpr int kFontSize = 4;
inline constexpr int kLetterSpace = 5;
inline constexpr int kStyle = 6;
inline constexpr int kFormat = 7;
inline constexpr int kFont = 8;
inline constexpr int kAASampling = 9;
}  // namespace Text

// 36 "Tone Map"
namespace ToneMap {
inline constexpr int kMidZone = 0;
}  // namespace ToneMap

// 37 "To Normal Map"
namespace ToNormalMap {
inline constexpr int kDummy = 0;
}  // namespace ToNormalMap

// 38 "Twirl"
namespace Twirl {
inline constexpr int kPosX = 0;
inline constexpr int kPosY = 1;
inline constexpr int kAngle = 2;
inline constexpr int kScale = 3;
}  // namespace Twirl

// 39 "UV"
namespace UV {
inline constexpr int kSize = 0;
inline constexpr int kChannel = 1;
}  // namespace UV

// 40 "Zoom / Rotate"
namespace ZoomRotate {
// Each X/Y pair here is two neighbouring single slots (0 and 1, 2 and 3, 5 and 6); kBoundary
// shares its name with Blur but sits at 7, not 4.
inline constexpr int kOffsetX = 0;
inline constexpr int kOffsetY = 1;
inline constexpr int kAnchorX = 2;
inline constexpr int kAnchorY = 3;
inline constexpr int kAngle = 4;
inline constexpr int kZoomX = 5;
inline constexpr int kZoomY = 6;
inline constexpr int kBoundary = 7;
}  // namespace ZoomRotate

// 41 "GL CubeMap"
namespace GLCubeMap {
inline constexpr int kMipMap = 0;
inline constexpr int kBlend = 1;
inline constexpr int kAnisotropy = 2;
inline constexpr int kFiltering = 3;
inline constexpr int kSize = 4;
// kPosition at 5 and kColor at 8 are three apart, so the position vector covers slots 5 to 7.
inline constexpr int kPosition = 5;
inline constexpr int kColor = 8;
}  // namespace GLCubeMap

// 42 "GL SetTransform"
namespace GLSetTransform {
// Three vectors fill slots 0 to 8, laid out as in SetTransform and Shake; at slot 9 the classes
// part ways, with kUVAtlasSizeX here, kPivot in SetTransform and kType in Shake.
inline constexpr int kPosition = 0;
inline constexpr int kRotation = 3;
inline constexpr int kScale = 6;
inline constexpr int kUVAtlasSizeX = 9;
inline constexpr int kUVAtlasSizeY = 10;
inline constexpr int kUVIndex = 11;
}  // namespace GLSetTransform

// 43 "GL Texture"
namespace GLTexture {
inline constexpr int kMipMap = 0;
inline constexpr int kBlend = 1;
inline constexpr int kMappingChannel = 2;
inline constexpr int kWrapS = 3;
inline constexpr int kWrapT = 4;
inline constexpr int kAnisotropy = 5;
inline constexpr int kFiltering = 6;
inline constexpr int kEyeSpace = 7;
// kHDR has no counterpart in GLTexturePNG, which is why the two classes agree again at
// kBorderColor 9 and kBlendColor 10.
inline constexpr int kHDR = 8;
inline constexpr int kBorderColor = 9;
inline constexpr int kBlendColor = 10;
}  // namespace GLTexture

// 44 "GL Texture PNG"
namespace GLTexturePNG {
inline constexpr int kMipMap = 0;
// kFile at slot 1 moves kBlend through kEyeSpace one slot above GLTexture; for example, kWrapS is
// 4 here but 3 there, and slot 3 here is kMappingChannel.
inline constexpr int kFile = 1;
inline constexpr int kBlend = 2;
inline constexpr int kMappingChannel = 3;
inline constexpr int kWrapS = 4;
inline constexpr int kWrapT = 5;
inline constexpr int kAnisotropy = 6;
inline constexpr int kFiltering = 7;
inline constexpr int kEyeSpace = 8;
inline constexpr int kBorderColor = 9;
inline constexpr int kBlendColor = 10;
}  // namespace GLTexturePNG

// 45 "Load AVI"
namespace LoadAVI {
inline constexpr int kTime = 0;
// kFile is slot 1 here, as in LoadPNG, GLTexturePNG, LoadF3D, SetTransform2 and Camera2.
inline constexpr int kFile = 1;
}  // namespace LoadAVI

// 46 "Offscreen Camera"
namespace OffscreenCamera {
// Slots 0 to 10 match Camera name for name: kPosition covers 0 to 2, kRotation 3 to 5, then the
// single slots kFov to kClear. The names only this class has follow at 11 to 17.
inline constexpr int kPosition = 0;
inline constexpr int kRotation = 3;
inline constexpr int kFov = 6;
inline constexpr int kZnear = 7;
inline constexpr int kZfar = 8;
inline constexpr int kColor = 9;
inline constexpr int kClear = 10;
inline constexpr int kOffscreenRes = 11;
inline constexpr int kDOF = 12;
inline constexpr int kDOFFar = 13;
inline constexpr int kDOFFocal = 14;
inline constexpr int kDOFDEPTH = 15;
inline constexpr int kRender = 16;
inline constexpr int kAntialiasing = 17;
}  // namespace OffscreenCamera

// 47 "PP BRCR"
namespace PPBRCR {
inline constexpr int kBrightness = 0;
inline constexpr int kContrast = 1;
inline constexpr int kGamma = 2;
inline constexpr int kNoise = 3;
inline constexpr int kSeed = 4;
inline constexpr int kNoiseUniformness = 5;
}  // namespace PPBRCR

// 48 "PP Blur"
namespace PPBlur {
inline constexpr int kBluriness = 0;
inline constexpr int kBrightness = 1;
inline constexpr int kContrast = 2;
// kTreshhold is 3 here, 12 in Material and 14 in Shader.
inline constexpr int kTreshhold = 3;
inline constexpr int kMode = 4;
}  // namespace PPBlur

// 49 "PP EdgeDetect"
namespace PPEdgeDetect {
inline constexpr int kWidth = 0;
inline constexpr int kIntensity = 1;
inline constexpr int kBrightness = 2;
}  // namespace PPEdgeDetect

// 50 "PP HSI"
namespace PPHSI {
inline constexpr int kHueScale = 0;
inline constexpr int kHueBias = 1;
inline constexpr int kSaturationScale = 2;
inline constexpr int kSaturationBias = 3;
inline constexpr int kIntensityScale = 4;
inline constexpr int kIntensityBias = 5;
}  // namespace PPHSI

// 51 "PP Posterize"
namespace PPPosterize {
inline constexpr int kValue = 0;
}  // namespace PPPosterize

// 52 "PP Sharpen"
namespace PPSharpen {
inline constexpr int kSharpness = 0;
inline constexpr int kIntensity = 1;
}  // namespace PPSharpen

// 53 "PP Displace"
namespace PPDisplace {
inline constexpr int kShiftX = 0;
inline constexpr int kShiftY = 1;
inline constexpr int kMix = 2;
inline constexpr int kOffsetX = 3;
inline constexpr int kOffsetY = 4;
}  // namespace PPDisplace

// 54 "Gen Perlin"
namespace GenPerlin {
inline constexpr int kWidth = 0;
inline constexpr int kHeight = 1;
inline constexpr int kPosX = 2;
inline constexpr int kPosY = 3;
inline constexpr int kScaleX = 4;
inline constexpr int kScaleY = 5;
// kOctave, kAmpScale and kFunc keep Perlin's order but sit at 6 to 8 instead of 1, 3 and 4,
// because Perlin has kSeed between kOctave and kAmpScale and this class has none.
inline constexpr int kOctave = 6;
inline constexpr int kAmpScale = 7;
inline constexpr int kFunc = 8;
}  // namespace GenPerlin

// 55 "ShaderQuad"
namespace ShaderQuad {
inline constexpr int kProgramId = 0;
inline constexpr int kCode = 1;
inline constexpr int kWidth = 2;
inline constexpr int kHeight = 3;
inline constexpr int kSrcHash = 4;
}  // namespace ShaderQuad

// 56 "ShaderQuadTex"
namespace ShaderQuadTex {
inline constexpr int kProgramId = 0;
inline constexpr int kCode = 1;
inline constexpr int kWidth = 2;
inline constexpr int kHeight = 3;
inline constexpr int kSrcHash = 4;
// Slots 0 to 4 match ShaderQuad name for name; kTime at 5 is the only addition.
inline constexpr int kTime = 5;
}  // namespace ShaderQuadTex

// 57 "Resize"
namespace Resize {
inline constexpr int kResolution = 0;
inline constexpr int kFiltering = 1;
}  // namespace Resize

// 58 "SelectGLTex"
namespace SelectGLTex {
inline constexpr int kIndex = 0;
}  // namespace SelectGLTex

// 59 "Bend"
namespace Bend {
inline constexpr int kAxis = 0;
inline constexpr int kAngle = 1;
}  // namespace Bend

// 60 "Box"
namespace Box {
inline constexpr int kAutoMap = 0;
}  // namespace Box

// 61 "Clone"
namespace Clone {
// Transform has this exact layout: kCount at 0, vectors at 1 to 3, 4 to 6 and 7 to 9, then the
// single slots 10 to 12.
inline constexpr int kCount = 0;
inline constexpr int kPosition = 1;
inline constexpr int kRotation = 4;
inline constexpr int kScale = 7;
inline constexpr int kNoise = 10;
inline constexpr int kDistribution = 11;
inline constexpr int kScaleUniformness = 12;
}  // namespace Clone

// 62 "Collapse"
namespace Collapse {
inline constexpr int kDummy = 0;
}  // namespace Collapse

// 63 "Displace"
namespace Displace {
inline constexpr int kMultiplier = 0;
inline constexpr int kChannel = 1;
inline constexpr int kDirection = 2;
}  // namespace Displace

// 64 "Load F3D"
namespace LoadF3D {
// kModelNo is slot 0 here and in LoadPDB; kSubDiv, kSubDiv2 and kSubDiv3 are three single slots, 2
// to 4.
inline constexpr int kModelNo = 0;
inline constexpr int kFile = 1;
inline constexpr int kSubDiv = 2;
inline constexpr int kSubDiv2 = 3;
inline constexpr int kSubDiv3 = 4;
inline constexpr int kParam = 5;
inline constexpr int kExtra = 6;
}  // namespace LoadF3D

// 65 "Load PDB"
namespace LoadPDB {
inline constexpr int kModelNo = 0;
inline constexpr int kFilter = 1;
}  // namespace LoadPDB

// 66 "Material"
namespace Material {
inline constexpr int kAmbient = 0;
inline constexpr int kDiffuse = 1;
inline constexpr int kSpecular = 2;
inline constexpr int kSpecularExponent = 3;
inline constexpr int kTransparency = 4;
inline constexpr int kLightMode = 5;
// kBlend to kTreshhold fill 6 to 12 here. Shader has the same seven names in the same order at 8
// to 14, and ShaderMaterial names kBlend to kWireframe at 38 to 42, with no alpha-test slots.
inline constexpr int kBlend = 6;
inline constexpr int kDepthTest = 7;
inline constexpr int kDepthWrite = 8;
inline constexpr int kCulling = 9;
inline constexpr int kWireframe = 10;
inline constexpr int kAlphaTest = 11;
inline constexpr int kTreshhold = 12;
}  // namespace Material

// 67 "Merge"
namespace Merge {
inline constexpr int kDummy = 0;
}  // namespace Merge

// 68 "MeshAnim"
namespace MeshAnim {
inline constexpr int kTime = 0;
inline constexpr int kDummy = 1;
}  // namespace MeshAnim

// 69 "Mesh Options"
namespace MeshOptions {
// Slots 0 to 12 follow one another without a gap, so each name before kShowNormals covers a single
// slot.
inline constexpr int kSmoothingAngle = 0;
inline constexpr int kReceiveShadow = 1;
inline constexpr int kCastShadow = 2;
inline constexpr int kSide = 3;
inline constexpr int kOcclusionQuery = 4;
inline constexpr int kPolygonOffset = 5;
inline constexpr int kPolygonOffsetMultiplier = 6;
inline constexpr int kScreenAlign = 7;
inline constexpr int kDepthSort = 8;
inline constexpr int kZIndex = 9;
inline constexpr int kVisibility = 10;
inline constexpr int kShowBoundingVolumes = 11;
inline constexpr int kShowNormals = 12;
}  // namespace MeshOptions

// 70 "Mirror"
namespace Mirror {
inline constexpr int kPlane = 0;
inline constexpr int kConnect = 1;
inline constexpr int kPosition = 2;
}  // namespace Mirror

// 71 "Morph"
namespace Morph {
inline constexpr int kAmount = 0;
}  // namespace Morph

// 72 "NullObj"
namespace NullObj {
inline constexpr int kDummy = 0;
inline constexpr int kHui = 1;
}  // namespace NullObj

// 73 "NullUV"
namespace NullUV {
inline constexpr int kChannel = 0;
inline constexpr int kHui = 1;
}  // namespace NullUV

// 74 "Reduction"
namespace Reduction {
inline constexpr int kAmount = 0;
}  // namespace Reduction

// 75 "Shader"
namespace Shader {
inline constexpr int kShader = 0;
// kShader takes slot 0, which moves kAmbient through kSpecularExponent to 1 to 4, one above their
// Material slots 0 to 3.
inline constexpr int kAmbient = 1;
inline constexpr int kDiffuse = 2;
inline constexpr int kSpecular = 3;
inline constexpr int kSpecularExponent = 4;
// kParam at 5 and kBlend at 8 leave slots 5 to 7 for the kParam vector.
inline constexpr int kParam = 5;
inline constexpr int kBlend = 8;
inline constexpr int kDepthTest = 9;
inline constexpr int kDepthWrite = 10;
inline constexpr int kCulling = 11;
inline constexpr int kWireframe = 12;
inline constexpr int kAlphaTest = 13;
inline constexpr int kTreshhold = 14;
}  // namespace Shader

// 76 "ShaderMaterial"
namespace ShaderMaterial {
inline constexpr int kAmbient = 0;
inline constexpr int kDiffuse = 1;
inline constexpr int kSpecular = 2;
inline constexpr int kEmissive = 3;
inline constexpr int kTranslucency = 4;
inline constexpr int kSpecularExponent = 5;
inline constexpr int kReflectivity = 6;
inline constexpr int kFresnel = 7;
// kFresnelMinScaleExp at 8 is followed by kClearCoatReflections at 11, so it is a vector covering
// 8 to 10.
inline constexpr int kFresnelMinScaleExp = 8;
inline constexpr int kClearCoatReflections = 11;
inline constexpr int kIndexOfRefraction = 12;
inline constexpr int kColoredReflections = 13;
inline constexpr int kBumpHeight = 14;
inline constexpr int kTransparency = 15;
inline constexpr int kEmissiveMultiplier = 16;
inline constexpr int kFlakeIntensity = 17;
inline constexpr int kBaseTextureBlend = 18;
inline constexpr int kSpecularTextureBlend = 19;
inline constexpr int kRefractionTextureBlend = 20;
// The ScreenPos, ScreenScale and DisplaceScale X/Y pairs are neighbouring single slots from 21 to
// 26, not vectors.
inline constexpr int kBaseTextureScreenPosX = 21;
inline constexpr int kBaseTextureScreenPosY = 22;
inline constexpr int kBaseTextureScreenScaleX = 23;
inline constexpr int kBaseTextureScreenScaleY = 24;
inline constexpr int kDisplaceScaleX = 25;
inline constexpr int kDisplaceScaleY = 26;
// The eight texture names from kBaseTexture to kTransparencyTexture take one slot each, 27 to 34.
inline constexpr int kBaseTexture = 27;
inline constexpr int kDisplaceTexture = 28;
inline constexpr int kSpecularTexture = 29;
inline constexpr int kReflectionTexture = 30;
inline constexpr int kRefractionTexture = 31;
inline constexpr int kBumpTexture = 32;
inline constexpr int kFlakeTexture = 33;
inline constexpr int kTransparencyTexture = 34;
inline constexpr int kBaseTextureScreenSpace = 35;
inline constexpr int kDisplaceTextureDestination = 36;
inline constexpr int kTransparencyTextureChannel = 37;
inline constexpr int kBlend = 38;
inline constexpr int kDepthTest = 39;
inline constexpr int kDepthWrite = 40;
inline constexpr int kCulling = 41;
inline constexpr int kWireframe = 42;
}  // namespace ShaderMaterial

// 77 "NullTransform"
namespace NullTransform {
inline constexpr int kTimeValue = 0;
inline constexpr int kHui = 1;
}  // namespace NullTransform

// 78 "Shake"
namespace Shake {
// The vectors at 0 to 8 share their layout with SetTransform and GLSetTransform; kScaleUniformness
// is 12 here and in Clone, even though Clone's vectors start at 1.
inline constexpr int kPosition = 0;
inline constexpr int kRotation = 3;
inline constexpr int kScale = 6;
inline constexpr int kType = 9;
inline constexpr int kRandomness = 10;
inline constexpr int kValue = 11;
inline constexpr int kScaleUniformness = 12;
}  // namespace Shake

// 79 "Shape"
namespace Shape {
// kTessX and kTessY are single slots 0 and 1, while kPar1 and kPar2 are vectors covering 3 to 5
// and 6 to 8, which puts kOffset at 9.
inline constexpr int kTessX = 0;
inline constexpr int kTessY = 1;
inline constexpr int kType = 2;
inline constexpr int kPar1 = 3;
inline constexpr int kPar2 = 6;
inline constexpr int kOffset = 9;
}  // namespace Shape

// 80 "Set Material"
namespace SetMaterial {
inline constexpr int kDummy = 0;
}  // namespace SetMaterial

// 81 "Set Transform"
namespace SetTransform {
inline constexpr int kPosition = 0;
inline constexpr int kRotation = 3;
inline constexpr int kScale = 6;
// kPivot at 9 follows the three vectors at 0 to 8.
inline constexpr int kPivot = 9;
}  // namespace SetTransform

// 82 "Set Transform2"
namespace SetTransform2 {
// This layout has nothing in common with SetTransform; kParam 0, kFile 1 and kTimeIndex 2 are the
// same first three names and slots as in Camera2.
inline constexpr int kParam = 0;
inline constexpr int kFile = 1;
inline constexpr int kTimeIndex = 2;
}  // namespace SetTransform2

// 83 "Smooth"
namespace Smooth {
inline constexpr int kSmoothness = 0;
inline constexpr int kSmoothnessIt = 1;
}  // namespace Smooth

// 84 "Sponge"
namespace Sponge {
inline constexpr int kIterations = 0;
inline constexpr int kVariation1 = 1;
inline constexpr int kVariation2 = 2;
inline constexpr int kSeed = 3;
}  // namespace Sponge

// 85 "Particles"
namespace Particles {
inline constexpr int kCount = 0;
inline constexpr int kPointSize = 1;
inline constexpr int kSlot = 2;
inline constexpr int kAnimate = 3;
}  // namespace Particles

// 86 "3DText"
namespace Text3D {
// The class is named 3DText, but a C++ name cannot start with a digit, so the namespace is Text3D.
// kPosition at 7 covers 7 to 9, which puts kExtrusion at 10.
inline constexpr int kFontSize = 0;
inline constexpr int kText = 1;
inline constexpr int kTracking = 2;
inline constexpr int kLeading = 3;
inline constexpr int kStyle = 4;
inline constexpr int kAlignment = 5;
inline constexpr int kFont = 6;
inline constexpr int kPosition = 7;
inline constexpr int kExtrusion = 10;
inline constexpr int kTesselation = 11;
}  // namespace Text3D

// 87 "List"
namespace List {
inline constexpr int kVisibleElements = 0;
inline constexpr int kText = 1;
// There are three font blocks of eight slots each, in Text3D's order without kText and kPosition.
// Block k starts at 2 + 8 × (k − 1), so kFontSize2 is 10 and kFontSize3 is 2 + 16 = 18.
inline constexpr int kFontSize1 = 2;
inline constexpr int kTracking1 = 3;
inline constexpr int kLeading1 = 4;
inline constexpr int kStyle1 = 5;
inline constexpr int kAlignment1 = 6;
inline constexpr int kFont1 = 7;
inline constexpr int kExtrusion1 = 8;
inline constexpr int kTesselation1 = 9;
inline constexpr int kFontSize2 = 10;
inline constexpr int kTracking2 = 11;
inline constexpr int kLeading2 = 12;
inline constexpr int kStyle2 = 13;
inline constexpr int kAlignment2 = 14;
inline constexpr int kFont2 = 15;
inline constexpr int kExtrusion2 = 16;
inline constexpr int kTesselation2 = 17;
inline constexpr int kFontSize3 = 18;
inline constexpr int kTracking3 = 19;
inline constexpr int kLeading3 = 20;
inline constexpr int kStyle3 = 21;
inline constexpr int kAlignment3 = 22;
inline constexpr int kFont3 = 23;
inline constexpr int kExtrusion3 = 24;
inline constexpr int kTesselation3 = 25;
// There are five element blocks of five slots each: a three-slot position, then a type and a
// color. Element n starts at 26 + 5 × (n − 1), so kElement4Pos is 41 and kElement5Color ends the
// blocks at 50.
inline constexpr int kElement1Pos = 26;
inline constexpr int kElement1Type = 29;
inline constexpr int kElement1Color = 30;
inline constexpr int kElement2Pos = 31;
inline constexpr int kElement2Type = 34;
inline constexpr int kElement2Color = 35;
inline constexpr int kElement3Pos = 36;
inline constexpr int kElement3Type = 39;
inline constexpr int kElement3Color = 40;
inline constexpr int kElement4Pos = 41;
inline constexpr int kElement4Type = 44;
inline constexpr int kElement4Color = 45;
inline constexpr int kElement5Pos = 46;
inline constexpr int kElement5Type = 49;
inline constexpr int kElement5Color = 50;
inline constexpr int kOffset = 51;
// kOffset (51 to 53) and kScrollVector (55 to 57) are vectors, while kScrollPos and the selection
// and hover positions at 59 and 62 are single slots; 63 is the highest slot named.
inline constexpr int kScrollPos = 54;
inline constexpr int kScrollVector = 55;
inline constexpr int kSelectionColor = 58;
inline constexpr int kSelectionPos = 59;
inline constexpr int kSelectionType = 60;
inline constexpr int kHoverColor = 61;
inline constexpr int kHoverPos = 62;
inline constexpr int kHoverType = 63;
}  // namespace List

// 88 "Subdiv"
namespace Subdiv {
inline constexpr int kDiv = 0;
inline constexpr int kSharpness = 1;
inline constexpr int kSharpnessSM = 2;
}  // namespace Subdiv

// 89 "Taper"
namespace Taper {
inline constexpr int kAxis = 0;
inline constexpr int kEffect = 1;
inline constexpr int kAmount = 2;
inline constexpr int kCurve = 3;
}  // namespace Taper

// 90 "Transform"
namespace Transform {
// These slots match Clone name for name.
inline constexpr int kCount = 0;
inline constexpr int kPosition = 1;
inline constexpr int kRotation = 4;
inline constexpr int kScale = 7;
inline constexpr int kNoise = 10;
inline constexpr int kDistribution = 11;
inline constexpr int kScaleUniformness = 12;
}  // namespace Transform

// 91 "Twist"
namespace Twist {
inline constexpr int kReference = 0;
// kReference is a vector covering 0 to 2, which is why kAxis is 3 here while Bend and Taper keep
// kAxis at 0.
inline constexpr int kAxis = 3;
inline constexpr int kAngle = 4;
}  // namespace Twist

// 92 "UVW"
namespace UVW {
inline constexpr int kType = 0;
inline constexpr int kChannel = 1;
inline constexpr int kFlipU = 2;
inline constexpr int kFlipV = 3;
inline constexpr int kCap = 4;
inline constexpr int kDepth = 5;
inline constexpr int kPage = 6;
inline constexpr int kPosition = 7;
inline constexpr int kRotation = 10;
inline constexpr int kScale = 13;
inline constexpr int kTile = 16;
}  // namespace UVW

// 93 "Vertex Noize"
namespace VertexNoize {
inline constexpr int kDirection = 0;
inline constexpr int kSeed = 1;
// kDivX, kDivY and kDivZ are three neighbouring single slots, 2 to 4, not one vector.
inline constexpr int kDivX = 2;
inline constexpr int kDivY = 3;
inline constexpr int kDivZ = 4;
inline constexpr int kMultiplier = 5;
}  // namespace VertexNoize

// 94 "Light inf."
namespace LightInf {
inline constexpr int kAmbient = 0;
inline constexpr int kDiffuse = 1;
inline constexpr int kSpecular = 2;
// kAmbient, kDiffuse and kSpecular sit at 0 to 2 here and in LightLocal. Here the single slots
// kAzimuth and kElevation follow at 3 and 4, where LightLocal has the kPosition vector covering 3
// to 5.
inline constexpr int kAzimuth = 3;
inline constexpr int kElevation = 4;
inline constexpr int kShadowOpacity = 5;
}  // namespace LightInf

// 95 "Light local"
namespace LightLocal {
inline constexpr int kAmbient = 0;
inline constexpr int kDiffuse = 1;
inline constexpr int kSpecular = 2;
inline constexpr int kPosition = 3;
// kAttenuation at 6 follows the kPosition vector; kShadowOpacity and kShadowScissor are 7 and 8
// here but 11 and 12 in Spotlight.
inline constexpr int kAttenuation = 6;
inline constexpr int kShadowOpacity = 7;
inline constexpr int kShadowScissor = 8;
}  // namespace LightLocal

// 96 "Spotlight"
namespace Spotlight {
inline constexpr int kColor = 0;
inline constexpr int kMultiplier = 1;
// kColor and kMultiplier are single slots, and kPosition and kDirection are vectors covering 2 to
// 4 and 5 to 7, which puts kSpotBeamAngle at 8.
inline constexpr int kPosition = 2;
inline constexpr int kDirection = 5;
inline constexpr int kSpotBeamAngle = 8;
inline constexpr int kSpotCutoffAngle = 9;
inline constexpr int kAttenuation = 10;
inline constexpr int kShadowOpacity = 11;
inline constexpr int kShadowScissor = 12;
}  // namespace Spotlight

// 97 "Scene"
namespace Scene {
inline constexpr int kFogColor = 0;
inline constexpr int kFogDense = 1;
inline constexpr int kFogStart = 2;
inline constexpr int kFogEnd = 3;
}  // namespace Scene

// 98 "Camera"
namespace Camera {
inline constexpr int kPosition = 0;
inline constexpr int kRotation = 3;
inline constexpr int kFov = 6;
inline constexpr int kZnear = 7;
inline constexpr int kZfar = 8;
inline constexpr int kColor = 9;
inline constexpr int kClear = 10;
}  // namespace Camera

// 99 "Camera2"
namespace Camera2 {
inline constexpr int kParam = 0;
inline constexpr int kFile = 1;
inline constexpr int kTimeIndex = 2;
// kFov to kClear keep Camera's order but sit at 3 to 7 instead of 6 to 10, because the first three
// slots hold kParam, kFile and kTimeIndex rather than two vectors.
inline constexpr int kFov = 3;
inline constexpr int kZnear = 4;
inline constexpr int kZfar = 5;
inline constexpr int kColor = 6;
inline constexpr int kClear = 7;
}  // namespace Camera2

// 100 "Overlay"
namespace Overlay {
// kPos and kDeltaPos are vectors covering 0 to 2 and 6 to 8, with the single slots kBlend,
// kBrightness and kCount between them at 3 to 5.
inline constexpr int kPos = 0;
inline constexpr int kBlend = 3;
inline constexpr int kBrightness = 4;
inline constexpr int kCount = 5;
inline constexpr int kDeltaPos = 6;
inline constexpr int kNoise = 9;
}  // namespace Overlay

// 101 "PanCamera"
namespace PanCamera {
inline constexpr int kPosition = 0;
inline constexpr int kRotation = 3;
// Position and rotation match Camera at 0 to 5, but kFovX and kFovYNotUsed take 6 and 7, so kZnear
// and kZfar are 8 and 9, one above Camera's 7 and 8.
inline constexpr int kFovX = 6;
inline constexpr int kFovYNotUsed = 7;
inline constexpr int kZnear = 8;
inline constexpr int kZfar = 9;
inline constexpr int kSlices = 10;
}  // namespace PanCamera

// 102 "renderCol"
namespace RenderCol {
inline constexpr int kDummy = 0;
}  // namespace RenderCol

// 103 "SoundTime"
namespace SoundTime {
inline constexpr int kMute = 0;
}  // namespace SoundTime

// 104 "Lines"
namespace Lines {
// kOffscreenRes is 0 here but 11 in OffscreenCamera; kSize at 5 is a single slot, and kX and kY
// are neighbouring single slots at 6 and 7.
inline constexpr int kOffscreenRes = 0;
inline constexpr int kBGColor = 1;
inline constexpr int kLineColor = 2;
inline constexpr int kLineWidthMin = 3;
inline constexpr int kLineWidthMax = 4;
inline constexpr int kSize = 5;
inline constexpr int kX = 6;
inline constexpr int kY = 7;
}  // namespace Lines

// 105 "renderCol"
namespace RenderCol105 {
// Classes 102 and 105 share the display name renderCol, so this namespace carries the class number
// to keep it apart from RenderCol; slot 0 is kDummy there and kPos here.
inline constexpr int kPos = 0;
}  // namespace RenderCol105

}  // namespace drux::params
