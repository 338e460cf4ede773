// es_fixed - the fixed-function state of the ES back end: enables, lights and the light model,
// materials and colour tracking, fog, texture environments and coordinate generation, alpha
// test, shading, point size, polygon mode, the attribute stack, and every query of that state.
// Capabilities ES 3 has (depth, cull, blend, stencil, scissor, polygon offset) go to the driver;
// the rest are kept here and read by the generated programs (es_programs.cpp).
//
// Sections: State, Enables, Lighting, Fog and texturing, Rasterisation, Attribute stack,
// Queries.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "gl/es_state.h"
#include "gl/gl.h"

namespace drux::es {

// [SECTION] State

KState::KState() {
  // Every attribute slot starts at (0,0,0,1); the two lines below then make the normal (0,0,1) and
  // the colour opaque white, which are the GL start values the queries report.
  for (auto& slot : current) slot[0] = slot[1] = slot[2] = 0, slot[3] = 1;
  current[kNormalSlot][2] = 1;
  for (int i = 0; i < 4; ++i) current[kColorSlot][i] = 1;
  // Only light 0 gets white diffuse and specular; the other lights keep the KLightState defaults,
  // so enabling GL_LIGHT1 alone lights nothing until its colours are set.
  for (int i = 0; i < 4; ++i) lights[0].diffuse[i] = lights[0].specular[i] = 1;
  // Stack depth limits read back through GL_MAX_PROJECTION_STACK_DEPTH and
  // GL_MAX_TEXTURE_STACK_DEPTH; the modelview limit comes from the KMatrixStack default.
  projection.limit = 32;
  for (KUnitState& u : units) {
    u.matrix.limit = 10;
    // The default planes make object- and eye-linear generation give s = x and t = y; R and Q
    // planes stay all zero.
    u.gen[0].objectPlane[0] = u.gen[0].eyePlane[0] = 1;  // S: x
    u.gen[1].objectPlane[1] = u.gen[1].eyePlane[1] = 1;  // T: y
  }
}

// The one emulated state, built on first call; every function in this file reads and writes it
// through here.
KState& State() {
  static KState state;
  return state;
}

// Only the first error is kept: a later SetError while one is pending is dropped, and glGetError
// clears the slot so the next error can land.
void SetError(GLenum error) {
  if (State().error == GL_NO_ERROR) State().error = error;
}

namespace {

// Shared counter for Touch: each Touch takes the next value, so serials only grow and no two
// touches give the same number.
uint64_t gSerialCounter = 1;
// Every group starts at 1, equal to the counter, so the first Touch of any group moves it to 2 and
// a remembered 1 no longer matches.
uint64_t gSerials[kGroupCount] = {1, 1, 1, 1, 1, 1, 1};

// Capabilities of other names that ES does not know and that nothing here emulates (line and
// point smoothing, multisampling): remembered for glIsEnabled, otherwise without effect.
std::set<GLenum>& OtherCaps() {
  // Holds capabilities enabled through glEnable that neither the driver list nor EmulatedFlag
  // claims; glPushAttrib copies it and glPopAttrib puts it back under GL_ENABLE_BIT.
  static std::set<GLenum> caps;
  return caps;
}

// Capabilities ES 3 handles itself; SetCap forwards these to the driver and keeps no copy, so
// glIsEnabled and glPushAttrib must ask the driver for them.
bool DriverCap(GLenum cap) {
  switch (cap) {
    case GL_BLEND:
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_DITHER:
    case GL_POLYGON_OFFSET_FILL:
    case GL_SCISSOR_TEST:
    case GL_STENCIL_TEST:
    case GL_SAMPLE_ALPHA_TO_COVERAGE:
    case GL_SAMPLE_COVERAGE:
      return true;
    default:
      return false;
  }
}

// Maps a generation coordinate to its gen[] index; -1 tells every caller to raise GL_INVALID_ENUM.
int GenIndex(GLenum coord) {
  switch (coord) {
    case GL_S:
      return 0;
    case GL_T:
      return 1;
    case GL_R:
      return 2;
    case GL_Q:
      return 3;
    default:
      return -1;
  }
}

// The emulated flag behind a capability; null for capabilities of the driver or unknown ones.
bool* EmulatedFlag(GLenum cap) {
  // Texture capabilities resolve against the unit active at call time, so glEnable(GL_TEXTURE_2D)
  // after glActiveTexture(GL_TEXTURE1) sets units[1].enabled2D.
  KState& s = State();
  KUnitState& u = s.units[s.activeUnit];
  // Lights are checked by range first: GL_LIGHT0 + 3 maps to lights[3].enabled, and anything past
  // kLightCount falls through to the switch and on to null.
  if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + kLightCount) return &s.lights[cap - GL_LIGHT0].enabled;
  switch (cap) {
    case GL_LIGHTING:
      return &s.lighting;
    case GL_COLOR_MATERIAL:
      return &s.colorMaterial;
    case GL_FOG:
      return &s.fog;
    case GL_NORMALIZE:
      return &s.normalize;
    case GL_RESCALE_NORMAL:
      return &s.rescaleNormal;
    case GL_ALPHA_TEST:
      return &s.alphaTest;
    case GL_TEXTURE_2D:
      return &u.enabled2D;
    case GL_TEXTURE_CUBE_MAP:
      return &u.enabledCube;
    case GL_TEXTURE_GEN_S:
      return &u.gen[0].enabled;
    case GL_TEXTURE_GEN_T:
      return &u.gen[1].enabled;
    case GL_TEXTURE_GEN_R:
      return &u.gen[2].enabled;
    case GL_TEXTURE_GEN_Q:
      return &u.gen[3].enabled;
    case GL_POLYGON_OFFSET_LINE:
      return &s.polygonOffsetLine;
    default:
      return nullptr;
  }
}

// Picks the serial group to touch when a flag changes; the texture enables, generation flags and
// anything else not listed here fall through to kUnitGroup.
KGroup GroupOfCap(GLenum cap) {
  if ((cap >= GL_LIGHT0 && cap < GL_LIGHT0 + kLightCount) || cap == GL_LIGHTING ||
      cap == GL_NORMALIZE || cap == GL_RESCALE_NORMAL)
    return kLightGroup;
  if (cap == GL_COLOR_MATERIAL) return kMaterialGroup;
  if (cap == GL_FOG) return kFogGroup;
  if (cap == GL_ALPHA_TEST) return kMiscGroup;
  return kUnitGroup;
}

// Copies the current colour into the material property chosen by glColorMaterial, on the faces it
// names, then touches the material group.
void CopyColorToMaterial() {
  KState& s = State();
  const float* c = s.current[kColorSlot];
  for (int face = 0; face < 2; ++face) {
    // Face 0 is front, 1 back; with GL_FRONT only face 0 passes, with GL_FRONT_AND_BACK both do.
    if (s.colorMaterialFace != GL_FRONT_AND_BACK &&
        s.colorMaterialFace != (face == 0 ? GL_FRONT : GL_BACK))
      continue;
    KMaterialState& m = s.material[face];
    switch (s.colorMaterialMode) {
      case GL_AMBIENT:
        std::copy(c, c + 4, m.ambient);
        break;
      case GL_DIFFUSE:
        std::copy(c, c + 4, m.diffuse);
        break;
      case GL_SPECULAR:
        std::copy(c, c + 4, m.specular);
        break;
      case GL_EMISSION:
        std::copy(c, c + 4, m.emission);
        break;
      // Any other mode, GL_AMBIENT_AND_DIFFUSE among them, sets both ambient and diffuse.
      default:
        std::copy(c, c + 4, m.ambient);
        std::copy(c, c + 4, m.diffuse);
        break;
    }
  }
  Touch(kMaterialGroup);
}

}  // namespace

