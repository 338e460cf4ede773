// es_programs - the generated GLSL ES 3.00 programs that stand in for the fixed-function pipeline,
// one per combination of the state that changes the code (lighting and the lights on, whether the
// material shines, colour material, normalisation, shading, fog mode, alpha function, and per
// texture unit its target, environment, texture format and coordinate generation), built on first
// use and cached, as the super shader caches its variants. Everything else is a uniform, uploaded
// only when its group changed since the program last saw it.
//
// The lighting is GL's per-vertex equation as the driver's own fixed function evaluates it:
// eye-space vectors, attenuation 1 / (k0 + k1 d + k2 d^2) and the spot cone for positioned
// lights, the half vector toward the eye (local viewer) or along +z, the specular term only on
// the lit side, emission plus scene ambient, diffuse alpha, clamped. Fog is computed per fragment
// from |z| in eye space, as the driver does by default.
//
// Sections: Keys, Code, Programs, Uniforms, Binding, Bitmaps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/diagnostics.h"
#include "gl/es_state.h"
#include "gl/gl.h"

namespace drux::es {

namespace {

// [SECTION] Keys

enum KEnvCode { kModulate, kReplace, kDecal, kBlend, kAdd };
// Says how each texture coordinate is produced: from the texgen mode, or from the vertex attribute
// with kGenOff.
enum KGenCode { kGenOff, kGenObject, kGenEye, kGenSphere, kGenReflection, kGenNormal };

// The key part for one unit. A disabled unit keeps all of these defaults, so its leftover
// environment or texgen settings never split the cache.
struct KUnitKey {
  int target = 0;  // 0 off, 1 2D, 2 cube map
  int env = kModulate;
  uint32_t format = kHasColor | kHasAlpha;
  int gen[4] = {kGenOff, kGenOff, kGenOff, kGenOff};
};

// Holds everything that changes the generated shader text. States with equal Text() share one
// program; anything not in the key has to reach the program as a uniform.
struct KProgramKey {
  bool lighting = false;
  uint32_t lightMask = 0;
  // Per light: positioned (w != 0) and, if so, with a cone. The code of each light is chosen
  // here rather than by branches on uniforms, which a software driver runs on both sides.
  uint32_t positionalMask = 0;
  uint32_t spotMask = 0;
  bool localViewer = false;
  // Shininess above 0: the specular term needs the half vector and a power; at 0 it is 1 on the
  // lit side, and the software driver would otherwise evaluate the power anyway.
  bool shiny = false;
  bool normalize = false;
  bool flat = false;
  GLenum colorMaterial = 0;  // the tracked property, 0 without tracking
  GLenum fog = 0;            // fog mode, 0 without fog
  GLenum alphaFunc = 0;      // 0 without alpha test
  bool points = false;       // drawing points: placed by GL's rule for points that are not sprites
  KUnitKey units[kUnitCount];

