// es_shader_objects - the ARB shader-object calls on the ES back end, and the built-in uniforms
// of translated programs.
//
// A shader's source is translated from GLSL 1.10 when it is compiled (glsl_es.h); a source that
// does not translate fails to compile with the reason as its log, so every caller's failure path
// (report, delete, draw without the program) runs as for a compile error. A program missing a
// stage gets the generated one (unlit fixed-function vertex processing, or the interpolated
// colour). Attributes a project declares itself are bound after the built-in slots. Before each
// draw with a project program, the built-in uniforms it reads are uploaded from the emulated
// state where their state changed since its last draw; uniform calls in between reach the
// project program even when a generated one was bound for a draw in between.
//
// Sections: Records, Shader objects, Programs, Built-in uniforms.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gl/es_state.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/glsl_es.h"

namespace drux::es {

namespace {

// [SECTION] Records

struct KShaderRecord {
  // The stage of the shader; StageOf treats any type other than GL_FRAGMENT_SHADER as a vertex
  // stage.
  GLenum type = GL_VERTEX_SHADER;
  std::string source;
  // Starts true so a shader that was never compiled answers status and log queries from the ES
  // driver; CompileSource sets it on each compile.
  bool translated = true;
  std::string error;  // why the source does not translate
  // Bits of the built-in uniforms the translated source reads; LinkProgram ORs them over every
  // stage to decide which feeds AddFeeds creates.
  uint32_t builtins = 0;
  // Attribute names the project declared, in source order; LinkProgram binds them in order to the
  // generic slots from kFirstGenericSlot.
  std::vector<std::string> attributes;
};

// One built-in uniform of a linked program: its location, the state groups it depends on, and the
// call that uploads it from State().
struct KFeed {
  GLint location;
  uint32_t groups;  // bits of KGroup
  std::function<void(GLint)> upload;
};

struct KProgramRecord {
  std::vector<GLuint> shaders;
  std::vector<GLuint> generated;  // stages the program was given
  bool linked = false;
  // Bit s is set when the linked program reads attribute slot s; BindUserProgramForDraw returns it
  // so the draw feeds only those slots.
  uint32_t slots = 0;
  std::vector<KFeed> feeds;
  // Reset to 0 by LinkProgram, so at the next draw every feed whose groups have a serial above
  // zero uploads.
  uint64_t uploaded = 0;  // the largest serial uploaded
};

// Both tables are function-local statics, built on first use; they map ES names to the records
// this file keeps beside the driver's objects.
std::unordered_map<GLuint, KShaderRecord>& Shaders() {
  static std::unordered_map<GLuint, KShaderRecord> shaders;
  return shaders;
}

std::unordered_map<GLuint, KProgramRecord>& Programs() {
  static std::unordered_map<GLuint, KProgramRecord> programs;
  return programs;
}

// The program last passed to glUseProgram through BindProgramObject, which uses it to skip
// repeated binds; DeleteObject clears it when that program goes.
GLuint gBoundProgram = 0;

KGlslStage StageOf(GLenum type) {
  return type == GL_FRAGMENT_SHADER ? KGlslStage::kFragment : KGlslStage::kVertex;
}

// [SECTION] Shader objects

GLuint APIENTRY CreateShaderObject(GLenum type) {
  // Only a nonzero name is recorded; any name absent from Shaders() makes ShaderSource and
  // CompileShader set GL_INVALID_VALUE.
  const GLuint shader = EsApi().glCreateShader(type);
  if (shader != 0) Shaders()[shader].type = type;
  return shader;
}

void APIENTRY ShaderSource(GLuint shader, GLsizei count, const GLchar** strings,
                           const GLint* lengths) {
  // The source is only stored here; it reaches ES after translation, in CompileShader.
  auto it = Shaders().find(shader);
  if (it == Shaders().end()) return SetError(GL_INVALID_VALUE);
  std::string text;
  for (GLsizei i = 0; i < count; ++i) {
    if (strings[i] == nullptr) continue;
    // A null lengths array or a negative entry means that string is NUL-terminated; with lengths
    // {3, -1} the first string gives 3 characters and the second all of its characters.
    if (lengths != nullptr && lengths[i] >= 0) {
      text.append(strings[i], static_cast<size_t>(lengths[i]));
    } else {
      text.append(strings[i]);
    }
  }
  // Replaces any earlier source; the compiled ES shader keeps its old code until the next
  // CompileShader.
  it->second.source = std::move(text);
}

// Records the translation outcome on the shader record. On failure ES is given no source and no
// compile, so status and log come from the record instead of the driver.
void CompileSource(GLuint shader, KShaderRecord& r, const std::string& source) {
  KGlslTranslation t = TranslateGlsl110(source, StageOf(r.type));
  r.translated = t.ok;
  r.error = t.error;
  r.builtins = t.builtins;
  r.attributes = std::move(t.attributes);
  if (!t.ok) return;
  const char* text = t.source.c_str();
  EsApi().glShaderSource(shader, 1, &text, nullptr);
  EsApi().glCompileShader(shader);
}

void APIENTRY CompileShader(GLuint shader) {
  auto it = Shaders().find(shader);
  if (it == Shaders().end()) return SetError(GL_INVALID_VALUE);
  CompileSource(shader, it->second, it->second.source);
}

// The untranslatable prefix, then the translator's reason, then a newline; the same text serves
// both the log length and the log itself.
std::string TranslationLog(const KShaderRecord& r) {
  return std::string(kUntranslatable) + r.error + "\n";
}

// A name found in Shaders() is a shader, and any other name is treated as a program. Compile
// status and log length of an untranslated shader, and the object type, are answered here; the
// rest goes to the driver.
void APIENTRY GetObjectParameteriv(GLuint object, GLenum pname, GLint* params) {
  KEsApi& api = EsApi();
  auto it = Shaders().find(object);
  if (it != Shaders().end()) {
    const KShaderRecord& r = it->second;
    if (!r.translated && pname == GL_COMPILE_STATUS) {
      params[0] = GL_FALSE;
    } else if (!r.translated && pname == GL_INFO_LOG_LENGTH) {
      // Counts the terminating NUL, as GL does: a 20-character log reports 21.
      params[0] = static_cast<GLint>(TranslationLog(r).size() + 1);
    } else if (pname == GL_OBJECT_TYPE_ARB) {
      params[0] = GL_SHADER_OBJECT_ARB;
    } else {
      api.glGetShaderiv(object, pname, params);
    }
    return;
  }
  if (pname == GL_OBJECT_TYPE_ARB) {
    params[0] = GL_PROGRAM_OBJECT_ARB;
    return;
  }
  api.glGetProgramiv(object, pname, params);
}

void APIENTRY GetInfoLog(GLuint object, GLsizei maxLength, GLsizei* length, GLchar* log) {
  auto it = Shaders().find(object);
  if (it != Shaders().end() && !it->second.translated) {
    const std::string text = TranslationLog(it->second);
    // Keeps one byte for the NUL. With a 30-character log and maxLength 10, n is 9 and log[9] is
    // set to NUL; with maxLength 0 nothing is written and length is 0.
    const GLsizei n = std::min(static_cast<GLsizei>(text.size()), std::max(maxLength - 1, 0));
    if (maxLength > 0) {
      std::memcpy(log, text.data(), static_cast<size_t>(n));
      log[n] = '\0';
    }
    if (length != nullptr) *length = n;
    return;
  }
  if (it != Shaders().end()) {
    EsApi().glGetShaderInfoLog(object, maxLength, length, log);
  } else {
    EsApi().glGetProgramInfoLog(object, maxLength, length, log);
  }
}

// [SECTION] Programs

GLuint APIENTRY CreateProgramObject() {
  const GLuint program = EsApi().glCreateProgram();
  // Every program starts with an empty record, even if the name was recorded before.
  if (program != 0) Programs()[program] = {};
  return program;
}

void APIENTRY AttachObject(GLuint program, GLuint shader) {
  // The record's list, not the driver's, is what LinkProgram scans to find the stages present.
  EsApi().glAttachShader(program, shader);
  auto it = Programs().find(program);
  if (it != Programs().end()) it->second.shaders.push_back(shader);
}

void APIENTRY DetachObject(GLuint program, GLuint shader) {
  EsApi().glDetachShader(program, shader);
  auto it = Programs().find(program);
  if (it == Programs().end()) return;
  auto& list = it->second.shaders;
  // Erase-remove drops every occurrence of the shader from the list.
  list.erase(std::remove(list.begin(), list.end(), shader), list.end());
}

void AddFeeds(GLuint program, KProgramRecord& p, uint32_t builtins);

void APIENTRY LinkProgram(GLuint program) {
  KEsApi& api = EsApi();
  auto pit = Programs().find(program);
  if (pit == Programs().end()) return SetError(GL_INVALID_VALUE);
  KProgramRecord& p = pit->second;
  // Stages generated by an earlier link are detached, deleted and forgotten first, so a relink
  // after the project attached the missing stage does not keep the generated one.
  for (GLuint g : p.generated) {
    api.glDetachShader(program, g);
    api.glDeleteShader(g);
    Shaders().erase(g);
  }
  p.generated.clear();
  bool vertex = false, fragment = false;
  uint32_t builtins = 0;
  std::vector<std::string> attributes;
  for (GLuint s : p.shaders) {
    auto it = Shaders().find(s);
    // Names without a record are skipped: they contribute no stage, built-ins or attributes.
    if (it == Shaders().end()) continue;
    (it->second.type == GL_VERTEX_SHADER ? vertex : fragment) = true;
    builtins |= it->second.builtins;
    for (const std::string& a : it->second.attributes) attributes.push_back(a);
  }
  // A missing stage is what fixed-function processing did for it, in generated form.
  for (const KGlslStage stage : {KGlslStage::kVertex, KGlslStage::kFragment}) {
    // Each absent stage gets generated fixed-function source, compiled through the same
    // translation, so its built-ins join the set that AddFeeds serves.
    if ((stage == KGlslStage::kVertex ? vertex : fragment)) continue;
    const GLenum type = stage == KGlslStage::kVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
    const GLuint shader = CreateShaderObject(type);
    CompileSource(shader, Shaders()[shader], FixedStageForTranslated(stage));
    builtins |= Shaders()[shader].builtins;
    api.glAttachShader(program, shader);
    p.generated.push_back(shader);
  }
  // Declared attributes take slots 11 upward in order until slot 15: with 2 names they get 11 and
  // 12, and with 6 names only the first 5 are bound.
  for (size_t i = 0; i < attributes.size() && kFirstGenericSlot + i < kSlotCount; ++i)
    api.glBindAttribLocation(program, static_cast<GLuint>(kFirstGenericSlot + i),
                             attributes[i].c_str());
  api.glLinkProgram(program);
  GLint ok = 0;
  api.glGetProgramiv(program, GL_LINK_STATUS, &ok);
  p.linked = ok != 0;
  // Cleared before the link status is checked, so a failed link leaves no feeds or slots from an
  // earlier link.
  p.feeds.clear();
  p.uploaded = 0;
  p.slots = 0;
  if (!p.linked) return;
  // Indexed by slot: the name at index s is the built-in input of slot s in the layout of
  // es_state.h, so bit s marks that slot as read.
  static const char* const kInputs[11] = {
      "drux_Vertex",         "drux_Normal",         "drux_Color",          "drux_MultiTexCoord0",
      "drux_MultiTexCoord1", "drux_MultiTexCoord2", "drux_MultiTexCoord3", "drux_MultiTexCoord4",
      "drux_MultiTexCoord5", "drux_MultiTexCoord6", "drux_MultiTexCoord7"};
  for (int s = 0; s < 11; ++s)
    if (api.glGetAttribLocation(program, kInputs[s]) >= 0) p.slots |= 1u << s;
  for (const std::string& a : attributes) {
    const GLint at = api.glGetAttribLocation(program, a.c_str());
    // Declared attributes mark the location the linker actually gave them, kept below kSlotCount.
    if (at >= 0 && at < kSlotCount) p.slots |= 1u << at;
  }
  AddFeeds(program, p, builtins);
}

void APIENTRY UseProgramObject(GLuint program) {
  // Stored so that uniform calls and draws can rebind this program after a generated one was used.
  State().userProgram = program;
  BindProgramObject(program);
}

void APIENTRY DeleteObject(GLuint object) {
  KEsApi& api = EsApi();
  if (Shaders().count(object) != 0) {
    Shaders().erase(object);
    api.glDeleteShader(object);
    return;
  }
  // Deleting a program also deletes the generated shaders it owns.
  auto it = Programs().find(object);
  if (it != Programs().end()) {
    for (GLuint g : it->second.generated) {
      api.glDeleteShader(g);
      Shaders().erase(g);
    }
    Programs().erase(it);
  }
  // Clearing both keeps UserProgramActive from reporting the deleted program and lets the next
  // BindProgramObject issue glUseProgram again.
  if (State().userProgram == object) State().userProgram = 0;
  if (gBoundProgram == object) gBoundProgram = 0;
  api.glDeleteProgram(object);
}

GLint APIENTRY GetUniformLocation(GLuint program, const GLchar* name) {
  return EsApi().glGetUniformLocation(program, EsName(name).c_str());
}

GLint APIENTRY GetAttribLocation(GLuint program, const GLchar* name) {
  return EsApi().glGetAttribLocation(program, EsName(name).c_str());
}

// Uniform calls go to the program the project selected, whatever a draw bound since.
void SelectUserProgram() {
  BindProgramObject(State().userProgram);
}
void APIENTRY Uniform1i(GLint l, GLint v) {
  SelectUserProgram();
  EsApi().glUniform1i(l, v);
}
void APIENTRY Uniform1f(GLint l, GLfloat v) {
  SelectUserProgram();
  EsApi().glUniform1f(l, v);
}
void APIENTRY Uniform2fv(GLint l, GLsizei n, const GLfloat* v) {
  SelectUserProgram();
  EsApi().glUniform2fv(l, n, v);
}
void APIENTRY Uniform3fv(GLint l, GLsizei n, const GLfloat* v) {
  SelectUserProgram();
  EsApi().glUniform3fv(l, n, v);
}
void APIENTRY Uniform4fv(GLint l, GLsizei n, const GLfloat* v) {
  SelectUserProgram();
  EsApi().glUniform4fv(l, n, v);
}

// [SECTION] Built-in uniforms

void Matrix4(GLint l, const KMat4& m) {
  // Column-major storage as GL keeps it, so no transpose is asked for.
  EsApi().glUniformMatrix4fv(l, 1, GL_FALSE, m.m);
}

constexpr uint32_t Bit(KGroup g) {
  return 1u << g;
}

// Creates one feed per built-in uniform the program's stages read. A name the linker dropped
// (location -1) gets no feed, so uploads reach only live uniforms.
void AddFeeds(GLuint program, KProgramRecord& p, uint32_t builtins) {
  KEsApi& api = EsApi();
  auto add = [&](const std::string& name, uint32_t groups, std::function<void(GLint)> upload) {
    const GLint l = api.glGetUniformLocation(program, name.c_str());
    if (l >= 0) p.feeds.push_back({l, groups, std::move(upload)});
  };
  // These getters read State() when a feed uploads, not when the program links.
  auto mv = [] { return State().modelview.Top(); };
  auto pr = [] { return State().projection.Top(); };
  // Projection times modelview, so the modelview is applied first.
  auto mvp = [] { return Multiply4(State().projection.Top(), State().modelview.Top()); };
  const uint32_t transform = Bit(kTransformGroup);
  if (builtins & kGlslModelView)
    add("drux_ModelViewMatrix", transform, [=](GLint l) { Matrix4(l, mv()); });
  if (builtins & kGlslProjection)
    add("drux_ProjectionMatrix", transform, [=](GLint l) { Matrix4(l, pr()); });
  if (builtins & kGlslModelViewProjection)
    add("drux_ModelViewProjectionMatrix", transform, [=](GLint l) { Matrix4(l, mvp()); });
  if (builtins & kGlslNormalMatrix)
    add("drux_NormalMatrix", transform, [=](GLint l) {
      float nm[9];
      NormalMatrix(mv(), nm);
      EsApi().glUniformMatrix3fv(l, 1, GL_FALSE, nm);
    });
  if (builtins & kGlslNormalScale)
    add("drux_NormalScale", transform, [](GLint l) { EsApi().glUniform1f(l, 1.0f); });
  if (builtins & kGlslInverses) {
    // For each of the three matrices, adds its inverse, transpose and inverse transpose; Inverse4
    // yields the identity for a singular matrix.
    const std::pair<const char*, std::function<KMat4()>> kinds[3] = {
        {"ModelView", mv}, {"Projection", pr}, {"ModelViewProjection", mvp}};
    for (const auto& [name, get] : kinds) {
      const std::string base = std::string("drux_") + name + "Matrix";
      add(base + "Inverse", transform, [get](GLint l) { Matrix4(l, Inverse4(get())); });
      add(base + "Transpose", transform, [get](GLint l) { Matrix4(l, Transpose4(get())); });
      add(base + "InverseTranspose", transform,
          [get](GLint l) { Matrix4(l, Transpose4(Inverse4(get()))); });
    }
  }
  for (int u = 0; u < kUnitCount; ++u) {
    // Per-unit suffix: for unit 2 the texture matrix is looked up as "drux_TextureMatrix[2]".
    const std::string i = "[" + std::to_string(u) + "]";
    auto tm = [u] { return State().units[u].matrix.Top(); };
    const uint32_t tex = Bit(kTexMatrixGroup);
    if (builtins & kGlslTextureMatrix)
      add("drux_TextureMatrix" + i, tex, [=](GLint l) { Matrix4(l, tm()); });
    if (builtins & kGlslInverses) {
      add("drux_TextureMatrixInverse" + i, tex, [=](GLint l) { Matrix4(l, Inverse4(tm())); });
      add("drux_TextureMatrixTranspose" + i, tex, [=](GLint l) { Matrix4(l, Transpose4(tm())); });
      add("drux_TextureMatrixInverseTranspose" + i, tex,
          [=](GLint l) { Matrix4(l, Transpose4(Inverse4(tm()))); });
    }
    if (builtins & kGlslTextureEnv)
      add("drux_TextureEnvColor" + i, Bit(kUnitGroup),
          [u](GLint l) { EsApi().glUniform4fv(l, 1, State().units[u].envColor); });
    if (builtins & kGlslPlanes) {
      for (int g = 0; g < 4; ++g) {
        // One letter per generated coordinate: g = 1 gives "T", so unit 0 uses "drux_EyePlaneT[0]"
        // and "drux_ObjectPlaneT[0]".
        const std::string c(1, "STRQ"[g]);
        add("drux_EyePlane" + c + i, Bit(kUnitGroup),
            [u, g](GLint l) { EsApi().glUniform4fv(l, 1, State().units[u].gen[g].eyePlane); });
        add("drux_ObjectPlane" + c + i, Bit(kUnitGroup),
            [u, g](GLint l) { EsApi().glUniform4fv(l, 1, State().units[u].gen[g].objectPlane); });
      }
    }
  }
  // vec4 and scalar wrap a getter into an upload call, so each state value needs only its getter.
  auto vec4 = [&](const std::string& name, uint32_t groups, std::function<const float*()> get) {
    add(name, groups, [get](GLint l) { EsApi().glUniform4fv(l, 1, get()); });
  };
  auto scalar = [&](const std::string& name, uint32_t groups, std::function<float()> get) {
    add(name, groups, [get](GLint l) { EsApi().glUniform1f(l, get()); });
  };
  const uint32_t lights = Bit(kLightGroup), material = Bit(kMaterialGroup);
  if (builtins & kGlslLightSource) {
    for (int i = 0; i < kLightCount; ++i) {
      const std::string b = "drux_LightSource[" + std::to_string(i) + "].";
      auto L = [i]() -> const KLightState& { return State().lights[i]; };
      vec4(b + "ambient", lights, [L] { return L().ambient; });
      vec4(b + "diffuse", lights, [L] { return L().diffuse; });
      vec4(b + "specular", lights, [L] { return L().specular; });
      vec4(b + "position", lights, [L] { return L().position; });
      // Normalises the light position, adds (0, 0, 1) and normalises again; w is ignored. Position
      // (0, 0, 1, 0) gives (0, 0, 2) and then (0, 0, 1). A zero length divides by 1 in the first
      // step, and in the second skips the division.
      add(b + "halfVector", lights, [L](GLint l) {
        const float* p = L().position;
        float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        float h[4] = {p[0] / (len > 0 ? len : 1), p[1] / (len > 0 ? len : 1),
                      p[2] / (len > 0 ? len : 1) + 1, 0};
        len = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        for (int c = 0; c < 3 && len > 0; ++c) h[c] /= len;
        EsApi().glUniform4fv(l, 1, h);
      });
      add(b + "spotDirection", lights,
          [L](GLint l) { EsApi().glUniform3fv(l, 1, L().spotDirection); });
      scalar(b + "spotExponent", lights, [L] { return L().spotExponent; });
      scalar(b + "spotCutoff", lights, [L] { return L().spotCutoff; });
      // The cutoff is in degrees: the default 180 uploads cos(pi) = -1, and 60 uploads 0.5.
      scalar(b + "spotCosCutoff", lights,
             [L] { return static_cast<float>(std::cos(L().spotCutoff * M_PI / 180.0)); });
      scalar(b + "constantAttenuation", lights, [L] { return L().attenuation[0]; });
      scalar(b + "linearAttenuation", lights, [L] { return L().attenuation[1]; });
      scalar(b + "quadraticAttenuation", lights, [L] { return L().attenuation[2]; });
    }
  }
  if (builtins & kGlslLightModel)
    vec4("drux_LightModel.ambient", lights, [] { return State().lightModelAmbient; });
  // Face 0 is the front material and face 1 the back, matching KState::material.
  for (int face = 0; face < 2; ++face) {
    const std::string side = face == 0 ? "Front" : "Back";
    auto M = [face]() -> const KMaterialState& { return State().material[face]; };
    if (builtins & kGlslMaterial) {
      const std::string b = "drux_" + side + "Material.";
      vec4(b + "emission", material, [M] { return M().emission; });
      vec4(b + "ambient", material, [M] { return M().ambient; });
      vec4(b + "diffuse", material, [M] { return M().diffuse; });
      vec4(b + "specular", material, [M] { return M().specular; });
      scalar(b + "shininess", material, [M] { return M().shininess; });
    }
    if (builtins & kGlslLightProducts) {
      // Emission plus material ambient times the light-model ambient in rgb, with the diffuse
      // alpha. The defaults give 0 + 0.2 * 0.2 = 0.04 per channel. Both groups are listed so a
      // change to either re-uploads it.
      add("drux_" + side + "LightModelProduct.sceneColor", lights | material, [M](GLint l) {
        const KMaterialState& m = M();
        const float* a = State().lightModelAmbient;
        const float c[4] = {m.emission[0] + m.ambient[0] * a[0],
                            m.emission[1] + m.ambient[1] * a[1],
                            m.emission[2] + m.ambient[2] * a[2], m.diffuse[3]};
        EsApi().glUniform4fv(l, 1, c);
      });
      for (int i = 0; i < kLightCount; ++i) {
        const std::string b = "drux_" + side + "LightProduct[" + std::to_string(i) + "].";
        // product(0), product(1) and product(2) multiply the ambient, diffuse and specular of the
        // material and of light i component by component, alpha included.
        auto product = [M, i](int which) {
          return [M, i, which](GLint l) {
            const KMaterialState& m = M();
            const KLightState& light = State().lights[i];
            const float* a = which == 0 ? m.ambient : (which == 1 ? m.diffuse : m.specular);
            const float* b =
                which == 0 ? light.ambient : (which == 1 ? light.diffuse : light.specular);
            const float c[4] = {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
            EsApi().glUniform4fv(l, 1, c);
          };
        };
        add(b + "ambient", lights | material, product(0));
        add(b + "diffuse", lights | material, product(1));
        add(b + "specular", lights | material, product(2));
      }
    }
  }
  const uint32_t fog = Bit(kFogGroup);
  if (builtins & kGlslFog) {
    vec4("drux_Fog.color", fog, [] { return State().fogColor; });
    scalar("drux_Fog.density", fog, [] { return State().fogDensity; });
    scalar("drux_Fog.start", fog, [] { return State().fogStart; });
    scalar("drux_Fog.end", fog, [] { return State().fogEnd; });
    scalar("drux_Fog.scale", fog, [] {
      const KState& s = State();
      // Equal start and end give 1. The defaults 0 and 1 also give 1, while start 10 and end 50
      // give 1 / 40 = 0.025.
      return s.fogEnd == s.fogStart ? 1.0f : 1.0f / (s.fogEnd - s.fogStart);
    });
  }
  if (builtins & kGlslPoint) {
    const uint32_t misc = Bit(kMiscGroup);
    // Only the point size follows the emulated state; the other point values are constants.
    scalar("drux_Point.size", misc, [] { return State().pointSize; });
    scalar("drux_Point.sizeMin", misc, [] { return 0.0f; });
    scalar("drux_Point.sizeMax", misc, [] { return 2047.0f; });
    scalar("drux_Point.fadeThresholdSize", misc, [] { return 1.0f; });
    scalar("drux_Point.distanceConstantAttenuation", misc, [] { return 1.0f; });
    scalar("drux_Point.distanceLinearAttenuation", misc, [] { return 0.0f; });
    scalar("drux_Point.distanceQuadraticAttenuation", misc, [] { return 0.0f; });
  }
}

}  // namespace

void BindProgramObject(GLuint program) {
  // Skips the ES call when the name matches the last one bound through here.
  if (program == gBoundProgram) return;
  gBoundProgram = program;
  EsApi().glUseProgram(program);
}

// True only for a nonzero selection that has a record and linked.
bool UserProgramActive() {
  const GLuint program = State().userProgram;
  if (program == 0) return false;
  auto it = Programs().find(program);
  return it != Programs().end() && it->second.linked;
}

uint32_t BindUserProgramForDraw() {
  // Callers check UserProgramActive first; operator[] would insert an empty record for a name
  // without one.
  KProgramRecord& p = Programs()[State().userProgram];
  BindProgramObject(State().userProgram);
  uint64_t newest = p.uploaded;
  // Each feed uploads when the newest serial among its groups exceeds the last uploaded one. With
  // uploaded 5, transform serial 7 and light serial 3, only transform feeds upload and uploaded
  // becomes 7. The maximum is applied after the loop, so every feed compares against the same old
  // value.
  for (const KFeed& f : p.feeds) {
    uint64_t changed = 0;
    for (int g = 0; g < kGroupCount; ++g)
      if (f.groups & (1u << g)) changed = std::max(changed, Serial(static_cast<KGroup>(g)));
    if (changed > p.uploaded) {
      f.upload(f.location);
      newest = std::max(newest, changed);
    }
  }
  p.uploaded = newest;
  // The slots the project program reads, for DrawPrepared.
  return p.slots;
}

// Points the extension table of extensions.h at the ES functions and the adapters above.
void InstallShaderObjectEntryPoints() {
  // Each ARB pointer goes to the adapter above of the same name, so project calls pass through the
  // records and translation of this file.
  glCreateShaderObjectARB = &CreateShaderObject;
  glShaderSourceARB = &ShaderSource;
  glCompileShaderARB = &CompileShader;
  glCreateProgramObjectARB = &CreateProgramObject;
  glAttachObjectARB = &AttachObject;
  glDetachObjectARB = &DetachObject;
  glLinkProgramARB = &LinkProgram;
  glUseProgramObjectARB = &UseProgramObject;
  glGetObjectParameterivARB = &GetObjectParameteriv;
  glGetInfoLogARB = &GetInfoLog;
  glDeleteObjectARB = &DeleteObject;
  glGetUniformLocationARB = &GetUniformLocation;
  glGetAttribLocationARB = &GetAttribLocation;
  glUniform1iARB = &Uniform1i;
  glUniform1fARB = &Uniform1f;
  glUniform2fvARB = &Uniform2fv;
  glUniform3fvARB = &Uniform3fv;
  glUniform4fvARB = &Uniform4fv;
}

// Goes through GetUniformLocation, which passes the name through EsName like the ARB entry point.
GLint glGetUniformLocation(GLuint program, const GLchar* name) {
  return GetUniformLocation(program, name);
}

}  // namespace drux::es