// Groups are read by their current serial; a value unchanged since the last read means no setter
// touched that group in between.
uint64_t Serial(KGroup group) {
  return gSerials[group];
}

// Called by every setter after a successful change; error paths return before it, so a rejected
// call leaves the serial as it was.
void Touch(KGroup group) {
  gSerials[group] = ++gSerialCounter;
}

// Called by the immediate-mode recorder whenever the current colour changes: a tracked material
// follows it, as GL's colour material does.
void CurrentColorChanged() {
  // Nothing is copied while colour tracking is off; enabling GL_COLOR_MATERIAL later copies the
  // colour current at that moment.
  if (State().colorMaterial) CopyColorToMaterial();
}

// [SECTION] Enables

namespace {
void SetCap(GLenum cap, bool on) {
  // Inside a display list the call is stored with its arguments and replayed through this same
  // function at glCallList time, so no state changes now.
  if (Compiling()) return Record([=] { SetCap(cap, on); });
  if (DriverCap(cap)) {
    if (on) {
      EsApi().glEnable(cap);
    } else {
      EsApi().glDisable(cap);
    }
    return;
  }
  if (bool* flag = EmulatedFlag(cap)) {
    // Setting a flag to the value it already holds returns before Touch, so redundant enables do
    // not change any serial.
    if (*flag == on) return;
    *flag = on;
    Touch(GroupOfCap(cap));
    // Enabling colour tracking copies the current colour at once, as GL does, so the material
    // follows the colour without waiting for the next colour call.
    if (cap == GL_COLOR_MATERIAL && on) CopyColorToMaterial();
    return;
  }
  // Unknown capabilities are only remembered; they have no effect beyond glIsEnabled and the
  // attribute stack.
  if (on) {
    OtherCaps().insert(cap);
  } else {
    OtherCaps().erase(cap);
  }
}
}  // namespace

void glEnable(GLenum cap) {
  SetCap(cap, true);
}

void glDisable(GLenum cap) {
  SetCap(cap, false);
}

// Answers in the same order SetCap stores: driver capabilities from the driver, emulated ones from
// their flag, then the client vertex array, then the remembered set.
GLboolean glIsEnabled(GLenum cap) {
  if (DriverCap(cap)) return EsApi().glIsEnabled(cap);
  if (const bool* flag = EmulatedFlag(cap)) return *flag ? GL_TRUE : GL_FALSE;
  if (cap == GL_VERTEX_ARRAY) return State().vertexArray.enabled ? GL_TRUE : GL_FALSE;
  return OtherCaps().count(cap) != 0 ? GL_TRUE : GL_FALSE;
}

// [SECTION] Lighting

void glLightfv(GLenum light, GLenum pname, const GLfloat* p) {
  // The light is checked before recording, so an out-of-range light raises GL_INVALID_ENUM at
  // compile time and is never stored in the list.
  if (light < GL_LIGHT0 || light >= GL_LIGHT0 + kLightCount) {
    SetError(GL_INVALID_ENUM);
    return;
  }
  if (Compiling()) {
    // Only as many values as the parameter reads are copied, so a scalar like GL_SPOT_EXPONENT
    // reads just p[0]; the array is captured by value, so the caller's pointer need not outlive
    // the list.
    float copy[4] = {p[0], 0, 0, 0};
    if (pname != GL_SPOT_EXPONENT && pname != GL_SPOT_CUTOFF && pname != GL_CONSTANT_ATTENUATION &&
        pname != GL_LINEAR_ATTENUATION && pname != GL_QUADRATIC_ATTENUATION)
      std::copy(p, p + (pname == GL_SPOT_DIRECTION ? 3 : 4), copy);
    return Record([=] { glLightfv(light, pname, copy); });
  }
  KState& s = State();
  KLightState& l = s.lights[light - GL_LIGHT0];
  switch (pname) {
    case GL_AMBIENT:
      std::copy(p, p + 4, l.ambient);
      break;
    case GL_DIFFUSE:
      std::copy(p, p + 4, l.diffuse);
      break;
    case GL_SPECULAR:
      std::copy(p, p + 4, l.specular);
      break;
    case GL_POSITION:
      // The position is stored in eye space using the modelview current when the call runs, so a
      // later modelview change does not move the light; w is carried through, so a directional
      // light (w = 0) ignores translation.
      Transform4(s.modelview.Top(), p, l.position);
      break;
    case GL_SPOT_DIRECTION: {
      // Forcing w to 0 makes the transform ignore translation, so a direction of (0,0,-1) under a
      // pure translation stays (0,0,-1).
      const float d[4] = {p[0], p[1], p[2], 0};
      Transform4(s.modelview.Top(), d, l.spotDirection);
      l.spotDirection[3] = 0;
      break;
    }
    case GL_SPOT_EXPONENT:
      if (p[0] < 0 || p[0] > 128) return SetError(GL_INVALID_VALUE);
      l.spotExponent = p[0];
      break;
    case GL_SPOT_CUTOFF:
      // Accepted cutoffs are 0 to 90 degrees and exactly 180; 120 is rejected with
      // GL_INVALID_VALUE.
      if ((p[0] < 0 || p[0] > 90) && p[0] != 180) return SetError(GL_INVALID_VALUE);
      l.spotCutoff = p[0];
      break;
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
      if (p[0] < 0) return SetError(GL_INVALID_VALUE);
      // The three attenuation enums are consecutive, so the subtraction gives 0, 1 and 2 for
      // constant, linear and quadratic.
      l.attenuation[pname - GL_CONSTANT_ATTENUATION] = p[0];
      break;
    default:
      return SetError(GL_INVALID_ENUM);
  }
  Touch(kLightGroup);
}