  // Serialises every field into the cache string: masks and enums in hex, flags as digits, then
  // one "|" section per unit with the format in decimal.
  std::string Text() const {
    std::string t;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d%x/%x/%x%d%d%d%d:%x:%x:%x:%d", lighting, lightMask,
                  positionalMask, spotMask, localViewer, shiny, normalize, flat, colorMaterial, fog,
                  alphaFunc, points);
    t = buf;
    for (const KUnitKey& u : units) {
      std::snprintf(buf, sizeof buf, "|%d%d%u%d%d%d%d", u.target, u.env, u.format, u.gen[0],
                    u.gen[1], u.gen[2], u.gen[3]);
      t += buf;
    }
    return t;
  }
};

// Unknown modes fall back to modulate.
int EnvCode(GLenum mode) {
  switch (mode) {
    case GL_REPLACE:
      return kReplace;
    case GL_DECAL:
      return kDecal;
    case GL_BLEND:
      return kBlend;
    case GL_ADD:
      return kAdd;
    default:
      return kModulate;
  }
}

// A coordinate whose generation is off, or whose mode is unknown, takes the attribute.
int GenCode(const KTexGen& g) {
  if (!g.enabled) return kGenOff;
  switch (g.mode) {
    case GL_OBJECT_LINEAR:
      return kGenObject;
    case GL_EYE_LINEAR:
      return kGenEye;
    case GL_SPHERE_MAP:
      return kGenSphere;
    case GL_REFLECTION_MAP:
      return kGenReflection;
    case GL_NORMAL_MAP:
      return kGenNormal;
    default:
      return kGenOff;
  }
}

// Reads the current state into a key. Light bits and material fields are filled only with lighting
// on, so lights or colour material left enabled while lighting is off yield the same program as
// none.
KProgramKey CurrentKey(bool points) {
  const KState& s = State();
  KProgramKey k;
  k.points = points;
  k.lighting = s.lighting;
  if (s.lighting) {
    for (int i = 0; i < kLightCount; ++i)
      if (s.lights[i].enabled) {
        const KLightState& l = s.lights[i];
        k.lightMask |= 1u << i;
        // A w of 0 marks a directional light. Only positioned lights get attenuation and a
        // possible cone, and a cutoff of exactly 180 means no cone.
        if (l.position[3] != 0) {
          k.positionalMask |= 1u << i;
          if (l.spotCutoff != 180) k.spotMask |= 1u << i;
        }
      }
    k.localViewer = s.localViewer;
    // Only material[0] decides whether the specular power is emitted.
    k.shiny = s.material[0].shininess > 0;
    if (s.colorMaterial) k.colorMaterial = s.colorMaterialMode;
  }
  k.normalize = s.normalize;
  k.flat = s.shadeModel == GL_FLAT;
  k.fog = s.fog ? s.fogMode : 0;
  k.alphaFunc = s.alphaTest ? s.alphaFunc : 0;
  for (int u = 0; u < kUnitCount; ++u) {
    const KUnitState& unit = s.units[u];
    KUnitKey& uk = k.units[u];
    // A cube map enabled on a unit takes precedence over its 2D texture, as in GL.
    if (unit.enabledCube) {
      uk.target = 2;
      uk.format = TextureFormatBits(unit.boundCube);
    } else if (unit.enabled2D) {
      uk.target = 1;
      uk.format = TextureFormatBits(unit.bound2D);
    } else {
      // A unit with neither target enabled keeps target 0, and its env and texgen are not read.
      continue;
    }
    uk.env = EnvCode(unit.envMode);
    for (int g = 0; g < 4; ++g) uk.gen[g] = GenCode(unit.gen[g]);
  }
  return k;
}

// [SECTION] Code

bool NeedsNormal(const KProgramKey& k) {
  // The normal is read by lighting and by sphere, reflection and normal-map generation on an
  // enabled unit. Without these, a_normal and u_nm are not declared and the normal slot is not
  // requested.
  if (k.lighting) return true;
  for (const KUnitKey& u : k.units) {
    if (u.target == 0) continue;
    for (int g : u.gen)
      if (g == kGenSphere || g == kGenReflection || g == kGenNormal) return true;
  }
  return false;
}

// The eye-space position serves lighting, fog depth and eye-linear, sphere and reflection
// generation. Normal-map generation needs only the normal.
bool NeedsEye(const KProgramKey& k) {
  if (k.lighting || k.fog != 0) return true;
  for (const KUnitKey& u : k.units) {
    if (u.target == 0) continue;
    for (int g : u.gen)
      if (g == kGenEye || g == kGenSphere || g == kGenReflection) return true;
  }
  return false;
}

// Substitutes i for each %d in pattern; i is passed twelve times, so a pattern may hold up to
// twelve. Example: Format("u_lAmb%d", 3) gives "u_lAmb3". Text beyond 511 characters is cut off.
std::string Format(const char* pattern, int i) {
  char buf[512];
  std::snprintf(buf, sizeof buf, pattern, i, i, i, i, i, i, i, i, i, i, i, i);
  return buf;
}

// The material property `which` (ambient, diffuse, ...) in the vertex stage: the vertex colour
// when colour material tracks it.
std::string MaterialTerm(const KProgramKey& k, GLenum which) {
  // Example: with GL_AMBIENT_AND_DIFFUSE, both the ambient and the diffuse terms read a_color,
  // while specular and emission keep their uniforms.
  const bool tracked = k.colorMaterial == which || (k.colorMaterial == GL_AMBIENT_AND_DIFFUSE &&
                                                    (which == GL_AMBIENT || which == GL_DIFFUSE));
  if (tracked) return "a_color";
  switch (which) {
    case GL_AMBIENT:
      return "u_mAmb";
    case GL_DIFFUSE:
      return "u_mDiff";
    case GL_SPECULAR:
      return "u_mSpecular";
    default:
      return "u_mEmis";
  }
}

// Builds the vertex shader and sets slots to the attribute slots it declares. Declarations are
// emitted only for what the key uses, so BuildProgram's lookups of unused names return -1.
std::string VertexCode(const KProgramKey& k, uint32_t& slots) {
  const bool normal = NeedsNormal(k);
  const bool eye = NeedsEye(k);
  std::string v =
      "#version 300 es\n"
      "precision highp float;\n"
      "in vec4 a_position;\n"
      "uniform mat4 u_mvp;\n";
  if (k.points) v += "uniform float u_pointSize;\nuniform vec4 u_viewport;\n";
  // Position is always read.
  slots = 1u << kPositionSlot;
  if (eye) v += "uniform mat4 u_mv;\n";
  if (normal) {
    v += "in vec3 a_normal;\nuniform mat3 u_nm;\n";
    slots |= 1u << kNormalSlot;
  }
  // The vertex colour is needed unlit, where it passes through, or lit with colour material, where
  // it replaces a material term.
  const bool color = !k.lighting || k.colorMaterial != 0;
  if (color) {
    v += "in vec4 a_color;\n";
    slots |= 1u << kColorSlot;
  }
  // Flat shading takes the colour of the provoking vertex without interpolation. FragmentCode
  // declares v_color with the same qualifier, as linking requires.
  v += k.flat ? "flat out vec4 v_color;\n" : "out vec4 v_color;\n";
  if (k.fog) v += "out float v_fog;\n";
  if (k.lighting) {
    v +=
        "uniform vec4 u_mAmb, u_mDiff, u_mSpecular, u_mEmis, u_sceneAmb;\nuniform float u_mShin;\n";
    for (int i = 0; i < kLightCount; ++i) {
      if (!(k.lightMask & (1u << i))) continue;
      v += Format(
          "uniform vec4 u_lAmb%d, u_lDiff%d, u_lSpecular%d, u_lPos%d, u_lSpot%d, u_lAtt%d;\n", i);
    }
  }
  for (int u = 0; u < kUnitCount; ++u) {
    const KUnitKey& uk = k.units[u];
    if (uk.target == 0) continue;
    bool attribute = false;
    // The attribute is read if any of the four coordinates is not generated. Example: with S and T
    // from a sphere map and R and Q off, a_tex is still declared, for R and Q.
    for (int g = 0; g < 4; ++g) attribute |= uk.gen[g] == kGenOff;
    if (attribute) {
      v += Format("in vec4 a_tex%d;\n", u);
      slots |= 1u << (kFirstTexSlot + u);
    }
    v += Format("uniform mat4 u_tm%d;\nout vec4 v_tc%d;\n", u);
    for (int g = 0; g < 4; ++g) {
      // Plane uniforms are named by unit and coordinate letter, such as u_obj0S or u_eye1T,
      // matching the lookups in BuildProgram.
      const char c = "STRQ"[g];
      if (uk.gen[g] == kGenObject) v += "uniform vec4 u_obj" + std::to_string(u) + c + ";\n";
      if (uk.gen[g] == kGenEye) v += "uniform vec4 u_eye" + std::to_string(u) + c + ";\n";
    }
  }
  // Point sizes round with ties down and never go below 1. Example: 2.5 gives floor((640 + 127) /
  // 256) = 2, and 2.6 gives floor(793 / 256) = 3. A point with |x|, |y| or |z| above w is moved to
  // z = 2w, beyond the far plane, so it is clipped instead of drawn.
  v += "void main() {\n  gl_Position = u_mvp * a_position;\n";
  // Only point programs write a size: an output more per vertex costs the software driver on
  // every other primitive.
  if (k.points) {
    // ES draws every point as a sprite centred where it falls, also one whose centre lies outside
    // the view. GL drops such a point, and draws the others as a square of the rounded size
    // (ties down) around the pixel centre (odd sizes) or pixel corner (even sizes) nearest to the
    // centre snapped to 1/256 pixel, as the driver's own fixed function rasterises them.
    v +=
        "  float size = max(1.0, floor((floor(u_pointSize * 256.0 + 0.5) + 127.0) / 256.0));\n"
        "  vec2 halfVp = u_viewport.zw * 0.5;\n"
        "  vec2 win = gl_Position.xy * (1.0 / gl_Position.w) * halfVp + (u_viewport.xy + halfVp);\n"
        "  win = floor(win * 256.0 + 0.5) / 256.0;\n"
        "  win = mod(size, 2.0) == 1.0 ? floor(win) + 0.5 : floor(win + 0.5);\n"
        "  bool outside = any(greaterThan(abs(gl_Position.xyz), vec3(gl_Position.w)));\n"
        "  gl_Position.xy = ((win - u_viewport.xy) / u_viewport.zw * 2.0 - 1.0) * gl_Position.w;\n"
        "  if (outside) gl_Position = vec4(0.0, 0.0, 2.0, 1.0);\n"
        "  gl_PointSize = size;\n";
  }
  // eye is declared before the lighting, sphere and fog code that reads it; NeedsEye covers each
  // of those cases.
  if (eye) v += "  vec4 eye = u_mv * a_position;\n";
  // Without normalisation, a scaled modelview leaves the normals scaled, which scales the diffuse
  // and specular terms with them.
  if (normal)
    v += k.normalize ? "  vec3 n = normalize(u_nm * a_normal);\n" : "  vec3 n = u_nm * a_normal;\n";
  if (k.lighting) {
    const std::string amb = MaterialTerm(k, GL_AMBIENT), diff = MaterialTerm(k, GL_DIFFUSE);
    const std::string specular = MaterialTerm(k, GL_SPECULAR), emis = MaterialTerm(k, GL_EMISSION);
    // Starts from emission plus material ambient times the scene ambient; each enabled light then
    // adds its own block.
    v += "  vec3 c = " + emis + ".rgb + " + amb + ".rgb * u_sceneAmb.rgb;\n";
    // Computed once for all lights; only the local-viewer half vector uses it.
    if (k.localViewer && k.shiny) v += "  vec3 toEye = -normalize(eye.xyz);\n";
    for (int i = 0; i < kLightCount; ++i) {
      if (!(k.lightMask & (1u << i))) continue;
      // The braces scope vp, att, d and the other names, so every light can reuse them.
      v += "  {\n    vec3 vp;\n    float att = 1.0;\n";
      // Example: attenuation (1, 0.5, 0) and a light 2 units away give att = 1 / (1 + 1) = 0.5.
      if (k.positionalMask & (1u << i)) {
        v += Format(
            "    vp = u_lPos%d.xyz - eye.xyz;\n"
            "    float d = length(vp);\n"
            "    vp = vp / d;\n"
            "    att = 1.0 / (u_lAtt%d.x + u_lAtt%d.y * d + u_lAtt%d.z * d * d);\n",
            i);
        // u_lSpot.w holds the cosine of the cutoff and u_lAtt.w the spot exponent. A vertex within
        // the cutoff angle of the spot direction gets pow(cos, exponent); one outside gets 0.
        if (k.spotMask & (1u << i)) {
          v += Format(
              "    float sd = dot(-vp, u_lSpot%d.xyz);\n"
              "    att *= sd > u_lSpot%d.w ? pow(sd, u_lAtt%d.w) : 0.0;\n",
              i);
        }
      } else {
        // A directional light uses its position as the direction toward the light, normalised on
        // upload.
        v += Format("    vp = u_lPos%d.xyz;\n", i);
      }
      v += "    float nl = dot(n, vp);\n";
      // The half vector lies between the light direction and the eye direction: the true
      // vertex-to-eye vector with a local viewer, otherwise +z.
      if (k.shiny) {
        v += k.localViewer ? "    vec3 h = normalize(vp + toEye);\n"
                           : "    vec3 h = normalize(vp + vec3(0.0, 0.0, 1.0));\n";
        v += "    float nh = max(dot(n, h), 0.0);\n"
             "    float sp = nl > 0.0 ? pow(nh, u_mShin) : 0.0;\n";
      } else {
        // At shininess 0, pow(nh, 0) would be 1, so the power is skipped; the lit-side test still
        // applies.
        v += "    float sp = nl > 0.0 ? 1.0 : 0.0;\n";
      }
      v += "    c += att * (" + amb + Format(".rgb * u_lAmb%d.rgb + max(nl, 0.0) * ", i) + diff +
           Format(".rgb * u_lDiff%d.rgb + sp * ", i) + specular +
           Format(".rgb * u_lSpecular%d.rgb);\n", i);
      v += "  }\n";
    }
    // Alpha is the diffuse alpha, which is the vertex colour's when colour material tracks
    // diffuse. The whole sum is clamped to [0, 1].
    v += "  v_color = clamp(vec4(c, " + diff + ".a), 0.0, 1.0);\n";
  } else {
    v += "  v_color = a_color;\n";
  }
  bool sphere = false, reflection = false;
  for (const KUnitKey& uk : k.units) {
    if (uk.target == 0) continue;
    for (int g : uk.gen) {
      sphere |= g == kGenSphere;
      reflection |= g == kGenReflection;
    }
  }
  // u is the unit direction from the eye to the vertex, and r is its reflection about n.
  if (sphere || reflection) {
    v += "  vec3 u = normalize(eye.xyz);\n  vec3 r = u - 2.0 * n * dot(n, u);\n";
  }
  if (sphere) {
    // Example: r = (0, 0, 1), straight back at the viewer, gives m = 4 and sphereST = (0.5, 0.5),
    // the centre of the map.
    v += "  float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));\n"
         "  vec2 sphereST = r.xy / m + 0.5;\n";
  }
  for (int u = 0; u < kUnitCount; ++u) {
    const KUnitKey& uk = k.units[u];
    if (uk.target == 0) continue;
    bool attribute = false;
    for (int g = 0; g < 4; ++g) attribute |= uk.gen[g] == kGenOff;
    // Generated coordinates overwrite their own components of the base; with all four generated,
    // the base is (0, 0, 0, 1).
    v += attribute ? Format("  vec4 tc%d = a_tex%d;\n", u)
                   : Format("  vec4 tc%d = vec4(0.0, 0.0, 0.0, 1.0);\n", u);
    for (int g = 0; g < 4; ++g) {
      const std::string target = Format("  tc%d.", u) + "xyzw"[g] + " = ";
      const std::string plane = std::to_string(u) + "STRQ"[g];
      switch (uk.gen[g]) {
        case kGenObject:
          v += target + "dot(a_position, u_obj" + plane + ");\n";
          break;
        case kGenEye:
          v += target + "dot(eye, u_eye" + plane + ");\n";
          break;
        case kGenSphere:
          v += target + "sphereST[" + std::to_string(g) + "];\n";
          break;
        case kGenReflection:
          v += target + "r[" + std::to_string(g) + "];\n";
          break;
        case kGenNormal:
          v += target + "n[" + std::to_string(g) + "];\n";
          break;
        default:
          break;
      }
    }
    // The unit's texture matrix is applied after generation.
    v += Format("  v_tc%d = u_tm%d * tc%d;\n", u);
  }
  // The fog distance is the absolute eye-space depth, not the radial distance.
  if (k.fog) v += "  v_fog = abs(eye.z);\n";
  v += "}\n";
  return v;
}

// Builds one unit's texture environment from the fragment colour c and the texel t. A component
// the texture format lacks keeps c's value. Example: GL_REPLACE on an alpha-only texture takes
// alpha from t and rgb from c.
std::string EnvCodeText(const KUnitKey& uk, int u) {
  const bool color = (uk.format & kHasColor) != 0;
  const bool alpha = (uk.format & kHasAlpha) != 0;
  std::string rgb = "c.rgb", a = "c.a";
  switch (uk.env) {
    case kReplace:
      if (color) rgb = "t.rgb";
      if (alpha) a = "t.a";
      break;
    case kModulate:
      if (color) rgb = "c.rgb * t.rgb";
      if (alpha) a = "c.a * t.a";
      break;
    case kDecal:
      // Decal mixes by t.a when the texture has alpha and replaces rgb when it has none; alpha is
      // always c's.
      if (color) rgb = alpha ? "mix(c.rgb, t.rgb, t.a)" : "t.rgb";
      break;
    case kBlend:
      // Blend moves the colour toward the unit's environment colour by the texel: t.rgb of 0 keeps
      // c.rgb, and 1 gives u_env.rgb.
      if (color) rgb = Format("mix(c.rgb, u_env%d.rgb, t.rgb)", u);
      if (alpha) a = "c.a * t.a";
      break;
    case kAdd:
      if (color) rgb = "c.rgb + t.rgb";
      if (alpha) a = "c.a * t.a";
      break;
    default:
      break;
  }
  // The clamp after each unit means the next unit always sees values in [0, 1].
  return "    c = clamp(vec4(" + rgb + ", " + a + "), 0.0, 1.0);\n";
}

// The expression a fragment must satisfy to survive; unknown functions give "true".
const char* AlphaCompare(GLenum func) {
  switch (func) {
    case GL_NEVER:
      return "false";
    case GL_LESS:
      return "c.a < u_alphaRef";
    case GL_EQUAL:
      return "c.a == u_alphaRef";
    case GL_LEQUAL:
      return "c.a <= u_alphaRef";
    case GL_GREATER:
      return "c.a > u_alphaRef";
    case GL_NOTEQUAL:
      return "c.a != u_alphaRef";
    case GL_GEQUAL:
      return "c.a >= u_alphaRef";
    default:
      return "true";
  }
}

// Units are applied in order, then the alpha test, then fog, so fog never affects which fragments
// are discarded.
std::string FragmentCode(const KProgramKey& k) {
  // Samplers at high precision: a lowp texture result may be computed at half precision.
  std::string f =
      "#version 300 es\n"
      "precision highp float;\n"
      "precision highp sampler2D;\n"
      "precision highp samplerCube;\n"
      "out vec4 o_color;\n";
  f += k.flat ? "flat in vec4 v_color;\n" : "in vec4 v_color;\n";
  if (k.fog) f += "in float v_fog;\nuniform vec4 u_fogColor, u_fogParams;\n";
  if (k.alphaFunc) f += "uniform float u_alphaRef;\n";
  for (int u = 0; u < kUnitCount; ++u) {
    const KUnitKey& uk = k.units[u];
    if (uk.target == 0) continue;
    f += Format("in vec4 v_tc%d;\n", u);
    // The key's target chooses the sampler type: samplerCube for a cube map, sampler2D otherwise.
    f += Format(uk.target == 2 ? "uniform samplerCube u_tex%d;\n" : "uniform sampler2D u_tex%d;\n",
                u);
    if (uk.env == kBlend) f += Format("uniform vec4 u_env%d;\n", u);
  }
  f += "void main() {\n  vec4 c = v_color;\n";
  for (int u = 0; u < kUnitCount; ++u) {
    const KUnitKey& uk = k.units[u];
    if (uk.target == 0) continue;
    f += "  {\n";
    f += uk.target == 2 ? Format("    vec4 t = texture(u_tex%d, v_tc%d.xyz);\n", u)
                        : Format("    vec4 t = textureProj(u_tex%d, v_tc%d.xyw);\n", u);
    f += EnvCodeText(uk, u);
    f += "  }\n";
  }
  // GL_ALWAYS needs no test, so no discard is emitted at all.
  if (k.alphaFunc && k.alphaFunc != GL_ALWAYS)
    f += std::string("  if (!(") + AlphaCompare(k.alphaFunc) + ")) discard;\n";
  if (k.fog) {
    // u_fogParams: density, end, 1 / (end - start).
    switch (k.fog) {
      case GL_LINEAR:
        // Example: start 0 and end 10 give u_fogParams.z = 0.1, so a depth of 5 gives fogF = 0.5,
        // half fog colour.
        f += "  float fogF = (u_fogParams.y - v_fog) * u_fogParams.z;\n";
        break;
      case GL_EXP2:
        f += "  float fogD = u_fogParams.x * v_fog;\n  float fogF = exp(-fogD * fogD);\n";
        break;
      default:
        f += "  float fogF = exp(-u_fogParams.x * v_fog);\n";
        break;
    }
    // fogF of 1 keeps the fragment colour and 0 gives pure fog colour; values outside that range
    // are clamped first.
    f += "  c.rgb = mix(u_fogColor.rgb, c.rgb, clamp(fogF, 0.0, 1.0));\n";
  }
  f += "  o_color = c;\n}\n";
  return f;
}

// [SECTION] Programs

struct KLightLocations {
  // -1 is what GL returns for a uniform the program lacks, and GL ignores uploads to location -1.
  GLint amb = -1, diff = -1, specular = -1, pos = -1, spot = -1, att = -1;
};

struct KUnitLocations {
  GLint tm = -1, env = -1;
  GLint obj[4] = {-1, -1, -1, -1}, eye[4] = {-1, -1, -1, -1};
};

// One built program with its key, the attribute slots its vertex stage reads, and every uniform
// location it queried. seen holds, per state group, the serial current at this program's last
// upload; it starts at 0.
struct KFixedProgram {
  GLuint program = 0;
  uint32_t slots = 0;
  KProgramKey key;
  GLint mvp = -1, mv = -1, nm = -1, pointSize = -1, viewport = -1;
  GLint mAmb = -1, mDiff = -1, mSpecular = -1, mEmis = -1, mShin = -1, sceneAmb = -1;
  GLint fogColor = -1, fogParams = -1, alphaRef = -1;
  KLightLocations lights[kLightCount];
  KUnitLocations units[kUnitCount];
  uint64_t seen[kGroupCount] = {};
};

// A failed compile prints the log and the source, but the shader is still returned and attached.
GLuint CompileStage(GLenum type, const std::string& source) {
  KEsApi& api = EsApi();
  const GLuint shader = api.glCreateShader(type);
  const char* text = source.c_str();
  api.glShaderSource(shader, 1, &text, nullptr);
  api.glCompileShader(shader);
  GLint ok = 0;
  api.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = "";
    api.glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    PrintMessage("GLES: a generated shader does not compile:\n%s\n%s\n", log, text);
  }
  return shader;
}

