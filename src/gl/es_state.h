// es_state - the state the ES back end keeps in place of the fixed-function pipeline, and what its
// files share. Internal to src/gl: drawing code reaches it only through gl/gl.h.
//
// Matrices are column-major float[16] as GL stores them and are multiplied in float, in the
// order GL multiplies them, so the emulation and the driver's own fixed function place vertices
// alike. Values GL transforms when they are set (light positions and spot directions by the
// modelview, eye planes by its inverse) are stored transformed, as GL does.
//
// Vertex attributes live in 16 slots shared by the immediate-mode recorder, the generated
// programs and translated project programs (their built-in inputs are bound to these locations):
//   0 position, 1 normal, 2 colour, 3..10 texture coordinates of units 0..7, 11..15 generic
//   attributes a project program declares itself (tangents).
//
// Sections: Matrices, State, Serials, Batches, Shared functions.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "gl/es_api.h"

namespace drux::es {

// [SECTION] Matrices

struct KMat4 {
  float m[16];
};
KMat4 Identity4();
// a * b (b applied first).
KMat4 Multiply4(const KMat4& a, const KMat4& b);
// The inverse; the identity for a singular matrix.
KMat4 Inverse4(const KMat4& a);
KMat4 Transpose4(const KMat4& a);
// Upper 3x3 of the inverse transpose (column-major float[9]): the normal matrix.
void NormalMatrix(const KMat4& modelview, float out[9]);
// m * (x, y, z, w).
void Transform4(const KMat4& m, const float in[4], float out[4]);

struct KMatrixStack {
  std::vector<KMat4> stack{Identity4()};
  size_t limit = 32;
  KMat4& Top() { return stack.back(); }
  const KMat4& Top() const { return stack.back(); }
};

// [SECTION] State

inline constexpr int kSlotCount = 16;
inline constexpr int kPositionSlot = 0;
inline constexpr int kNormalSlot = 1;
inline constexpr int kColorSlot = 2;
inline constexpr int kFirstTexSlot = 3;
inline constexpr int kFirstGenericSlot = 11;
inline constexpr int kUnitCount = 8;
inline constexpr int kLightCount = 8;

struct KLightState {
  float ambient[4] = {0, 0, 0, 1};
  float diffuse[4] = {0, 0, 0, 1};
  float specular[4] = {0, 0, 0, 1};
  float position[4] = {0, 0, 1, 0};        // eye space
  float spotDirection[4] = {0, 0, -1, 0};  // eye space
  float spotExponent = 0;
  float spotCutoff = 180;
  float attenuation[3] = {1, 0, 0};  // constant, linear, quadratic
  bool enabled = false;
};

struct KMaterialState {
  float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  float diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  float specular[4] = {0, 0, 0, 1};
  float emission[4] = {0, 0, 0, 1};
  float shininess = 0;
};

// Texture coordinate generation of one coordinate (S, T, R or Q).
struct KTexGen {
  bool enabled = false;
  GLenum mode = GL_EYE_LINEAR;
  float objectPlane[4] = {0, 0, 0, 0};
  float eyePlane[4] = {0, 0, 0, 0};  // times the inverse modelview current when it was set
};

struct KUnitState {
  bool enabled2D = false;
  bool enabledCube = false;
  GLenum envMode = GL_MODULATE;
  float envColor[4] = {0, 0, 0, 0};
  KTexGen gen[4];
  GLuint bound2D = 0;
  GLuint boundCube = 0;
  KMatrixStack matrix;
};

// A user attribute array (glVertexPointer; the only client array the player draws from).
struct KClientArray {
  bool enabled = false;
  GLint size = 4;
  GLenum type = GL_FLOAT;
  GLsizei stride = 0;
  const void* pointer = nullptr;
};

struct KState {
  KMatrixStack modelview;
  KMatrixStack projection;
  GLenum matrixMode = GL_MODELVIEW;
  int activeUnit = 0;
  int clientUnit = 0;

  KLightState lights[kLightCount];
  bool lighting = false;
  float lightModelAmbient[4] = {0.2f, 0.2f, 0.2f, 1};
  bool localViewer = false;
  bool twoSide = false;
  KMaterialState material[2];  // front, back
  bool colorMaterial = false;
  GLenum colorMaterialFace = GL_FRONT_AND_BACK;
  GLenum colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;

  bool fog = false;
  GLenum fogMode = GL_EXP;
  float fogDensity = 1, fogStart = 0, fogEnd = 1;
  float fogColor[4] = {0, 0, 0, 0};