void glLightf(GLenum light, GLenum pname, GLfloat param) {
  // The scalar is padded to four values so parameters that read four floats stay within the array.
  const float p[4] = {param, 0, 0, 0};
  glLightfv(light, pname, p);
}

void glLightModelfv(GLenum pname, const GLfloat* p) {
  if (Compiling()) {
    // Only the ambient colour needs four values; the other parameters keep p[0] and zeros.
    const float copy[4] = {p[0], pname == GL_LIGHT_MODEL_AMBIENT ? p[1] : 0,
                           pname == GL_LIGHT_MODEL_AMBIENT ? p[2] : 0,
                           pname == GL_LIGHT_MODEL_AMBIENT ? p[3] : 0};
    return Record([=] { glLightModelfv(pname, copy); });
  }
  KState& s = State();
  switch (pname) {
    case GL_LIGHT_MODEL_AMBIENT:
      std::copy(p, p + 4, s.lightModelAmbient);
      break;
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
      s.localViewer = p[0] != 0;
      break;
    case GL_LIGHT_MODEL_TWO_SIDE:
      s.twoSide = p[0] != 0;
      break;
    case GL_LIGHT_MODEL_COLOR_CONTROL:
      // The parameter is accepted without error, and the light group is still touched below.
      break;  // a separate specular colour is never asked for; the single colour stays
    default:
      return SetError(GL_INVALID_ENUM);
  }
  Touch(kLightGroup);
}

void glLightModeli(GLenum pname, GLint param) {
  // The integer becomes a float for the shared path; GL_TRUE and GL_FALSE come through as 1 and 0,
  // which the setters compare against 0.
  const float p[4] = {static_cast<float>(param), 0, 0, 0};
  glLightModelfv(pname, p);
}

void glMaterialfv(GLenum face, GLenum pname, const GLfloat* p) {
  if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) {
    SetError(GL_INVALID_ENUM);
    return;
  }
  // Face is validated first, so a bad face errors at compile time; the recorded copy holds one
  // value for shininess and four otherwise.
  if (Compiling()) {
    float copy[4] = {p[0], 0, 0, 0};
    if (pname != GL_SHININESS) std::copy(p, p + 4, copy);
    return Record([=] { glMaterialfv(face, pname, copy); });
  }
  KState& s = State();
  // f = 0 is the front material and f = 1 the back; GL_FRONT_AND_BACK writes both in turn.
  for (int f = 0; f < 2; ++f) {
    if (face != GL_FRONT_AND_BACK && face != (f == 0 ? GL_FRONT : GL_BACK)) continue;
    KMaterialState& m = s.material[f];
    switch (pname) {
      case GL_AMBIENT:
        std::copy(p, p + 4, m.ambient);
        break;
      case GL_DIFFUSE:
        std::copy(p, p + 4, m.diffuse);
        break;
      case GL_SPECULAR:
        std::copy(p, p + 4, m.specular);
        break;
      case GL_EMISSION:
        std::copy(p, p + 4, m.emission);
        break;
      case GL_AMBIENT_AND_DIFFUSE:
        std::copy(p, p + 4, m.ambient);
        std::copy(p, p + 4, m.diffuse);
        break;
      case GL_SHININESS:
        // Shininess must lie in 0..128; a value outside errors on the first face visited, so
        // neither face changes.
        if (p[0] < 0 || p[0] > 128) return SetError(GL_INVALID_VALUE);
        m.shininess = p[0];
        break;
      default:
        return SetError(GL_INVALID_ENUM);
    }
  }
  Touch(kMaterialGroup);
}

void glMaterialf(GLenum face, GLenum pname, GLfloat param) {
  // The scalar form is limited to shininess; every other parameter needs the vector form.
  if (pname != GL_SHININESS) {
    SetError(GL_INVALID_ENUM);
    return;
  }
  const float p[4] = {param, 0, 0, 0};
  glMaterialfv(face, pname, p);
}

void glColorMaterial(GLenum face, GLenum mode) {
  if (Compiling()) return Record([=] { glColorMaterial(face, mode); });
  KState& s = State();
  s.colorMaterialFace = face;
  s.colorMaterialMode = mode;
  // A new face or mode takes effect at once while tracking is on, so the current colour is copied
  // into the newly chosen property.
  if (s.colorMaterial) CopyColorToMaterial();
  Touch(kMaterialGroup);
}

void glShadeModel(GLenum mode) {
  // The mode is checked before recording, so an invalid mode is reported when the list is compiled
  // and never stored.
  if (mode != GL_FLAT && mode != GL_SMOOTH) return SetError(GL_INVALID_ENUM);
  if (Compiling()) return Record([=] { glShadeModel(mode); });
  State().shadeModel = mode;
}

// [SECTION] Fog and texturing

void glFogfv(GLenum pname, const GLfloat* p) {
  if (Compiling()) {
    float copy[4] = {p[0], 0, 0, 0};
    // Only the fog colour takes four values; other parameters record p[0] and zeros.
    if (pname == GL_FOG_COLOR) std::copy(p, p + 4, copy);
    return Record([=] { glFogfv(pname, copy); });
  }
  KState& s = State();
  switch (pname) {
    case GL_FOG_MODE: {
      // The mode arrives as a float; enum values are small enough to survive the float round trip
      // exactly.
      const auto mode = static_cast<GLenum>(p[0]);
      if (mode != GL_LINEAR && mode != GL_EXP && mode != GL_EXP2) return SetError(GL_INVALID_ENUM);
      s.fogMode = mode;
      break;
    }
    case GL_FOG_DENSITY:
      if (p[0] < 0) return SetError(GL_INVALID_VALUE);
      s.fogDensity = p[0];
      break;
    case GL_FOG_START:
      s.fogStart = p[0];
      break;
    case GL_FOG_END:
      s.fogEnd = p[0];
      break;
    case GL_FOG_COLOR:
      // Each component is clamped into 0..1, so (2, -1, 0.5, 1) is stored as (1, 0, 0.5, 1).
      for (int i = 0; i < 4; ++i) s.fogColor[i] = std::clamp(p[i], 0.0f, 1.0f);
      break;
    default:
      // Unknown parameters return without error and without touching the fog group.
      return;  // hints and coordinate sources: the fog stays per-fragment on eye depth
  }
  Touch(kFogGroup);
}