// Links a program from two generated stages, attribute names bound to their slots.
GLuint LinkGenerated(const std::string& vertex, const std::string& fragment) {
  KEsApi& api = EsApi();
  const GLuint program = api.glCreateProgram();
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex);
  const GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragment);
  api.glAttachShader(program, vs);
  api.glAttachShader(program, fs);
  api.glBindAttribLocation(program, kPositionSlot, "a_position");
  api.glBindAttribLocation(program, kNormalSlot, "a_normal");
  api.glBindAttribLocation(program, kColorSlot, "a_color");
  for (int u = 0; u < kUnitCount; ++u)
    api.glBindAttribLocation(program, static_cast<GLuint>(kFirstTexSlot + u),
                             Format("a_tex%d", u).c_str());
  api.glLinkProgram(program);
  api.glDeleteShader(vs);
  api.glDeleteShader(fs);
  GLint ok = 0;
  api.glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = "";
    api.glGetProgramInfoLog(program, sizeof log, nullptr, log);
    PrintMessage("GLES: a generated program does not link:\n%s\n", log);
  }
  return program;
}

// Builds the program for key, then looks up every uniform name, including ones this key did not
// emit. Absent names give -1, which the uploads skip or GL ignores.
std::unique_ptr<KFixedProgram> BuildProgram(const KProgramKey& key) {
  auto p = std::make_unique<KFixedProgram>();
  p->key = key;
  p->program = LinkGenerated(VertexCode(key, p->slots), FragmentCode(key));
  KEsApi& api = EsApi();
  auto at = [&](const std::string& name) {
    return api.glGetUniformLocation(p->program, name.c_str());
  };
  p->mvp = at("u_mvp");
  p->mv = at("u_mv");
  p->nm = at("u_nm");
  p->pointSize = at("u_pointSize");
  p->viewport = at("u_viewport");
  p->mAmb = at("u_mAmb"), p->mDiff = at("u_mDiff"), p->mSpecular = at("u_mSpecular");
  p->mEmis = at("u_mEmis"), p->mShin = at("u_mShin"), p->sceneAmb = at("u_sceneAmb");
  p->fogColor = at("u_fogColor"), p->fogParams = at("u_fogParams"), p->alphaRef = at("u_alphaRef");
  for (int i = 0; i < kLightCount; ++i) {
    if (!(key.lightMask & (1u << i))) continue;
    KLightLocations& l = p->lights[i];
    l.amb = at(Format("u_lAmb%d", i)), l.diff = at(Format("u_lDiff%d", i));
    l.specular = at(Format("u_lSpecular%d", i)), l.pos = at(Format("u_lPos%d", i));
    l.spot = at(Format("u_lSpot%d", i)), l.att = at(Format("u_lAtt%d", i));
  }
  // glUniform sets values on the bound program, so it is bound before the samplers are set: u_texN
  // reads texture unit N.
  BindProgramObject(p->program);
  for (int u = 0; u < kUnitCount; ++u) {
    if (key.units[u].target == 0) continue;
    KUnitLocations& l = p->units[u];
    l.tm = at(Format("u_tm%d", u));
    l.env = at(Format("u_env%d", u));
    for (int g = 0; g < 4; ++g) {
      const std::string plane = std::to_string(u) + "STRQ"[g];
      l.obj[g] = at("u_obj" + plane);
      l.eye[g] = at("u_eye" + plane);
    }
    const GLint sampler = at(Format("u_tex%d", u));
    if (sampler >= 0) api.glUniform1i(sampler, u);
  }
  return p;
}