  bool normalize = false;
  bool rescaleNormal = false;
  bool alphaTest = false;
  GLenum alphaFunc = GL_ALWAYS;
  float alphaRef = 0;
  GLenum shadeModel = GL_SMOOTH;
  float pointSize = 1;
  float lineWidth = 1;
  GLenum polygonMode[2] = {GL_FILL, GL_FILL};  // front, back
  bool polygonOffsetLine = false;

  KUnitState units[kUnitCount];
  float current[kSlotCount][4];  // current attribute values
  GLuint listBase = 0;

  float rasterPos[4] = {0, 0, 0, 1};  // window coordinates
  bool rasterValid = true;
  float rasterColor[4] = {1, 1, 1, 1};

  KClientArray vertexArray;
  GLuint arrayBuffer = 0;    // GL_ARRAY_BUFFER binding made through the floor
  GLuint elementBuffer = 0;  // GL_ELEMENT_ARRAY_BUFFER binding made through the floor
  GLuint userProgram = 0;    // the program glUseProgramObjectARB selected
  GLenum error = GL_NO_ERROR;

  KState();
};

KState& State();
// Keeps the first error, as GL does, until glGetError reads it.
void SetError(GLenum error);

// [SECTION] Serials
//
// Each group of uniforms remembers when it last changed; a program uploads a group only when
// the group changed since it last did.
enum KGroup {
  kTransformGroup,
  kTexMatrixGroup,
  kLightGroup,
  kMaterialGroup,
  kFogGroup,
  kUnitGroup,
  kMiscGroup,
  kGroupCount
};
uint64_t Serial(KGroup group);
void Touch(KGroup group);

// [SECTION] Batches

// Vertices in the packed layout: `stride` floats per vertex, slot s at offset[s] (4 floats; the
// normal 3) when bit s of `slots` is set. Slots outside `slots` take the current value.
struct KBatch {
  GLenum mode = GL_TRIANGLES;  // a GL primitive, quads and polygons included
  uint32_t slots = 0;
  int stride = 0;
  int offset[kSlotCount] = {};
  int count = 0;
  const float* data = nullptr;  // count * stride floats
  // A buffer already holding the data, ready to draw (quads made triangles): 0 streams `data`.
  GLuint buffer = 0;
  GLenum bufferMode = GL_TRIANGLES;
  int bufferCount = 0;  // vertices, or indices with an index buffer
  // Indices into `buffer` (each distinct vertex stored once), 0 to draw `buffer` in order.
  GLuint indexBuffer = 0;
  GLenum indexType = GL_UNSIGNED_SHORT;
};

inline int SlotWidth(int slot) {
  return slot == kNormalSlot ? 3 : 4;
}
// Fills stride and offsets for `slots`.
void LayoutBatch(KBatch& batch);

// [SECTION] Shared functions

// Loads the ES table, builds the vertex array and stream buffer; once per process.
bool InitBackend(const char** missing);
// Draws a batch with the current state: the project program selected, or a generated one.
void DrawBatch(const KBatch& batch);
// A triangle list of the batch (quads, strips, fans and polygons split the way the driver's own
// fixed function splits them, the last vertex of each polygon last): the vertices in order.
std::vector<int> TriangleOrder(GLenum mode, int count);
// The GL primitive ES draws a batch of `mode` with, and whether TriangleOrder is needed.
GLenum NativeMode(GLenum mode, bool& expand);

// Draws with the program already bound, which reads the attribute slots `used`.
void DrawPrepared(const KBatch& batch, uint32_t used);
// Generated programs: binds the program for the current state (or the project program) and
// uploads what changed; returns the attribute slots it reads.
uint32_t BindProgramForDraw(bool points);
// A quad in window pixels showing `texture` (one byte per texel) where the byte is not zero, in
// the raster colour at the raster depth: glBitmap.
void DrawBitmapQuad(GLuint texture, int x, int y, int width, int height, float depth,
                    const float color[4]);

// Shader objects: the project program in use (0: the generated ones) and its built-in uniforms.
bool UserProgramActive();
uint32_t BindUserProgramForDraw();
void BindProgramObject(GLuint program);  // glUseProgram without repeating the same program

// Textures: base format bits of the texture bound to a unit's enabled target.
enum KFormatBits : uint32_t { kHasColor = 1, kHasAlpha = 2 };
uint32_t TextureFormatBits(GLuint texture);

// The immediate-mode recorder calls this whenever the current colour changes (colour material).
void CurrentColorChanged();
// glVertexAttrib*: sets generic slot `index` (inside glBegin/glEnd a per-vertex value).
void SetGenericAttribute(GLuint index, const float value[4]);

// Display lists: true while glNewList compiles; Record appends a call the list replays.
bool Compiling();
void Record(std::function<void()> call);

// Points the extension pointers of extensions.h at ES functions or adapters.
void InstallEntryPoints();

}  // namespace drux::es