void glFogf(GLenum pname, GLfloat param) {
  const float p[4] = {param, 0, 0, 0};
  glFogfv(pname, p);
}

void glFogi(GLenum pname, GLint param) {
  // Integer forms go through the float path, so glFogi(GL_FOG_MODE, GL_EXP) reaches the same check
  // as glFogf.
  glFogf(pname, static_cast<float>(param));
}

void glTexEnvfv(GLenum target, GLenum pname, const GLfloat* p) {
  // Other targets return before recording, so they leave neither state nor a list entry.
  if (target != GL_TEXTURE_ENV) return;  // filter control (LOD bias) is not emulated
  if (Compiling()) {
    float copy[4] = {p[0], 0, 0, 0};
    if (pname == GL_TEXTURE_ENV_COLOR) std::copy(p, p + 4, copy);
    return Record([=] { glTexEnvfv(target, pname, copy); });
  }
  // The environment belongs to the unit active when the call runs, or when a recorded call is
  // replayed.
  KUnitState& u = State().units[State().activeUnit];
  if (pname == GL_TEXTURE_ENV_MODE) {
    const auto mode = static_cast<GLenum>(p[0]);
    if (mode != GL_MODULATE && mode != GL_REPLACE && mode != GL_DECAL && mode != GL_BLEND &&
        mode != GL_ADD)
      return SetError(GL_INVALID_ENUM);
    u.envMode = mode;
  } else if (pname == GL_TEXTURE_ENV_COLOR) {
    // The environment colour is clamped to 0..1 like the fog colour.
    for (int i = 0; i < 4; ++i) u.envColor[i] = std::clamp(p[i], 0.0f, 1.0f);
  } else {
    return SetError(GL_INVALID_ENUM);
  }
  Touch(kUnitGroup);
}

void glTexEnvi(GLenum target, GLenum pname, GLint param) {
  const float p[4] = {static_cast<float>(param), 0, 0, 0};
  glTexEnvfv(target, pname, p);
}

void glTexGenfv(GLenum coord, GLenum pname, const GLfloat* p) {
  const int i = GenIndex(coord);
  // An invalid coordinate is rejected before recording, so it never reaches a list.
  if (i < 0) return SetError(GL_INVALID_ENUM);
  if (Compiling()) {
    float copy[4] = {p[0], 0, 0, 0};
    // Planes take four values, the mode one.
    if (pname != GL_TEXTURE_GEN_MODE) std::copy(p, p + 4, copy);
    return Record([=] { glTexGenfv(coord, pname, copy); });
  }
  KState& s = State();
  KTexGen& g = s.units[s.activeUnit].gen[i];
  switch (pname) {
    case GL_TEXTURE_GEN_MODE: {
      const auto mode = static_cast<GLenum>(p[0]);
      // S and T (i 0 and 1) allow sphere mapping; S, T and R (i below 3) allow the reflection and
      // normal maps; Q accepts only the two linear modes. For example, GL_SPHERE_MAP on GL_R is
      // rejected.
      const bool st = i < 2;
      const bool ok = mode == GL_OBJECT_LINEAR || mode == GL_EYE_LINEAR ||
                      (mode == GL_SPHERE_MAP && st) ||
                      ((mode == GL_REFLECTION_MAP || mode == GL_NORMAL_MAP) && i < 3);
      if (!ok) return SetError(GL_INVALID_ENUM);
      g.mode = mode;
      break;
    }
    case GL_OBJECT_PLANE:
      std::copy(p, p + 4, g.objectPlane);
      break;
    case GL_EYE_PLANE: {
      // The plane as a row vector times the inverse modelview.
      const KMat4 inv = Inverse4(s.modelview.Top());
      // Entry c is the dot product of the plane with column c of the inverse modelview. With an
      // identity modelview the plane is stored as given.
      for (int c = 0; c < 4; ++c)
        g.eyePlane[c] = p[0] * inv.m[c * 4] + p[1] * inv.m[c * 4 + 1] + p[2] * inv.m[c * 4 + 2] +
                        p[3] * inv.m[c * 4 + 3];
      break;
    }
    default:
      return SetError(GL_INVALID_ENUM);
  }
  Touch(kUnitGroup);
}

void glTexGeni(GLenum coord, GLenum pname, GLint param) {
  const float p[4] = {static_cast<float>(param), 0, 0, 0};
  glTexGenfv(coord, pname, p);
}

// [SECTION] Rasterisation

void glAlphaFunc(GLenum func, GLclampf ref) {
  // The comparison enums run contiguously from GL_NEVER to GL_ALWAYS, so one range check covers
  // all eight functions.
  if (func < GL_NEVER || func > GL_ALWAYS) return SetError(GL_INVALID_ENUM);
  if (Compiling()) return Record([=] { glAlphaFunc(func, ref); });
  State().alphaFunc = func;
  // The reference is clamped, so 1.5 is stored as 1 and later read back as 1.
  State().alphaRef = std::clamp(ref, 0.0f, 1.0f);
  Touch(kMiscGroup);
}

void glPointSize(GLfloat size) {
  // Zero and negative sizes are rejected before recording.
  if (size <= 0) return SetError(GL_INVALID_VALUE);
  if (Compiling()) return Record([=] { glPointSize(size); });
  State().pointSize = size;
  Touch(kMiscGroup);
}

void glLineWidth(GLfloat width) {
  if (width <= 0) return SetError(GL_INVALID_VALUE);
  if (Compiling()) return Record([=] { glLineWidth(width); });
  // The requested width is kept unclamped for glGetFloatv(GL_LINE_WIDTH), even when the driver
  // draws a narrower line.
  State().lineWidth = width;
  // ES drivers need draw only lines one pixel wide; wider ones are clamped to what they offer.
  GLfloat range[2] = {1, 1};
  EsApi().glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
  EsApi().glLineWidth(std::clamp(width, range[0], range[1]));
}

void glPolygonMode(GLenum face, GLenum mode) {
  if (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL) return SetError(GL_INVALID_ENUM);
  if (Compiling()) return Record([=] { glPolygonMode(face, mode); });
  KState& s = State();
  // polygonMode[0] is the front face and [1] the back face; GL_FRONT_AND_BACK sets both.
  if (face == GL_FRONT || face == GL_FRONT_AND_BACK) s.polygonMode[0] = mode;
  if (face == GL_BACK || face == GL_FRONT_AND_BACK) s.polygonMode[1] = mode;
}