// Holds programs keyed by KProgramKey::Text, built on the first miss and never removed here.
// unique_ptr keeps each KFixedProgram at a fixed address while the map rehashes.
std::unordered_map<std::string, std::unique_ptr<KFixedProgram>>& Cache() {
  static std::unordered_map<std::string, std::unique_ptr<KFixedProgram>> cache;
  return cache;
}

// [SECTION] Uniforms

void UploadLights(const KFixedProgram& p) {
  // Uploads colours, position, spot and attenuation for each light in the key's mask; lights
  // outside the mask have no uniforms.
  KEsApi& api = EsApi();
  const KState& s = State();
  for (int i = 0; i < kLightCount; ++i) {
    if (!(p.key.lightMask & (1u << i))) continue;
    const KLightState& light = s.lights[i];
    const KLightLocations& l = p.lights[i];
    api.glUniform4fv(l.amb, 1, light.ambient);
    api.glUniform4fv(l.diff, 1, light.diffuse);
    api.glUniform4fv(l.specular, 1, light.specular);
    float pos[4] = {light.position[0], light.position[1], light.position[2], light.position[3]};
    if (pos[3] == 0) {
      // A directional light's vector is used normalised.
      const float len = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2]);
      if (len > 0)
        for (int c = 0; c < 3; ++c) pos[c] /= len;
    }
    api.glUniform4fv(l.pos, 1, pos);
    float spot[4] = {0, 0, -1, -2};  // w below -1.5: no cone
    // The spot direction is normalised so the vertex stage can compare its dot product with the
    // cosine in w; a 45 degree cutoff stores about 0.707.
    if (light.spotCutoff != 180) {
      const float* d = light.spotDirection;
      const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (int c = 0; c < 3; ++c) spot[c] = len > 0 ? d[c] / len : d[c];
      spot[3] = static_cast<float>(std::cos(light.spotCutoff * M_PI / 180.0));
    }
    api.glUniform4fv(l.spot, 1, spot);
    // The spot exponent travels in the fourth component, which the vertex stage reads as u_lAtt.w.
    const float att[4] = {light.attenuation[0], light.attenuation[1], light.attenuation[2],
                          light.spotExponent};
    api.glUniform4fv(l.att, 1, att);
  }
}

