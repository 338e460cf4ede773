// class_notes - see class_notes.h. The table is ordered as the class table is.
#include "class_notes.h"

#include <string>
#include <vector>

namespace drux::tool {

namespace {

// [SECTION] Meanings shared by several classes

const std::string kBitmapSize = "side 2^(Size + 4) pixels: 4 = 256, 5 = 512, 8 = 4096";
// Used by Circle, Gradient, Rectangle, Resize/Place, Text, Twirl and Zoom / Rotate, either alone
// or appended to a parameter-specific phrase. Example from the text: on a 1024-pixel bitmap, a
// value of 256 covers 512 pixels.
const std::string kBitmapPlace = "pixels of a 512 x 512 bitmap, scaled to the bitmap's side";
// This one text serves the Blend parameters of Material, Shader, ShaderMaterial and Overlay, so a
// change here shows up in all four notes.
const std::string kBlendModes =
    "0 off (opaque), 1 add, 2 multiply by what is behind, 3 subtract from what is behind, "
    "4 add by alpha, 5 darken by alpha, 6 alpha blend (transparency), 7 add by 1 - alpha, "
    "8 cut out by alpha, 9 minimum, 10 maximum, 11 screen, 12 reverse subtract by colour";
// Shared by the Font parameters of Text and 3DText and Font1 of List, so all three always list the
// same faces in the same order.
const std::string kFonts =
    "0 Arial, 1 Times New Roman, 2 Courier New, 3 Impact, 4 Verdana, 5 Wingdings, 6 Webdings, "
    "7 RUDAZ_EZ, 8 RURType V2 Regular, 9 RURType V2 Light, 10 Untitled (names go through "
    "fontconfig; a face that is not installed falls back to a default face)";
// Used for Text and 3DText Style and List Style1. The value is a two-bit sum: bold (1) plus italic
// (2) gives 3, bold italic.
const std::string kStyleBits =
    "bit 0 bold, bit 1 italic: 0 regular, 1 bold, 2 italic, "
    "3 bold italic";
// Shared by Text Format, 3DText Alignment and List Alignment1.
const std::string kAlignment = "0 left, 1 centred, 2 right";
// Only the Material note uses this text.
const std::string kLightMode =
    "0 unlit (flat colour), 1 lit, flat shading, 2 lit, smooth "
    "shading";
// Shared by the Culling parameters of Material, Shader and ShaderMaterial.
const std::string kCulling =
    "0 both sides drawn, 1 back faces culled, 2 front faces "
    "culled";
// Shared by Material and Shader. It names the Treshhold parameter, with that spelling, because
// that is the name the table lists next to it.
const std::string kAlphaTest =
    "0 off, 1 drawn where alpha > Treshhold, 2 where alpha < "
    "Treshhold";
// Paired with kAlphaTest in Material and Shader under the parameter name "Treshhold".
const std::string kTreshhold = "alpha test threshold, 0..255";
// Shared by the Blend parameters of GL CubeMap, GL Texture and GL Texture PNG. That Blend means
// something else than the kBlendModes one used by the material operators.
const std::string kTexEnv =
    "how the texture meets the colour: 0 replace, 1 modulate (multiply), 2 add, 3 blend with "
    "BlendColor, 4 decal";
// Used for both WrapS and WrapT of GL Texture and GL Texture PNG.
const std::string kWrap =
    "0 clamp, 1 clamp to edge, 2 clamp to border (BorderColor), "
    "3 repeat, 4 mirrored repeat";
// Used alone for GL SetTransform, Offscreen Camera, Set Transform, UVW, Camera and PanCamera. It
// is appended after "step, " for Clone and Transform, and after "largest swing, " for Shake.
const std::string kRotation = "degrees about x, then y, then z";
// Used for Bend, Taper and Twist Axis. Mirror's Plane note appends it to "the axis mirrored: ".
const std::string kAxis = "0 x, 1 y, 2 z";
// Used for Bend, Twist and Zoom / Rotate Angle, and appended to the Light inf. Azimuth and
// Elevation notes.
const std::string kTenths = "tenths of a degree (900 = 90 degrees)";
// Used for the Znear and Zfar of Offscreen Camera, Camera and Camera2, and for Offscreen Camera's
// DOFFar. Example: 10 is 0.1 units.
const std::string kHundredthsDistance =
    "hundredths of a unit (10 = 0.1): the near or far clipping distance";
// Shared by Offscreen Camera and Lines. Example from the text: 2 keeps the view's size, and 9 is a
// 128 x 128 square.
const std::string kOffscreenRes =
    "0..5: the view's size times 4, 2, 1, 1/2, 1/4, 1/8; 6..14: a square of 16, 32, 64, 128, "
    "256, 512, 1024, 2048, 4096; 15 1280x480, 16 1280x500, 17 1280x576, 18 1366x500, 19 "
    "1600x600, 20 800x600; 21 the view's size";
// The inputs text of most mesh-changing classes, such as Bend, Clone, Subdiv and Twist.
const std::string kMeshModifierInput = "one object input (the meshes to change)";
// Inputs text for the generators. SoundTime writes the literal "none" instead, with the same
// wording.
const std::string kNoInputs = "none";
// Inputs text of the bitmap filters, such as Blur, Clamp, Posterize and Zoom / Rotate.
const std::string kFirstBitmap = "one bitmap (the image filtered); others are ignored";
// Inputs text of PP BRCR, PP Blur, PP EdgeDetect, PP HSI, PP Posterize and PP Sharpen.
const std::string kFirstTexture =
    "one texture (the picture to process, from a camera, "
    "an Offscreen Camera or another PP operator)";
// Inputs text shared by Material and Shader. ShaderMaterial has its own text because its textures
// are picked by position.
const std::string kMaterialInputs =
    "exactly one object input, then any number of textures (texture slot 1, 2, ... in input "
    "order)";
// Noise note of Clone and Transform. A value of 0 means placement along the steps, and anything
// above 0 is a seed.
const std::string kCopies =
    "0: copies placed along the steps; above 0: the seed of a random placement";
// Distribution note of Clone and Transform.
const std::string kDistribution = "0 even random spread, 1 random around the middle";

// A note may be built from the shared meanings above, so the table owns its texts.
struct KNote {
  // The key compared by ParamNote. It points at a string literal, which has static storage, so the
  // view stays valid.
  std::string_view param;
  // Owning this text lets entries such as "solid up to here, " + kBitmapPlace live in the table.
  // ParamNote returns views into it.
  std::string note;
};

// One table row per class. name is matched by Find with exact, case-sensitive comparison.
struct KClassNote {
  std::string_view name;
  // Views into literals or into the shared strings above, all of static storage duration. They are
  // returned as they are by ClassInputs.
  std::string_view inputs;
  // Kept in table order, so NotedNames lists parameters in the order written here. A class written
  // with {} has no notes.
  std::vector<KNote> params;
};

// [SECTION] The table

const std::vector<KClassNote>& Notes() {
  // Built once, on the first call, from the shared strings. Later calls return the same vector, so
  // returned views keep pointing into it.
  static const std::vector<KClassNote> notes = {
      {"Save", "the operators to keep under the name (String)", {}},
      {"Load",
       kNoInputs,
       {{"Load",
         "the name of a Save operator: stands for that operator's "
         "inputs"}}},
      {"Webpage", kNoInputs, {{"Size", kBitmapSize}, {"Url", "not read: the bitmap stays empty"}}},
      {"Blur",
       kFirstBitmap,
       {{"X", "radius across, pixels of a 512 bitmap"},
        {"Y", "radius down, pixels of a 512 bitmap"},
        {"Mul", "brightness: 32 keeps it, 64 doubles it per pass"},
        {"Iterations", "passes, 1..4"},
        {"Boundary", "0 wraps around the edges, 1 clamps at the edges"}}},
      {"Brightness / Contrast",
       kFirstBitmap,
       {{"Brightness", "127 keeps the brightness"},
        {"Contrast", "50 keeps the contrast"},
        {"Gamma", "1 keeps the curve"}}},
      {"sky",
       kNoInputs,
       {{"Size", kBitmapSize},
        {"solarElevation", "the sun's height in radians (0 horizon, 1.57 zenith)"},
        {"turbidity", "haze, 1 (clear) to 10"},
        {"GPRed", "ground albedo 0..1"}}},
      {"Dithering",
       kFirstBitmap,
       {{"BitDepth", "bits kept per channel, 1..7"},
        {"Algorithm", "0 Floyd-Steinberg, 1 Jarvis-Judice-Ninke"}}},
      {"Bump",
       "a colour bitmap, then a height bitmap (the first serves as both when alone)",
       {{"Azimuth", "degrees around"},
        {"Elevation", "degrees up"},
        {"Mul", "hundredths: 100 = the plain shading"}}},
      {"Cellular",
       kNoInputs,
       {{"Size", kBitmapSize},
        {"Func", "distance: 0 squared, 1 along the axes (taxicab), 2 product, 3 cubed"},
        {"Basis", "weights of the nearest, second and third point's distance"}}},
      {"Clamp",
       kFirstBitmap,
       {{"Type",
         "1: pixels whose luminance lies outside Min..Max become Color, transparent; "
         "0: those inside"},
        {"Min", "luminance, 0..255"},
        {"Max", "luminance, 0..255"}}},
      {"Checker",
       kNoInputs,
       {{"Size", kBitmapSize}, {"U", "2^U columns of cells"}, {"V", "2^V rows of cells"}}},
      {"Circle",
       kNoInputs,
       {{"Size", kBitmapSize},
        {"PosX", kBitmapPlace},
        {"PosY", kBitmapPlace},
        {"InnerRadius", "solid up to here, " + kBitmapPlace},
        {"OuterRadius", "fades out up to here, " + kBitmapPlace}}},
      {"Colorize",
       kFirstBitmap,
       {{"Weight",
         "the luminance (0..255) that gets MiddleColor: darker goes to DarkColor, "
         "lighter to LightColor"}}},
      {"Color Var", kFirstBitmap, {}},
      {"Diffusion",
       kFirstBitmap,
       {{"Direction", "0 upward, 1 downward, 2 to the right, 3 to the left"},
        {"Val", "pixels at least this bright (0..255) are the sources"}}},
      {"Displacement",
       "an image, then the bitmap that shifts it down, then the one that shifts it across",
       {}},
      {"Fill", kNoInputs, {{"Size", kBitmapSize}, {"Color", "its alpha is not used: opaque"}}},
      {"GL2Bitmap", "one texture (read back from the graphics card)", {}},
      {"Gradient",
       kNoInputs,
       {{"Size", kBitmapSize},
        {"Min", "first row of the ramp, " + kBitmapPlace},
        {"Max", "last row of the ramp, " + kBitmapPlace},
        {"IntensityMin", "0..255 at the top"},
        {"IntensityMax", "0..255 at the bottom"},
        {"ErrorDiffusion", "1: dithered, no banding"}}},
      {"Hue / Saturation",
       kFirstBitmap,
       {{"Hue", "degrees added to the hue"}, {"Saturation", "127 keeps the saturation"}}},
      {"Load JPEG", kNoInputs, {}},
      {"Load PNG",
       kNoInputs,
       {{"File", "the embedded PNG file ({\"file\": \"x.png\"} in the JSON form)"},
        {"ImgNo", "not used"}}},
      {"NullJPG", kNoInputs, {}},
      {"Maze",
       kNoInputs,
       {{"Size", kBitmapSize},
        {"StartPosX", "pixels, not scaled"},
        {"StartPosY",
         "pixels, not "
         "scaled"}}},
      {"Mixer",
       "two or more bitmaps, combined into the first in input order",
       {{"Type",
         "0 add, 1 subtract, 2 multiply, 3 overlay, 4 screen, 5 subtract by the other, "
         "6 minimum, 7 maximum, 8 over by the other's alpha, 9 over by the first's "
         "alpha, 10 premultiplied over, 11 premultiplied under, 12 add the alphas, 13 "
         "contrast, 14 shift the hue, 15 shift the saturation"}}},
      {"Motion",
       kNoInputs,
       {{"Size", kBitmapSize}, {"Type", "0 steps in eight directions, 1 in four"}}},
      {"Perlin",
       kNoInputs,
       {{"Size", kBitmapSize},
        {"Octave", "detail levels"},
        {"AmpScale", "weight of each finer level, 32 = equal"},
        {"Func",
         "0 plain, 1 absolute (ridges), 2 squared, 3 sine bands, 4 1 - 2|v|, 5 square "
         "root"}}},
      {"Plasma",
       kNoInputs,
       {{"Size", kBitmapSize},
        {"ScaleX", "x: frequency of the first wave, y: of the second (hundredths), z: phase"},
        {"AmplitudeX", "x, y: strength of the two waves (tenths)"}}},
      {"Points", kNoInputs, {{"Size", kBitmapSize}}},
      {"Posterize", kFirstBitmap, {{"Level", "levels per channel"}}},
      {"Rectangle",
       kNoInputs,
       {{"Size", kBitmapSize},
        {"PosX", kBitmapPlace},
        {"PosY", kBitmapPlace},
        {"SizeX", kBitmapPlace},
        {"SizeY", kBitmapPlace}}},
      {"Resize/Place",
       kFirstBitmap,
       {{"Size", kBitmapSize},
        {"Filtering", "0 nearest pixel, 1 bilinear"},
        {"PosX", kBitmapPlace},
        {"PosY", kBitmapPlace},
        {"SizeX", kBitmapPlace},
        {"SizeY", kBitmapPlace}}},
      {"Solarize", kFirstBitmap, {{"Amount", "the turning point, 0..255"}}},
      {"Sphere Distort", kFirstBitmap, {{"MappingType", "0 lens, 1 sinusoidal squeeze"}}},
      {"Text",
       kNoInputs,
       {{"Size", kBitmapSize},
        {"PosX", kBitmapPlace},
        {"PosY", kBitmapPlace},
        {"FontSize", "character height, " + kBitmapPlace},
        {"LetterSpace", "spaces put after every character"},
        {"Style", kStyleBits},
        {"Format", kAlignment},
        {"Font", kFonts},
        {"AASampling", "0 none, 1 2x, 2 4x, 3 4x and smoothed"}}},
      {"Tone Map", kFirstBitmap, {}},
      {"To Normal Map", "one bitmap (its red channel is the height)", {{"Dummy", "not used"}}},
      {"Twirl",
       kFirstBitmap,
       {{"PosX", kBitmapPlace},
        {"PosY", kBitmapPlace},
        {"Angle", "degrees at the centre"},
        {"Scale", "radius, percent of half the bitmap"}}},
      {"UV", "exactly one object input", {{"Size", kBitmapSize}, {"channel", "UV channel 1..8"}}},
      {"Zoom / Rotate",
       kFirstBitmap,
       {{"OffsetX", kBitmapPlace},
        {"OffsetY", kBitmapPlace},
        {"AnchorX", kBitmapPlace},
        {"AnchorY", kBitmapPlace},
        {"Angle", kTenths},
        {"ZoomX", "hundredths: 100 = unchanged, 200 = half as large"},
        {"ZoomY", "hundredths: 100 = unchanged, 200 = half as large"},
        {"Boundary", "0 wraps, 1 clamps at the edges"}}},
      {"GL CubeMap",
       "six bitmaps (the faces), or one scene rendered from Position",
       {{"Blend", kTexEnv}, {"Size", kBitmapSize}}},
      {"GL SetTransform",
       "exactly one texture",
       {{"Rotation", kRotation},
        {"UVAtlasSizeX", "cells across when the texture is an atlas"},
        {"UVIndex", "the atlas cell shown"}}},
      {"GL Texture",
       "bitmaps (the first is uploaded), or one texture to share",
       {{"Blend", kTexEnv},
        {"MappingChannel", "the mesh's UV channel 1..8"},
        {"WrapS", kWrap},
        {"WrapT", kWrap},
        {"Anisotropy", "filtering level 0..4"},
        {"Filtering", "0 nearest, 1 linear"},
        {"EyeSpace", "1: coordinates from the eye, not from the mesh"},
        {"HDR", "1: floating-point texels"}}},
      {"GL Texture PNG",
       kNoInputs,
       {{"File", "the embedded PNG file ({\"file\": \"x.png\"} in the JSON form)"},
        {"Blend", kTexEnv},
        {"MappingChannel", "the mesh's UV channel 1..8"},
        {"WrapS", kWrap},
        {"WrapT", kWrap},
        {"Filtering", "0 nearest, 1 linear"}}},
      {"Load AVI",
       kNoInputs,
       {{"Time", "seconds into the video: give it a track or a script (Time = druxtime)"},
        {"File", "the embedded video file ({\"file\": \"clip.avi\"})"}}},
      {"Offscreen Camera",
       "exactly one scene",
       {{"Rotation", kRotation},
        {"Fov", "field of view, degrees"},
        {"Znear", kHundredthsDistance},
        {"Zfar", kHundredthsDistance},
        {"Color", "background"},
        {"Clear", "1 clears to Color first"},
        {"OffscreenRes", kOffscreenRes},
        {"DOF", "1: depth of field"},
        {"DOFFar", kHundredthsDistance},
        {"DOFFocal", "the distance in focus, hundredths of a unit"},
        {"DOFDEPTH", "1: only the focus picture"},
        {"Render", "0: camera set up, scene not drawn"}}},
      {"PP BRCR",
       kFirstTexture,
       {{"Brightness", "added, 0 = unchanged"},
        {"Contrast", "1 = unchanged"},
        {"Gamma", "1 = unchanged"},
        {"Noise", "0..1"}}},
      {"PP Blur",
       kFirstTexture,
       {{"Bluriness", "blur passes: 0..1 one light pass, 3.2 four"},
        {"Treshhold", "only what is brighter blurs (0..1)"},
        {"Mode", "0 blur, 1 glow (the blur added onto the picture)"}}},
      {"PP EdgeDetect", kFirstTexture, {}},
      {"PP HSI",
       kFirstTexture,
       {{"HueBias", "added to the hue, 1 = once round"}, {"HueScale", "1 = unchanged"}}},
      {"PP Posterize", kFirstTexture, {{"Value", "levels per channel"}}},
      {"PP Sharpen", kFirstTexture, {}},
      {"PP Displace",
       "a texture to shift, then the texture that shifts it (the first again when "
       "alone)",
       {{"Mix", "0..1"}}},
      {"Gen Perlin",
       kNoInputs,
       {{"Width", "pixels"},
        {"Height", "pixels"},
        {"Func",
         "as Perlin: 0 plain .. 5 square "
         "root"}}},
      {"ShaderQuad",
       kNoInputs,
       {{"Code", "GLSL fragment shader text"},
        {"program_id", "set by the player"},
        {"src_hash", "set by the player"}}},
      {"ShaderQuadTex",
       "textures, bound to t0, t1, ... in input order",
       {{"Code", "GLSL fragment shader text"},
        {"time", "seconds, handed to the shader"},
        {"program_id", "set by the player"},
        {"src_hash", "set by the player"}}},
      {"Resize",
       "one texture",
       {{"Resolution",
         "0 half, 1 a quarter, 2 an eighth of the size; 3 half, 4 a quarter, "
         "filtered by a shader"},
        {"Filtering", "0 nearest, 1 linear"}}},
      {"SelectGLTex",
       "textures: only the one at index is evaluated and passed on",
       {{"index", "0 = the first input (a larger index means the last)"}}},
      {"Bend", kMeshModifierInput, {{"Axis", kAxis}, {"Angle", kTenths}}},
      {"Box", kNoInputs, {{"AutoMap", "0 box-mapped UVs in channel 1, 1 no UVs"}}},
      {"Clone",
       kMeshModifierInput,
       {{"Count", "instances drawn"},
        {"Position", "step from one copy to the next"},
        {"Rotation", "step, " + kRotation},
        {"Scale", "step (1 = the same size)"},
        {"Noise", kCopies},
        {"Distribution", kDistribution},
        {"ScaleUniformness", "0..1: 1 scales all axes alike"}}},
      {"Collapse", "object inputs: all their meshes become one", {}},
      {"Displace",
       "one object input and one bitmap (heights read through a UV channel)",
       {{"Multiplier", "255 = one unit at full brightness"},
        {"Channel", "UV channel 1..8"},
        {"Direction", "0 along the normals, 1 x, 2 y, 3 z"}}},
      {"Load F3D", kNoInputs, {{"File", "the embedded mesh file"}}},
      {"Load PDB", kNoInputs, {}},
      {"Material",
       kMaterialInputs,
       {{"SpecularExponent", "highlight size: higher is smaller and sharper"},
        {"Transparency", "0 opaque .. 255 invisible"},
        {"LightMode", kLightMode},
        {"Blend", kBlendModes},
        {"DepthTest", "0 drawn over everything"},
        {"DepthWrite", "0 hides nothing behind it"},
        {"Culling", kCulling},
        {"Wireframe", "1 edges only"},
        {"AlphaTest", kAlphaTest},
        {"Treshhold", kTreshhold}}},
      {"Merge", "object inputs: all their objects in one list", {}},
      {"MeshAnim", kMeshModifierInput, {}},
      {"Mesh Options",
       kMeshModifierInput,
       {{"SmoothingAngle",
         "degrees: edges sharper than this stay hard; -1 keeps the mesh's, "
         "181 smooths everything"},
        {"Side", "1 turns the mesh inside out (normals flipped)"},
        {"ScreenAlign", "1 always faces the camera"},
        {"DepthSort", "1 drawn back to front (for transparency)"},
        {"ZIndex", "drawing order within a scene, lower first"},
        {"Visibility", "0 hidden"}}},
      {"Mirror",
       kMeshModifierInput,
       {{"Plane", "the axis mirrored: " + kAxis},
        {"Connect", "1 joins the two halves along the mirror"},
        {"Position", "x: where the mirror stands on its axis"}}},
      {"Morph", kMeshModifierInput, {}},
      {"NullObj", kNoInputs, {}},
      {"NullUV", kMeshModifierInput, {}},
      {"Reduction", kMeshModifierInput, {{"Amount", "0..255: share of the faces removed"}}},
      {"Shader",
       kMaterialInputs,
       {{"Shader", "program slot 0..11 (shaders/vNN.txt and pNN.txt with NN = slot + 1)"},
        {"Param", "handed to the program"},
        {"Blend", kBlendModes},
        {"Culling", kCulling},
        {"AlphaTest", kAlphaTest},
        {"Treshhold", kTreshhold}}},
      {"ShaderMaterial",
       "exactly one object input, then up to four textures (the *Texture parameters pick them "
       "by input position 1..4)",
       {{"BaseTexture", "0 none, 1..4 the texture input in that position"},
        {"DisplaceTexture", "0 none, 1..4 the texture input in that position"},
        {"SpecularTexture", "0 none, 1..4 the texture input in that position"},
        {"ReflectionTexture", "0 none, 1..4 the texture input in that position"},
        {"RefractionTexture", "0 none, 1..4 the texture input in that position"},
        {"BumpTexture", "0 none, 1..4 the texture input in that position"},
        {"FlakeTexture", "0 none, 1..4 the texture input in that position"},
        {"TransparencyTexture", "0 none, 1..4 the texture input in that position"},
        {"SpecularExponent", "highlight sharpness (squared before use)"},
        {"Fresnel", "1: reflections grow at grazing angles"},
        {"TransparencyTextureChannel", "0 red, 1 green, 2 blue, 3 alpha"},
        {"Blend", kBlendModes},
        {"Culling", kCulling}}},
      {"NullTransform", kMeshModifierInput, {}},
      {"Shake",
       kMeshModifierInput,
       {{"Type", "0 smooth (sine), 1 random, 2 random around the middle"},
        {"Rotation", "largest swing, " + kRotation},
        {"Value", "time: animate it to shake"}}},
      {"Shape",
       kNoInputs,
       {{"Type",
         "0 cylinder whose outline is the superformula, 1 cylinder whose profile is "
         "the superformula, 2 both, 3 sphere (supersphere), 4 torus (supertorus), 5 flat "
         "sheet, 6 box"},
        {"TessX", "columns around"},
        {"TessY", "rows from bottom to top"},
        {"Par1",
         "the superformula's exponents n1, n2, n3 ((1, 1, 1) with Par2 (0, 1, 1) is a "
         "circle)"},
        {"Par2", "the superformula's symmetry m and its scales a, b"},
        {"Offset", "x, y: turn the formula around and along the shape"}}},
      {"Set Material",
       "two object inputs: the objects of the first get the material of the "
       "second's first object",
       {}},
      {"Set Transform",
       kMeshModifierInput,
       {{"Position", "units"},
        {"Rotation", kRotation},
        {"Scale", "1 = unchanged"},
        {"Pivot", "the point rotated and scaled about"}}},
      {"Set Transform2",
       kMeshModifierInput,
       {{"File", "the embedded transform animation"}, {"Param", "frame of the animation"}}},
      {"Smooth", kMeshModifierInput, {}},
      {"Sponge", kNoInputs, {}},
      {"Particles",
       kNoInputs,
       {{"Count", "points"},
        {"PointSize", "pixels"},
        {"Slot", "cloud 0..4: particle operators with the same slot share their points"},
        {"Animate", "0 still, 1 moving (keep it 0 for the first frames so the cloud is seeded)"}}},
      {"3DText",
       kNoInputs,
       {{"FontSize", "height of a line"},
        {"Style", kStyleBits},
        {"Alignment", kAlignment},
        {"Font", kFonts},
        {"Extrusion", "depth of the letters, 0 = flat"},
        {"Tesselation", "curve detail, higher is finer"},
        {"Text", "the text; lines separated by line breaks"}}},
      {"List",
       "none, or one object input: its first object is drawn by elements of type 4 (an atlas "
       "cell per row)",
       {{"Text",
         "rows separated by line breaks; columns of a row separated by |: element N "
         "shows column N"},
        {"VisibleElements", "rows drawn"},
        {"Style1", kStyleBits},
        {"Alignment1", kAlignment},
        {"Font1", kFonts},
        {"Element1Type", "0 not drawn, 1..3 text in style 1..3, 4 the template object"},
        {"Element2Type", "0 not drawn, 1..3 text in style 1..3, 4 the template object"},
        {"Offset", "from one row to the next, units"},
        {"ScrollPos", "first row shown; fractions scroll smoothly"},
        {"SelectionPos", "row of the selection (0 = the first row); fractions blend two rows"},
        {"SelectionType", "0 only the colour, 1..3 the selected row in text style 1..3"},
        {"HoverPos", "row of the hover highlight"},
        {"HoverType", "0 only the colour, 1..3 text style"}}},
      {"Subdiv",
       kMeshModifierInput,
       {{"Div", "subdivision levels, 0..5 (each about quadruples the faces)"}}},
      {"Taper",
       kMeshModifierInput,
       {{"Axis", kAxis},
        {"Effect", "which axes widen: 0 x, 1 y, 2 z, 3 x and y, 4 y and z, 5 all"},
        {"Amount", "50 = doubles at the far end"},
        {"Curve", "50 = a bulge of the same size"}}},
      {"Transform",
       kMeshModifierInput,
       {{"Count", "copies built into the mesh"},
        {"Rotation", "step, " + kRotation},
        {"Noise", kCopies},
        {"Distribution", kDistribution}}},
      {"Twist", kMeshModifierInput, {{"Axis", kAxis}, {"Angle", kTenths}}},
      {"UVW",
       kMeshModifierInput,
       {{"Type", "0 box, 1 planar, 2 spherical, 3 cylindrical"},
        {"Channel", "UV channel 1..8"},
        {"Rotation", kRotation}}},
      {"Vertex Noize",
       kMeshModifierInput,
       {{"Direction", "0 in every direction, 1 along the normals"},
        {"DivX", "128 = one unit of amplitude before Multiplier / 16"},
        {"Multiplier", "16 = amplitude as Div*/128"}}},
      {"Light inf.",
       kNoInputs,
       {{"Azimuth", "direction around, " + kTenths},
        {"Elevation", "angle from straight up (+z), " + kTenths},
        {"ShadowOpacity", "0 no shadow .. 255 black shadow"}}},
      {"Light local",
       kNoInputs,
       {{"Position", "units"},
        {"Attenuation", "thousandths: fading with distance"},
        {"ShadowOpacity", "0 no shadow .. 255 black shadow"}}},
      {"Spotlight",
       kNoInputs,
       {{"SpotBeamAngle", "degrees, full brightness inside"},
        {"SpotCutoffAngle", "degrees, dark outside"},
        {"Attenuation", "thousandths: fading with distance"}}},
      {"Scene",
       "object lists and lights, any number, drawn in input order",
       {{"FogDense", "thousandths (0 no fog)"}, {"FogStart", "units"}, {"FogEnd", "units"}}},
      {"Camera",
       "exactly one scene",
       {{"Position", "units"},
        {"Rotation", kRotation},
        {"Fov", "field of view, degrees"},
        {"Znear", kHundredthsDistance},
        {"Zfar", kHundredthsDistance},
        {"Color", "background"},
        {"Clear", "1 clears to Color first; 0 draws over what is there"}}},
      {"Camera2",
       "exactly one scene",
       {{"File", "the embedded camera path"},
        {"Param", "position on the path"},
        {"Fov", "field of view, degrees"},
        {"Znear", kHundredthsDistance},
        {"Zfar", kHundredthsDistance}}},
      {"Overlay",
       "one texture, drawn over the screen",
       {{"Pos", "x, y: position; z: size (2 = the whole screen)"},
        {"Blend", kBlendModes},
        {"Brightness", "255 = unchanged"},
        {"Count", "copies, 1..40, each moved by DeltaPos"}}},
      {"PanCamera",
       "exactly one scene",
       {{"Rotation", kRotation},
        {"FovX", "degrees around, covered by the slices"},
        {"Slices", "pictures side by side"}}},
      {"renderCol", "cameras and overlays, drawn in input order", {}},
      {"SoundTime", "none", {}},
      {"Lines", kNoInputs, {{"OffscreenRes", kOffscreenRes}, {"Size", "units"}}},
  };
  // A reference to the function-local static, never a copy, so callers can keep the views they
  // get.
  return notes;
}

// A linear scan in table order that returns the first row with exactly this name, or nullptr.
// "Resize" and "Resize/Place" are different names.
const KClassNote* Find(std::string_view className) {
  for (const KClassNote& n : Notes())
    if (n.name == className) return &n;
  return nullptr;
}

}  // namespace

// An unknown class yields an empty view. Every listed class has a non-empty inputs text, so empty
// means "not in the table".
std::string_view ClassInputs(std::string_view className) {
  const KClassNote* n = Find(className);
  return n != nullptr ? n->inputs : std::string_view();
}

// Empty when the class is unknown, when the class has no parameter notes (for example "Color
// Var"), or when the parameter is not listed. Parameter matching is exact, so "treshhold" does not
// find "Treshhold".
std::string_view ParamNote(std::string_view className, std::string_view param) {
  const KClassNote* n = Find(className);
  if (n == nullptr) return {};
  for (const KNote& p : n->params)
    if (p.param == param) return p.note;
  return {};
}

// For each class, in table order, first a (name, empty) pair, then one pair per noted parameter.
// For example, Checker gives ("Checker", ""), ("Checker", "Size"), ("Checker", "U"), ("Checker",
// "V").
std::vector<std::pair<std::string_view, std::string_view>> NotedNames() {
  std::vector<std::pair<std::string_view, std::string_view>> names;
  for (const KClassNote& n : Notes()) {
    // The empty second element marks the entry that stands for the class itself, apart from its
    // parameters.
    names.emplace_back(n.name, std::string_view());
    for (const KNote& p : n.params) names.emplace_back(n.name, p.param);
  }
  // The views point into the static table, so the vector stays usable after this returns.
  return names;
}

}  // namespace drux::tool