// [SECTION] Attribute stack

namespace {

// What glPushAttrib saved: the emulated state whole (the mask picks what comes back) and the
// driver state of the groups the player pushes.
struct KAttribFrame {
  // The GL_*_BIT mask given to glPushAttrib; glPopAttrib restores only the groups it names.
  GLbitfield mask = 0;
  // A full KState copy holds only the fields glPushAttrib copies; the rest keep the KState
  // constructor's defaults.
  KState saved;  // matrices and lists are never restored from it
  // Driver state read back at push time, so pop can restore what ES keeps and this file does not.
  GLboolean cull = GL_FALSE, offsetFill = GL_FALSE, depthTest = GL_FALSE, blend = GL_FALSE;
  GLboolean stencil = GL_FALSE, scissor = GL_FALSE, dither = GL_FALSE;
  GLint cullMode = GL_BACK, frontFace = GL_CCW, depthFunc = GL_LESS;
  GLboolean depthMask = GL_TRUE;
  GLfloat offsetFactor = 0, offsetUnits = 0;
  GLint blendSrc = GL_ONE, blendDst = GL_ZERO, blendEquation = GL_FUNC_ADD;
  GLint viewport[4] = {0, 0, 0, 0};
  // A copy of the remembered unknown capabilities, restored under GL_ENABLE_BIT.
  std::set<GLenum> otherCaps;
};

std::vector<KAttribFrame>& AttribStack() {
  // At most 16 frames; glPushAttrib refuses a 17th with GL_STACK_OVERFLOW.
  static std::vector<KAttribFrame> stack;
  return stack;
}

void SetDriverCap(GLenum cap, GLboolean on) {
  if (on) {
    EsApi().glEnable(cap);
  } else {
    EsApi().glDisable(cap);
  }
}

// Copies only the enable flags, for GL_ENABLE_BIT, leaving the light, fog and texture parameters
// alone.
void RestoreEnables(const KState& from, KState& to) {
  to.lighting = from.lighting;
  for (int i = 0; i < kLightCount; ++i) to.lights[i].enabled = from.lights[i].enabled;
  to.colorMaterial = from.colorMaterial;
  to.fog = from.fog;
  to.normalize = from.normalize;
  to.rescaleNormal = from.rescaleNormal;
  to.alphaTest = from.alphaTest;
  to.polygonOffsetLine = from.polygonOffsetLine;
  // Covers every unit, not just the active one.
  for (int u = 0; u < kUnitCount; ++u) {
    to.units[u].enabled2D = from.units[u].enabled2D;
    to.units[u].enabledCube = from.units[u].enabledCube;
    for (int g = 0; g < 4; ++g) to.units[u].gen[g].enabled = from.units[u].gen[g].enabled;
  }
}

}  // namespace

void glPushAttrib(GLbitfield mask) {
  // Pushes and pops inside a list are recorded and take effect on replay, not at compile time.
  if (Compiling()) return Record([=] { glPushAttrib(mask); });
  // When full, GL_STACK_OVERFLOW is raised and nothing is pushed, so a matching pop then removes
  // the previous frame.
  if (AttribStack().size() >= 16) return SetError(GL_STACK_OVERFLOW);
  KAttribFrame f;
  f.mask = mask;
  // Everything a pop might restore is saved whatever the mask says; the mask only limits what
  // comes back.
  const KState& s = State();
  // Everything but the matrix stacks, which the attribute stack never holds.
  std::copy(std::begin(s.lights), std::end(s.lights), std::begin(f.saved.lights));
  f.saved.lighting = s.lighting;
  std::copy(s.lightModelAmbient, s.lightModelAmbient + 4, f.saved.lightModelAmbient);
  f.saved.localViewer = s.localViewer;
  f.saved.twoSide = s.twoSide;
  std::copy(std::begin(s.material), std::end(s.material), std::begin(f.saved.material));
  f.saved.colorMaterial = s.colorMaterial;
  f.saved.colorMaterialFace = s.colorMaterialFace;
  f.saved.colorMaterialMode = s.colorMaterialMode;
  f.saved.fog = s.fog;
  f.saved.fogMode = s.fogMode;
  f.saved.fogDensity = s.fogDensity, f.saved.fogStart = s.fogStart, f.saved.fogEnd = s.fogEnd;
  std::copy(s.fogColor, s.fogColor + 4, f.saved.fogColor);
  f.saved.normalize = s.normalize;
  f.saved.rescaleNormal = s.rescaleNormal;
  f.saved.alphaTest = s.alphaTest, f.saved.alphaFunc = s.alphaFunc, f.saved.alphaRef = s.alphaRef;
  f.saved.shadeModel = s.shadeModel;
  f.saved.pointSize = s.pointSize;
  f.saved.polygonMode[0] = s.polygonMode[0], f.saved.polygonMode[1] = s.polygonMode[1];
  f.saved.polygonOffsetLine = s.polygonOffsetLine;
  for (int u = 0; u < kUnitCount; ++u) {
    KUnitState& to = f.saved.units[u];
    const KUnitState& from = s.units[u];
    to.enabled2D = from.enabled2D, to.enabledCube = from.enabledCube;
    to.envMode = from.envMode;
    std::copy(from.envColor, from.envColor + 4, to.envColor);
    std::copy(std::begin(from.gen), std::end(from.gen), std::begin(to.gen));
  }
  // All current attribute slots are copied as one flat block of kSlotCount * 4 floats.
  std::copy(&s.current[0][0], &s.current[0][0] + kSlotCount * 4, &f.saved.current[0][0]);
  f.saved.listBase = s.listBase;
  f.saved.matrixMode = s.matrixMode;
  f.saved.activeUnit = s.activeUnit;
  KEsApi& api = EsApi();
  // The driver's enables and parameters are read now, so pop restores the driver state as it was
  // at this push.
  f.cull = api.glIsEnabled(GL_CULL_FACE);
  f.offsetFill = api.glIsEnabled(GL_POLYGON_OFFSET_FILL);
  f.depthTest = api.glIsEnabled(GL_DEPTH_TEST);
  f.blend = api.glIsEnabled(GL_BLEND);
  f.stencil = api.glIsEnabled(GL_STENCIL_TEST);
  f.scissor = api.glIsEnabled(GL_SCISSOR_TEST);
  f.dither = api.glIsEnabled(GL_DITHER);
  api.glGetIntegerv(GL_CULL_FACE_MODE, &f.cullMode);
  api.glGetIntegerv(GL_FRONT_FACE, &f.frontFace);
  api.glGetIntegerv(GL_DEPTH_FUNC, &f.depthFunc);
  api.glGetBooleanv(GL_DEPTH_WRITEMASK, &f.depthMask);
  api.glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &f.offsetFactor);
  api.glGetFloatv(GL_POLYGON_OFFSET_UNITS, &f.offsetUnits);
  api.glGetIntegerv(GL_BLEND_SRC_RGB, &f.blendSrc);
  api.glGetIntegerv(GL_BLEND_DST_RGB, &f.blendDst);
  api.glGetIntegerv(GL_BLEND_EQUATION_RGB, &f.blendEquation);
  api.glGetIntegerv(GL_VIEWPORT, f.viewport);
  f.otherCaps = OtherCaps();
  // The frame is moved in, so its std::set is not copied a second time.
  AttribStack().push_back(std::move(f));
}