// Re-uploads each state group only when its serial differs from the one this program last saw, so
// switching programs sends only what changed in between. glUniform targets the bound program, so
// this program must be bound first.
void Upload(KFixedProgram& p) {
  KEsApi& api = EsApi();
  const KState& s = State();
  if (p.seen[kTransformGroup] != Serial(kTransformGroup)) {
    p.seen[kTransformGroup] = Serial(kTransformGroup);
    // The combined matrix is projection times modelview, so vertices take the modelview first.
    const KMat4 mvp = Multiply4(s.projection.Top(), s.modelview.Top());
    api.glUniformMatrix4fv(p.mvp, 1, GL_FALSE, mvp.m);
    if (p.mv >= 0) api.glUniformMatrix4fv(p.mv, 1, GL_FALSE, s.modelview.Top().m);
    if (p.nm >= 0) {
      float nm[9];
      NormalMatrix(s.modelview.Top(), nm);
      api.glUniformMatrix3fv(p.nm, 1, GL_FALSE, nm);
    }
  }
  if (p.seen[kTexMatrixGroup] != Serial(kTexMatrixGroup)) {
    p.seen[kTexMatrixGroup] = Serial(kTexMatrixGroup);
    for (int u = 0; u < kUnitCount; ++u)
      if (p.units[u].tm >= 0)
        api.glUniformMatrix4fv(p.units[u].tm, 1, GL_FALSE, s.units[u].matrix.Top().m);
  }
  // The scene ambient belongs to the light group and is uploaded together with the lights.
  if (p.key.lighting && p.seen[kLightGroup] != Serial(kLightGroup)) {
    p.seen[kLightGroup] = Serial(kLightGroup);
    UploadLights(p);
    api.glUniform4fv(p.sceneAmb, 1, s.lightModelAmbient);
  }
  if (p.key.lighting && p.seen[kMaterialGroup] != Serial(kMaterialGroup)) {
    p.seen[kMaterialGroup] = Serial(kMaterialGroup);
    const KMaterialState& m = s.material[0];
    api.glUniform4fv(p.mAmb, 1, m.ambient);
    api.glUniform4fv(p.mDiff, 1, m.diffuse);
    api.glUniform4fv(p.mSpecular, 1, m.specular);
    api.glUniform4fv(p.mEmis, 1, m.emission);
    api.glUniform1f(p.mShin, m.shininess);
  }
  if (p.key.fog && p.seen[kFogGroup] != Serial(kFogGroup)) {
    p.seen[kFogGroup] = Serial(kFogGroup);
    api.glUniform4fv(p.fogColor, 1, s.fogColor);
    // Equal start and end would divide by zero, so a scale of 1 is used then.
    const float scale = s.fogEnd == s.fogStart ? 1.0f : 1.0f / (s.fogEnd - s.fogStart);
    const float params[4] = {s.fogDensity, s.fogEnd, scale, 0};
    api.glUniform4fv(p.fogParams, 1, params);
  }
  if (p.seen[kUnitGroup] != Serial(kUnitGroup)) {
    p.seen[kUnitGroup] = Serial(kUnitGroup);
    for (int u = 0; u < kUnitCount; ++u) {
      const KUnitLocations& l = p.units[u];
      if (l.env >= 0) api.glUniform4fv(l.env, 1, s.units[u].envColor);
      for (int g = 0; g < 4; ++g) {
        if (l.obj[g] >= 0) api.glUniform4fv(l.obj[g], 1, s.units[u].gen[g].objectPlane);
        if (l.eye[g] >= 0) api.glUniform4fv(l.eye[g], 1, s.units[u].gen[g].eyePlane);
      }
    }
  }
  // No serial covers the viewport, so it is queried from ES and uploaded on every draw whose
  // program declares it.
  if (p.viewport >= 0) {
    GLint vp[4] = {0, 0, 1, 1};
    api.glGetIntegerv(GL_VIEWPORT, vp);
    api.glUniform4f(p.viewport, static_cast<float>(vp[0]), static_cast<float>(vp[1]),
                    static_cast<float>(vp[2]), static_cast<float>(vp[3]));
  }
  // Point size and the alpha reference share one group.
  if (p.seen[kMiscGroup] != Serial(kMiscGroup)) {
    p.seen[kMiscGroup] = Serial(kMiscGroup);
    if (p.pointSize >= 0) api.glUniform1f(p.pointSize, s.pointSize);
    if (p.alphaRef >= 0) api.glUniform1f(p.alphaRef, s.alphaRef);
  }
}

}  // namespace