void glPopAttrib() {
  // Recorded inside a list like the push.
  if (Compiling()) return Record([] { glPopAttrib(); });
  if (AttribStack().empty()) return SetError(GL_STACK_UNDERFLOW);
  // The frame is moved out before pop_back, so the data stays valid after the vector shrinks.
  const KAttribFrame f = std::move(AttribStack().back());
  AttribStack().pop_back();
  KState& s = State();
  const KState& o = f.saved;
  KEsApi& api = EsApi();
  const GLbitfield m = f.mask;
  if (m & GL_LIST_BIT) s.listBase = o.listBase;
  // GL_CURRENT_BIT puts back the current colour, normal and texture coordinates in one block.
  if (m & GL_CURRENT_BIT)
    std::copy(&o.current[0][0], &o.current[0][0] + kSlotCount * 4, &s.current[0][0]);
  if (m & GL_ENABLE_BIT) {
    // The emulated flags and the driver enables come back together, along with the set of unknown
    // capabilities.
    RestoreEnables(o, s);
    SetDriverCap(GL_CULL_FACE, f.cull);
    SetDriverCap(GL_POLYGON_OFFSET_FILL, f.offsetFill);
    SetDriverCap(GL_DEPTH_TEST, f.depthTest);
    SetDriverCap(GL_BLEND, f.blend);
    SetDriverCap(GL_STENCIL_TEST, f.stencil);
    SetDriverCap(GL_SCISSOR_TEST, f.scissor);
    SetDriverCap(GL_DITHER, f.dither);
    OtherCaps() = f.otherCaps;
  }
  if (m & GL_LIGHTING_BIT) {
    std::copy(std::begin(o.lights), std::end(o.lights), std::begin(s.lights));
    s.lighting = o.lighting;
    std::copy(o.lightModelAmbient, o.lightModelAmbient + 4, s.lightModelAmbient);
    s.localViewer = o.localViewer, s.twoSide = o.twoSide;
    std::copy(std::begin(o.material), std::end(o.material), std::begin(s.material));
    s.colorMaterial = o.colorMaterial;
    s.colorMaterialFace = o.colorMaterialFace, s.colorMaterialMode = o.colorMaterialMode;
    s.shadeModel = o.shadeModel;
  }
  if (m & GL_FOG_BIT) {
    s.fog = o.fog, s.fogMode = o.fogMode, s.fogDensity = o.fogDensity;
    s.fogStart = o.fogStart, s.fogEnd = o.fogEnd;
    std::copy(o.fogColor, o.fogColor + 4, s.fogColor);
  }
  if (m & GL_TRANSFORM_BIT) {
    s.matrixMode = o.matrixMode;
    s.normalize = o.normalize, s.rescaleNormal = o.rescaleNormal;
  }
  if (m & GL_TEXTURE_BIT) {
    // The whole texture state of every unit comes back, including the generation planes and modes.
    for (int u = 0; u < kUnitCount; ++u) {
      KUnitState& to = s.units[u];
      const KUnitState& from = o.units[u];
      to.enabled2D = from.enabled2D, to.enabledCube = from.enabledCube;
      to.envMode = from.envMode;
      std::copy(from.envColor, from.envColor + 4, to.envColor);
      std::copy(std::begin(from.gen), std::end(from.gen), std::begin(to.gen));
    }
    s.activeUnit = o.activeUnit;
    // The driver's active unit is reselected so it matches the restored emulated unit; without
    // this the two would point at different units.
    api.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(o.activeUnit));
  }
  if (m & GL_POINT_BIT) s.pointSize = o.pointSize;
  if (m & GL_POLYGON_BIT) {
    s.polygonMode[0] = o.polygonMode[0], s.polygonMode[1] = o.polygonMode[1];
    s.polygonOffsetLine = o.polygonOffsetLine;
    // Cull and offset-fill enables are restored here as well as under GL_ENABLE_BIT; both use the
    // same saved values, so the order of the blocks does not matter.
    SetDriverCap(GL_CULL_FACE, f.cull);
    SetDriverCap(GL_POLYGON_OFFSET_FILL, f.offsetFill);
    api.glCullFace(static_cast<GLenum>(f.cullMode));
    api.glFrontFace(static_cast<GLenum>(f.frontFace));
    api.glPolygonOffset(f.offsetFactor, f.offsetUnits);
  }
  if (m & GL_COLOR_BUFFER_BIT) {
    s.alphaTest = o.alphaTest, s.alphaFunc = o.alphaFunc, s.alphaRef = o.alphaRef;
    SetDriverCap(GL_BLEND, f.blend);
    SetDriverCap(GL_DITHER, f.dither);
    // Only the RGB blend factors and equation were saved, so both channels get the RGB values
    // back.
    api.glBlendFunc(static_cast<GLenum>(f.blendSrc), static_cast<GLenum>(f.blendDst));
    api.glBlendEquation(static_cast<GLenum>(f.blendEquation));
  }
  if (m & GL_DEPTH_BUFFER_BIT) {
    SetDriverCap(GL_DEPTH_TEST, f.depthTest);
    api.glDepthFunc(static_cast<GLenum>(f.depthFunc));
    api.glDepthMask(f.depthMask);
  }
  if (m & GL_VIEWPORT_BIT)
    api.glViewport(f.viewport[0], f.viewport[1], f.viewport[2], f.viewport[3]);
  // Every group is touched whatever the mask held, so each serial moves on after a pop.
  for (int g = 0; g < kGroupCount; ++g) Touch(static_cast<KGroup>(g));
}

// [SECTION] Queries

namespace {

// Emulated values of `pname` as floats; 0 values when the driver answers it.
int EmulatedValues(GLenum pname, float* out) {
  // Returns how many floats were written into out, at most 16 for a matrix, or 0 when the driver
  // must answer.
  const KState& s = State();
  const KUnitState& unit = s.units[s.activeUnit];
  // The helpers write the values and return their count, so each case returns its result in one
  // line.
  auto copy = [&](const float* v, int n) {
    std::copy(v, v + n, out);
    return n;
  };
  auto one = [&](float v) {
    out[0] = v;
    return 1;
  };
  switch (pname) {
    case GL_MODELVIEW_MATRIX:
      return copy(s.modelview.Top().m, 16);
    case GL_PROJECTION_MATRIX:
      return copy(s.projection.Top().m, 16);
    case GL_TEXTURE_MATRIX:
      return copy(unit.matrix.Top().m, 16);
    case GL_MODELVIEW_STACK_DEPTH:
      return one(static_cast<float>(s.modelview.stack.size()));
    case GL_PROJECTION_STACK_DEPTH:
      return one(static_cast<float>(s.projection.stack.size()));
    case GL_TEXTURE_STACK_DEPTH:
      return one(static_cast<float>(unit.matrix.stack.size()));
    case GL_MAX_MODELVIEW_STACK_DEPTH:
      return one(static_cast<float>(s.modelview.limit));
    case GL_MAX_PROJECTION_STACK_DEPTH:
      return one(static_cast<float>(s.projection.limit));
    case GL_MAX_TEXTURE_STACK_DEPTH:
      return one(static_cast<float>(unit.matrix.limit));
    case GL_MATRIX_MODE:
      return one(static_cast<float>(s.matrixMode));
    case GL_CURRENT_COLOR:
      return copy(s.current[kColorSlot], 4);
    case GL_CURRENT_NORMAL:
      return copy(s.current[kNormalSlot], 3);
    case GL_CURRENT_TEXTURE_COORDS:
      // The texture coordinate slot is that of the server's active unit: kFirstTexSlot + 1 when
      // unit 1 is active.
      return copy(s.current[kFirstTexSlot + s.activeUnit], 4);
    case GL_CURRENT_RASTER_POSITION:
      return copy(s.rasterPos, 4);
    case GL_CURRENT_RASTER_POSITION_VALID:
      return one(s.rasterValid ? 1.0f : 0.0f);
    case GL_CURRENT_RASTER_COLOR:
      return copy(s.rasterColor, 4);
    case GL_POLYGON_MODE:
      out[0] = static_cast<float>(s.polygonMode[0]);
      out[1] = static_cast<float>(s.polygonMode[1]);
      return 2;
    case GL_LIST_BASE:
      return one(static_cast<float>(s.listBase));
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
      return one(s.localViewer ? 1.0f : 0.0f);
    case GL_LIGHT_MODEL_TWO_SIDE:
      return one(s.twoSide ? 1.0f : 0.0f);
    case GL_LIGHT_MODEL_AMBIENT:
      return copy(s.lightModelAmbient, 4);
    case GL_FOG_COLOR:
      return copy(s.fogColor, 4);
    case GL_FOG_DENSITY:
      return one(s.fogDensity);
    case GL_FOG_START:
      return one(s.fogStart);
    case GL_FOG_END:
      return one(s.fogEnd);
    case GL_FOG_MODE:
      return one(static_cast<float>(s.fogMode));
    case GL_POINT_SIZE:
      return one(s.pointSize);
    case GL_LINE_WIDTH:
      return one(s.lineWidth);
    case GL_SHADE_MODEL:
      return one(static_cast<float>(s.shadeModel));
    case GL_ALPHA_TEST_FUNC:
      return one(static_cast<float>(s.alphaFunc));
    case GL_ALPHA_TEST_REF:
      return one(s.alphaRef);
    case GL_COLOR_MATERIAL_FACE:
      return one(static_cast<float>(s.colorMaterialFace));
    case GL_COLOR_MATERIAL_PARAMETER:
      return one(static_cast<float>(s.colorMaterialMode));
    case GL_CLIENT_ACTIVE_TEXTURE:
      // Units are reported as enums: client unit 2 reads as GL_TEXTURE0 + 2.
      return one(static_cast<float>(GL_TEXTURE0 + s.clientUnit));
    case GL_ACTIVE_TEXTURE:
      return one(static_cast<float>(GL_TEXTURE0 + s.activeUnit));
    case GL_MAX_TEXTURE_UNITS:
      return one(kUnitCount);
    case GL_MAX_LIGHTS:
      return one(kLightCount);
    case GL_CURRENT_PROGRAM:
      return one(static_cast<float>(s.userProgram));
    case GL_TEXTURE_BINDING_2D:
      return one(static_cast<float>(unit.bound2D));
    case GL_TEXTURE_BINDING_CUBE_MAP:
      return one(static_cast<float>(unit.boundCube));
    case GL_VERTEX_ARRAY_SIZE:
      return one(static_cast<float>(s.vertexArray.size));
    default:
      break;
  }
  // A capability asked for through glGet: its enable flag.
  if (EmulatedFlag(pname) != nullptr || pname == GL_VERTEX_ARRAY)
    return one(glIsEnabled(pname) ? 1.0f : 0.0f);
  return 0;
}

// Colours read as integers span the whole positive integer range, as GL maps them.
bool IsColor(GLenum pname) {
  return pname == GL_CURRENT_COLOR || pname == GL_LIGHT_MODEL_AMBIENT || pname == GL_FOG_COLOR ||
         pname == GL_CURRENT_RASTER_COLOR;
}

}  // namespace

void glGetFloatv(GLenum pname, GLfloat* params) {
  // Emulated values are written straight into params, so the caller's array must hold as many
  // floats as the query returns.
  if (EmulatedValues(pname, params) > 0) return;
  EsApi().glGetFloatv(pname, params);
}