// [SECTION] Binding

uint32_t BindProgramForDraw(bool points) {
  // A bound user program takes over, and no fixed-function key is built.
  if (UserProgramActive()) return BindUserProgramForDraw();
  const KProgramKey key = CurrentKey(points);
  const std::string text = key.Text();
  auto& cache = Cache();
  auto it = cache.find(text);
  // On a miss, the program is built and linked synchronously before this draw.
  if (it == cache.end()) it = cache.emplace(text, BuildProgram(key)).first;
  KFixedProgram& p = *it->second;
  BindProgramObject(p.program);
  Upload(p);
  // Returns the attribute slots the bound program's vertex stage reads.
  return p.slots;
}

// [SECTION] Bitmaps

void DrawBitmapQuad(GLuint texture, int x, int y, int width, int height, float depth,
                    const float color[4]) {
  // The program and its locations are built on the first bitmap and reused afterwards.
  static GLuint program = 0;
  static GLint originAt = -1, colorAt = -1, bitsAt = -1;
  KEsApi& api = EsApi();
  if (program == 0) {
    program = LinkGenerated(
        "#version 300 es\n"
        "in vec4 a_position;\n"
        "void main() { gl_Position = a_position; }\n",
        "#version 300 es\n"
        "precision highp float;\n"
        "uniform highp sampler2D u_bits;\n"
        "uniform ivec2 u_origin;\n"
        "uniform vec4 u_color;\n"
        "out vec4 o_color;\n"
        "void main() {\n"
        "  if (texelFetch(u_bits, ivec2(gl_FragCoord.xy) - u_origin, 0).r < 0.5) discard;\n"
        "  o_color = u_color;\n"
        "}\n");
    originAt = api.glGetUniformLocation(program, "u_origin");
    colorAt = api.glGetUniformLocation(program, "u_color");
    bitsAt = api.glGetUniformLocation(program, "u_bits");
  }
  GLint vp[4] = {0, 0, 1, 1};
  api.glGetIntegerv(GL_VIEWPORT, vp);
  // An empty viewport would divide by zero in the mapping below, so nothing is drawn.
  if (vp[2] <= 0 || vp[3] <= 0) return;
  // Maps a window pixel to a normalised device coordinate within the viewport. Example: with a
  // viewport of (0, 0, 640, 480), x = 320 maps to 0 and x = 640 to 1.
  auto nx = [&](int px) {
    return 2.0f * static_cast<float>(px - vp[0]) / static_cast<float>(vp[2]) - 1.0f;
  };
  auto ny = [&](int py) {
    return 2.0f * static_cast<float>(py - vp[1]) / static_cast<float>(vp[3]) - 1.0f;
  };
  // Depth in [0, 1] maps to NDC z in [-1, 1]; 0.5 becomes 0.
  const float z = depth * 2.0f - 1.0f;
  // The four corners run counterclockwise from (x, y) and are drawn as a fan of two triangles.
  const float corners[16] = {
      nx(x),         ny(y),          z, 1, nx(x + width), ny(y),          z, 1,
      nx(x + width), ny(y + height), z, 1, nx(x),         ny(y + height), z, 1};
  BindProgramObject(program);
  // The fragment stage subtracts this origin from the window pixel to find the bitmap texel.
  // Fragments whose texel red is below 0.5 are discarded, so only set bits take the colour.
  api.glUniform2i(originAt, x, y);
  api.glUniform4fv(colorAt, 1, color);
  api.glUniform1i(bitsAt, 0);
  const KState& s = State();
  api.glActiveTexture(GL_TEXTURE0);
  api.glBindTexture(GL_TEXTURE_2D, texture);
  KBatch batch;
  batch.mode = GL_TRIANGLE_FAN;
  batch.slots = 1u << kPositionSlot;
  batch.count = 4;
  LayoutBatch(batch);
  batch.data = corners;
  DrawPrepared(batch, 1u << kPositionSlot);
  // Unit 0's 2D binding and the active unit are restored from the tracked state after the bitmap
  // draw.
  api.glBindTexture(GL_TEXTURE_2D, s.units[0].bound2D);
  api.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(s.activeUnit));
}

}  // namespace drux::es