void glGetIntegerv(GLenum pname, GLint* params) {
  float v[16];
  // v holds 16 floats, enough for the largest emulated answer, a matrix.
  const int n = EmulatedValues(pname, v);
  if (n == 0) {
    EsApi().glGetIntegerv(pname, params);
    return;
  }
  for (int i = 0; i < n; ++i) {
    // Colours map 0..1 onto 0..2147483647: 0.5 gives lround(1073741823.5) = 1073741824 and 1 gives
    // 2147483647. Other values are rounded, so enums come back exact.
    params[i] = IsColor(pname) ? static_cast<GLint>(std::lround(v[i] * 2147483647.0))
                               : static_cast<GLint>(std::lround(v[i]));
  }
}

void glGetBooleanv(GLenum pname, GLboolean* params) {
  float v[16];
  const int n = EmulatedValues(pname, v);
  if (n == 0) {
    EsApi().glGetBooleanv(pname, params);
    return;
  }
  // Any nonzero value reads as GL_TRUE; a colour of (0, 0.2, 0, 1) gives FALSE, TRUE, FALSE, TRUE.
  for (int i = 0; i < n; ++i) params[i] = v[i] != 0 ? GL_TRUE : GL_FALSE;
}

void glGetDoublev(GLenum pname, GLdouble* params) {
  float v[16];
  int n = EmulatedValues(pname, v);
  if (n == 0) {
    // The driver's answer through glGetFloatv; ES has no doubles. At most a matrix of values.
    std::fill(v, v + 16, 0.0f);
    EsApi().glGetFloatv(pname, v);
    // How many driver values to hand back: one by default, four for boxes and colours, two for
    // ranges and dimensions.
    n = 1;
    if (pname == GL_VIEWPORT || pname == GL_SCISSOR_BOX || pname == GL_COLOR_CLEAR_VALUE ||
        pname == GL_COLOR_WRITEMASK || pname == GL_BLEND_COLOR)
      n = 4;
    if (pname == GL_DEPTH_RANGE || pname == GL_ALIASED_LINE_WIDTH_RANGE ||
        pname == GL_ALIASED_POINT_SIZE_RANGE || pname == GL_MAX_VIEWPORT_DIMS)
      n = 2;
  }
  // Floats widen to doubles exactly.
  for (int i = 0; i < n; ++i) params[i] = v[i];
}

GLenum glGetError() {
  KState& s = State();
  // A pending emulated error is reported before the driver's, and the driver's waits for the next
  // call.
  if (s.error != GL_NO_ERROR) {
    const GLenum e = s.error;
    s.error = GL_NO_ERROR;
    return e;
  }
  return EsApi().glGetError();
}

void glGetLightfv(GLenum light, GLenum pname, GLfloat* p) {
  // The light is range-checked as in glLightfv; p is left untouched on error.
  if (light < GL_LIGHT0 || light >= GL_LIGHT0 + kLightCount) return SetError(GL_INVALID_ENUM);
  const KLightState& l = State().lights[light - GL_LIGHT0];
  switch (pname) {
    case GL_AMBIENT:
      std::copy(l.ambient, l.ambient + 4, p);
      break;
    case GL_DIFFUSE:
      std::copy(l.diffuse, l.diffuse + 4, p);
      break;
    case GL_SPECULAR:
      std::copy(l.specular, l.specular + 4, p);
      break;
    case GL_POSITION:
      // The position is returned in eye space, as glLightfv stored it, not as the caller passed
      // it.
      std::copy(l.position, l.position + 4, p);
      break;
    case GL_SPOT_DIRECTION:
      // Three values are written for the direction; the stored w is never returned.
      std::copy(l.spotDirection, l.spotDirection + 3, p);
      break;
    case GL_SPOT_EXPONENT:
      p[0] = l.spotExponent;
      break;
    case GL_SPOT_CUTOFF:
      p[0] = l.spotCutoff;
      break;
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
      p[0] = l.attenuation[pname - GL_CONSTANT_ATTENUATION];
      break;
    default:
      SetError(GL_INVALID_ENUM);
  }
}

void glGetMaterialfv(GLenum face, GLenum pname, GLfloat* p) {
  // GL_FRONT_AND_BACK is rejected here, unlike in glMaterialfv: a query must name one face.
  if (face != GL_FRONT && face != GL_BACK) return SetError(GL_INVALID_ENUM);
  const KMaterialState& m = State().material[face == GL_FRONT ? 0 : 1];
  switch (pname) {
    case GL_AMBIENT:
      std::copy(m.ambient, m.ambient + 4, p);
      break;
    case GL_DIFFUSE:
      std::copy(m.diffuse, m.diffuse + 4, p);
      break;
    case GL_SPECULAR:
      std::copy(m.specular, m.specular + 4, p);
      break;
    case GL_EMISSION:
      std::copy(m.emission, m.emission + 4, p);
      break;
    case GL_SHININESS:
      p[0] = m.shininess;
      break;
    default:
      SetError(GL_INVALID_ENUM);
  }
}

void glGetTexEnvfv(GLenum target, GLenum pname, GLfloat* p) {
  // Reads the unit active at query time.
  const KUnitState& u = State().units[State().activeUnit];
  if (target != GL_TEXTURE_ENV) return SetError(GL_INVALID_ENUM);
  if (pname == GL_TEXTURE_ENV_MODE) {
    p[0] = static_cast<float>(u.envMode);
  } else if (pname == GL_TEXTURE_ENV_COLOR) {
    std::copy(u.envColor, u.envColor + 4, p);
  } else {
    SetError(GL_INVALID_ENUM);
  }
}

void glGetTexEnviv(GLenum target, GLenum pname, GLint* p) {
  // v starts zeroed, so after an error p is still filled, with zeros.
  float v[4] = {0, 0, 0, 0};
  glGetTexEnvfv(target, pname, v);
  // Only the colour has four components; every other parameter yields one value.
  const int n = pname == GL_TEXTURE_ENV_COLOR ? 4 : 1;
  for (int i = 0; i < n; ++i) {
    // The colour is scaled like glGetIntegerv colours; the mode enum is truncated, and it is exact
    // as a float.
    p[i] = pname == GL_TEXTURE_ENV_COLOR ? static_cast<GLint>(std::lround(v[i] * 2147483647.0))
                                         : static_cast<GLint>(v[i]);
  }
}

void glGetTexGeniv(GLenum coord, GLenum pname, GLint* p) {
  const int i = GenIndex(coord);
  // Only the generation mode can be read here; planes and other parameters are rejected with
  // GL_INVALID_ENUM.
  if (i < 0 || pname != GL_TEXTURE_GEN_MODE) return SetError(GL_INVALID_ENUM);
  p[0] = static_cast<GLint>(State().units[State().activeUnit].gen[i].mode);
}

}  // namespace drux::es
