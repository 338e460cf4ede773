// glsl_es - see glsl_es.h.
//
// Sections: Tables, Scanner, Prologue, Translation, Names, Fixed stages.
#include "gl/glsl_es.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string>

namespace drux {

namespace {

// [SECTION] Tables

// Words of GLSL ES 3.00 (keywords, reserved words, built-in functions) a GLSL 1.10 source may
// use as names of its own.
const std::set<std::string_view>& EsWords() {
  // Built once on first use; Identifier and EsName look words up here and put drux_ in front of
  // any match, so a 1.10 variable named "flat" becomes "drux_flat" in both the code and the names
  // handed back to callers.
  static const std::set<std::string_view> words = {"layout",
                                                   "centroid",
                                                   "flat",
                                                   "smooth",
                                                   "noperspective",
                                                   "uint",
                                                   "uvec2",
                                                   "uvec3",
                                                   "uvec4",
                                                   "sampler2DArray",
                                                   "sampler2DArrayShadow",
                                                   "samplerCubeShadow",
                                                   "isampler2D",
                                                   "isampler3D",
                                                   "isamplerCube",
                                                   "isampler2DArray",
                                                   "usampler2D",
                                                   "usampler3D",
                                                   "usamplerCube",
                                                   "usampler2DArray",
                                                   "resource",
                                                   "patch",
                                                   "sample",
                                                   "subroutine",
                                                   "coherent",
                                                   "volatile",
                                                   "restrict",
                                                   "readonly",
                                                   "writeonly",
                                                   "atomic_uint",
                                                   "buffer",
                                                   "shared",
                                                   "texture",
                                                   "textureProj",
                                                   "textureLod",
                                                   "textureProjLod",
                                                   "textureOffset",
                                                   "textureGrad",
                                                   "textureGradOffset",
                                                   "textureLodOffset",
                                                   "textureProjOffset",
                                                   "textureProjGrad",
                                                   "textureSize",
                                                   "texelFetch",
                                                   "texelFetchOffset",
                                                   "round",
                                                   "roundEven",
                                                   "trunc",
                                                   "modf",
                                                   "isnan",
                                                   "isinf",
                                                   "sinh",
                                                   "cosh",
                                                   "tanh",
                                                   "asinh",
                                                   "acosh",
                                                   "atanh",
                                                   "determinant",
                                                   "inverse",
                                                   "outerProduct",
                                                   "transpose",
                                                   "floatBitsToInt",
                                                   "floatBitsToUint",
                                                   "intBitsToFloat",
                                                   "uintBitsToFloat",
                                                   "packSnorm2x16",
                                                   "unpackSnorm2x16",
                                                   "packUnorm2x16",
                                                   "unpackUnorm2x16",
                                                   "packHalf2x16",
                                                   "unpackHalf2x16",
                                                   "dFdx",
                                                   "dFdy",
                                                   "fwidth"};
  return words;
}

// A built-in uniform: its declaration (after the structure it needs, if any) and its group.
struct KBuiltinUniform {
  // Compared with the text after "gl_" in Builtin, and stored in KTranslator::uniforms, which
  // Prologue checks against this same field.
  std::string_view name;  // without the gl_ prefix
  std::string_view declaration;
  // Several entries share one structure (FrontMaterial and BackMaterial both use kMaterialStruct),
  // so Prologue writes each distinct structure only once.
  std::string_view structure;  // a struct definition the declaration needs, or empty
  // One KGlslBuiltins bit; Builtin ORs it into the translation's builtins mask.
  uint32_t group;
};

// The structs are named drux_ rather than gl_ because GLSL reserves the gl_ prefix, so a shader
// may not declare such names itself.
constexpr std::string_view kLightSourceStruct =
    "struct drux_LightSourceParameters {\n"
    "  vec4 ambient; vec4 diffuse; vec4 specular; vec4 position; vec4 halfVector;\n"
    "  vec3 spotDirection; float spotExponent; float spotCutoff; float spotCosCutoff;\n"
    "  float constantAttenuation; float linearAttenuation; float quadraticAttenuation;\n"
    "};\n";
constexpr std::string_view kMaterialStruct =
    "struct drux_MaterialParameters {\n"
    "  vec4 emission; vec4 ambient; vec4 diffuse; vec4 specular; float shininess;\n"
    "};\n";
constexpr std::string_view kLightModelStruct =
    "struct drux_LightModelParameters { vec4 ambient; };\n";
constexpr std::string_view kModelProductStruct =
    "struct drux_LightModelProducts { vec4 sceneColor; };\n";
constexpr std::string_view kProductStruct =
    "struct drux_LightProducts { vec4 ambient; vec4 diffuse; vec4 specular; };\n";
constexpr std::string_view kFogStruct =
    "struct drux_FogParameters { vec4 color; float density; float start; float end; float scale; "
    "};\n";
constexpr std::string_view kPointStruct =
    "struct drux_PointParameters {\n"
    "  float size; float sizeMin; float sizeMax; float fadeThresholdSize;\n"
    "  float distanceConstantAttenuation; float distanceLinearAttenuation;\n"
    "  float distanceQuadraticAttenuation;\n"
    "};\n";

// Prologue writes declarations in this order, each preceded by its structure. The array length
// must equal the number of entries. The [8] arrays match the 8 that Builtin gives for gl_MaxLights
// and gl_MaxTextureCoords.
const std::array<KBuiltinUniform, 37>& BuiltinUniforms() {
  static const std::array<KBuiltinUniform, 37> table = {{
      {"ModelViewMatrix", "uniform mat4 drux_ModelViewMatrix;\n", "", kGlslModelView},
      {"ProjectionMatrix", "uniform mat4 drux_ProjectionMatrix;\n", "", kGlslProjection},
      {"ModelViewProjectionMatrix", "uniform mat4 drux_ModelViewProjectionMatrix;\n", "",
       kGlslModelViewProjection},
      {"TextureMatrix", "uniform mat4 drux_TextureMatrix[8];\n", "", kGlslTextureMatrix},
      {"NormalMatrix", "uniform mat3 drux_NormalMatrix;\n", "", kGlslNormalMatrix},
      {"ModelViewMatrixInverse", "uniform mat4 drux_ModelViewMatrixInverse;\n", "", kGlslInverses},
      {"ProjectionMatrixInverse", "uniform mat4 drux_ProjectionMatrixInverse;\n", "",
       kGlslInverses},
      {"ModelViewProjectionMatrixInverse", "uniform mat4 drux_ModelViewProjectionMatrixInverse;\n",
       "", kGlslInverses},
      {"TextureMatrixInverse", "uniform mat4 drux_TextureMatrixInverse[8];\n", "", kGlslInverses},
      {"ModelViewMatrixTranspose", "uniform mat4 drux_ModelViewMatrixTranspose;\n", "",
       kGlslInverses},
      {"ProjectionMatrixTranspose", "uniform mat4 drux_ProjectionMatrixTranspose;\n", "",
       kGlslInverses},
      {"ModelViewProjectionMatrixTranspose",
       "uniform mat4 drux_ModelViewProjectionMatrixTranspose;\n", "", kGlslInverses},
      {"TextureMatrixTranspose", "uniform mat4 drux_TextureMatrixTranspose[8];\n", "",
       kGlslInverses},
      {"ModelViewMatrixInverseTranspose", "uniform mat4 drux_ModelViewMatrixInverseTranspose;\n",
       "", kGlslInverses},
      {"ProjectionMatrixInverseTranspose", "uniform mat4 drux_ProjectionMatrixInverseTranspose;\n",
       "", kGlslInverses},
      {"ModelViewProjectionMatrixInverseTranspose",
       "uniform mat4 drux_ModelViewProjectionMatrixInverseTranspose;\n", "", kGlslInverses},
      {"TextureMatrixInverseTranspose", "uniform mat4 drux_TextureMatrixInverseTranspose[8];\n", "",
       kGlslInverses},
      {"NormalScale", "uniform float drux_NormalScale;\n", "", kGlslNormalScale},
      {"LightSource", "uniform drux_LightSourceParameters drux_LightSource[8];\n",
       kLightSourceStruct, kGlslLightSource},
      {"LightModel", "uniform drux_LightModelParameters drux_LightModel;\n", kLightModelStruct,
       kGlslLightModel},
      {"FrontMaterial", "uniform drux_MaterialParameters drux_FrontMaterial;\n", kMaterialStruct,
       kGlslMaterial},
      {"BackMaterial", "uniform drux_MaterialParameters drux_BackMaterial;\n", kMaterialStruct,
       kGlslMaterial},
      {"FrontLightModelProduct", "uniform drux_LightModelProducts drux_FrontLightModelProduct;\n",
       kModelProductStruct, kGlslLightProducts},
      {"BackLightModelProduct", "uniform drux_LightModelProducts drux_BackLightModelProduct;\n",
       kModelProductStruct, kGlslLightProducts},
      {"FrontLightProduct", "uniform drux_LightProducts drux_FrontLightProduct[8];\n",
       kProductStruct, kGlslLightProducts},
      {"BackLightProduct", "uniform drux_LightProducts drux_BackLightProduct[8];\n", kProductStruct,
       kGlslLightProducts},
      {"Fog", "uniform drux_FogParameters drux_Fog;\n", kFogStruct, kGlslFog},
      {"TextureEnvColor", "uniform vec4 drux_TextureEnvColor[8];\n", "", kGlslTextureEnv},
      {"EyePlaneS", "uniform vec4 drux_EyePlaneS[8];\n", "", kGlslPlanes},
      {"EyePlaneT", "uniform vec4 drux_EyePlaneT[8];\n", "", kGlslPlanes},
      {"EyePlaneR", "uniform vec4 drux_EyePlaneR[8];\n", "", kGlslPlanes},
      {"EyePlaneQ", "uniform vec4 drux_EyePlaneQ[8];\n", "", kGlslPlanes},
      {"ObjectPlaneS", "uniform vec4 drux_ObjectPlaneS[8];\n", "", kGlslPlanes},
      {"ObjectPlaneT", "uniform vec4 drux_ObjectPlaneT[8];\n", "", kGlslPlanes},
      {"ObjectPlaneR", "uniform vec4 drux_ObjectPlaneR[8];\n", "", kGlslPlanes},
      {"ObjectPlaneQ", "uniform vec4 drux_ObjectPlaneQ[8];\n", "", kGlslPlanes},
      {"Point", "uniform drux_PointParameters drux_Point;\n", kPointStruct, kGlslPoint},
  }};
  return table;
}

// [SECTION] Scanner

bool IdentStart(char c) {
  // The cast to unsigned char keeps bytes above 127 out of std::isalpha's undefined negative
  // range. Such bytes are not letters, so Run copies them one at a time.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The state of one translation. Run fills body and the usage flags. Prologue then reads those
// flags, so it is only meaningful after Run has finished.
struct KTranslator {
  std::string_view in;
  KGlslStage stage = KGlslStage::kVertex;
  // Read position in `in`; Run advances it, and TexCoordIndex moves it past an index it accepts.
  size_t at = 0;
  // The translated source without the prologue; TranslateGlsl110 puts the prologue in front of it.
  std::string body;
  // Holds only the first reason given to Fail.
  std::string error;
  uint32_t builtins = 0;
  // Bit s means input location s: 0 vertex, 1 normal, 2 colour, 3 to 10 MultiTexCoord0 to 7.
  // Prologue's kInputs is indexed the same way.
  uint32_t attributeSlots = 0;  // built-in inputs used, by slot
  // Fragment side only matters: bit n makes Prologue declare input drux_TexCoordn.
  uint32_t texCoords = 0;       // gl_TexCoord[n] used, by n
  bool frontColor = false, secondaryColor = false, fogCoord = false, clipVertex = false;
  bool fragColor = false, fragData = false, ftransform = false, sampler3D = false;
  // Compared by content, so the literal inserted for ftransform matches the table's name.
  std::set<std::string_view> uniforms;  // names of the built-in table used
  // Filled while afterAttribute is set, in declaration order, already renamed by EsName.
  std::vector<std::string> attributes;
  bool afterAttribute = false;  // inside an "attribute" declaration, collecting names
  // 0 until the declaration's type word has been seen; later words are attribute names.
  int attributeTypeSeen = 0;

  // Returns false so a caller can write `return Fail(...)` and make Run stop at once.
  bool Fail(const std::string& why) {
    if (error.empty()) error = why;
    return false;
  }

  bool Vertex() const { return stage == KGlslStage::kVertex; }

  // gl_TexCoord followed by [n]: the span consumed and n, or -1.
  int TexCoordIndex() {
    // Works on a local cursor i, so `at` moves only when a complete "[ digits ]" has been read.
    // Example: " [ 3 ]" after gl_TexCoord gives 3 with `at` just past ']'. "[i]" gives -1 with
    // `at` unchanged.
    size_t i = at;
    auto skip = [&] {
      while (i < in.size() && std::isspace(static_cast<unsigned char>(in[i]))) ++i;
    };
    skip();
    if (i >= in.size() || in[i] != '[') return -1;
    ++i;
    skip();
    size_t digits = i;
    while (i < in.size() && std::isdigit(static_cast<unsigned char>(in[i]))) ++i;
    if (i == digits) return -1;
    // Only a literal decimal index reaches here; Builtin rejects any value above 7.
    const int n = std::stoi(std::string(in.substr(digits, i - digits)));
    skip();
    if (i >= in.size() || in[i] != ']') return -1;
    at = i + 1;
    return n;
  }

  // Attribute names are collected before the keyword rewrites. In "attribute highp vec4 pos,
  // flat;" highp resets the count to 0, vec4 sets it to 1, then "pos" and "drux_flat" are
  // recorded. The ';' in Run ends the collection.
  bool Identifier(std::string_view word) {
    if (afterAttribute) {
      if (attributeTypeSeen == 0) {
        attributeTypeSeen = 1;  // the type (or a precision word before it)
        // A precision qualifier can come before the type, so it does not count as the type.
        if (word == "highp" || word == "mediump" || word == "lowp") attributeTypeSeen = 0;
      } else {
        attributes.push_back(EsName(word));
      }
    }
    if (word == "attribute") {
      if (!Vertex()) return Fail("'attribute' in a fragment shader");
      afterAttribute = true;
      attributeTypeSeen = 0;
      body += "in";
      return true;
    }
    if (word == "varying") {
      // One 1.10 keyword serves both ends of a varying: the vertex stage writes it and the
      // fragment stage reads it.
      body += Vertex() ? "out" : "in";
      return true;
    }
    if (word == "texture2D" || word == "textureCube" || word == "texture3D") {
      body += "texture";
      return true;
    }
    if (word == "texture2DProj" || word == "texture3DProj") {
      body += "textureProj";
      return true;
    }
    if (word == "texture2DLod" || word == "textureCubeLod" || word == "texture3DLod") {
      body += "textureLod";
      return true;
    }
    if (word == "texture2DProjLod" || word == "texture3DProjLod") {
      body += "textureProjLod";
      return true;
    }
    // Checked before the gl_ and renaming branches, so these words fail instead of being passed
    // through.
    if (word.substr(0, 9) == "texture1D" || word.substr(0, 6) == "shadow" || word == "sampler1D" ||
        word == "sampler1DShadow" || word == "sampler2DShadow")
      return Fail("'" + std::string(word) + "' has no GLSL ES 3.00 form");
    // Prologue adds a precision for sampler3D, because GLSL ES 3.00 gives that type no default
    // precision.
    if (word == "sampler3D") sampler3D = true;
    // Sets slot 0 and the MVP uniform so that Prologue declares both drux_Vertex and the
    // drux_ftransform helper that uses them. The "()" after the word is copied unchanged.
    if (word == "ftransform") {
      if (!Vertex()) return Fail("ftransform() in a fragment shader");
      ftransform = true;
      attributeSlots |= 1u << 0;
      uniforms.insert("ModelViewProjectionMatrix");
      builtins |= kGlslModelViewProjection;
      body += "drux_ftransform";
      return true;
    }
    // "gl_Normal" goes to Builtin as "Normal".
    if (word.substr(0, 3) == "gl_") return Builtin(word.substr(3));
    if (EsWords().count(word) != 0) {
      body += "drux_";
      body += word;
      return true;
    }
    body += word;
    return true;
  }

  // Stage-specific names are tried first, then gl_TexCoord, the limits and the uniform table. Any
  // other gl_ name is kept as it is.
  bool Builtin(std::string_view name) {
    auto emit = [&](std::string_view replacement) {
      body += replacement;
      return true;
    };
    if (Vertex()) {
      // The comma operator records the slot, then emit appends the name and returns true.
      if (name == "Vertex") return attributeSlots |= 1u << 0, emit("drux_Vertex");
      if (name == "Normal") return attributeSlots |= 1u << 1, emit("drux_Normal");
      if (name == "Color") return attributeSlots |= 1u << 2, emit("drux_Color");
      // gl_MultiTexCoord2 sets bit 3+2 = 5, which Prologue declares at location 5.
      if (name.substr(0, 13) == "MultiTexCoord" && name.size() == 14 && name[13] >= '0' &&
          name[13] <= '7') {
        attributeSlots |= 1u << (3 + (name[13] - '0'));
        return emit("drux_" + std::string(name));
      }
      if (name == "SecondaryColor" || name == "FogCoord")
        return Fail("gl_" + std::string(name) + " is not an input the player gives");
      // No flag is needed: Prologue declares every one of these outputs in the vertex stage.
      if (name == "FrontColor" || name == "BackColor" || name == "FrontSecondaryColor" ||
          name == "BackSecondaryColor" || name == "FogFragCoord")
        return emit("drux_" + std::string(name));
      // Prologue declares this as a plain global, so writes to gl_ClipVertex still compile.
      if (name == "ClipVertex") return clipVertex = true, emit("drux_ClipVertex");
    } else {
      if (name == "FragColor") return fragColor = true, emit("drux_FragColor");
      if (name == "FragData") return fragData = true, emit("drux_FragData");
      // Fragment gl_Color reads the vertex stage's drux_FrontColor output, and only that one.
      if (name == "Color") return frontColor = true, emit("drux_FrontColor");
      if (name == "SecondaryColor") return secondaryColor = true, emit("drux_FrontSecondaryColor");
      if (name == "FogFragCoord") return fogCoord = true, emit("drux_FogFragCoord");
    }
    // Example: gl_TexCoord[2] becomes drux_TexCoord2 and sets bit 4 (1u << 2).
    if (name == "TexCoord") {
      const int n = TexCoordIndex();
      if (n < 0 || n > 7) return Fail("gl_TexCoord is indexed by something other than 0..7");
      texCoords |= 1u << n;
      return emit("drux_TexCoord" + std::to_string(n));
    }
    if (name == "ClipPlane") return Fail("gl_ClipPlane has no GLSL ES 3.00 form");
    // Emitted as literals; 8 matches the array sizes in the uniform table.
    if (name == "MaxLights" || name == "MaxTextureUnits" || name == "MaxTextureCoords")
      return emit("8");
    if (name == "MaxClipPlanes") return emit("6");
    if (name == "MaxVaryingFloats") return emit("60");
    // Example: gl_FrontMaterial records the kGlslMaterial bit, and Prologue later declares
    // drux_MaterialParameters and drux_FrontMaterial.
    for (const KBuiltinUniform& u : BuiltinUniforms()) {
      if (u.name == name) {
        uniforms.insert(u.name);
        builtins |= u.group;
        return emit("drux_" + std::string(name));
      }
    }
    // gl_Position, gl_PointSize, gl_FragCoord, gl_FrontFacing, gl_PointCoord, gl_DepthRange...
    // are GLSL ES 3.00 built-ins of the same name.
    body += "gl_";
    body += name;
    return true;
  }

  // A single pass. Comments are copied unchanged, numbers are copied whole, identifiers are
  // rewritten, and every other character is copied one at a time.
  bool Run() {
    size_t lineStart = 0;
    while (at < in.size()) {
      const char c = in[at];
      // lineStart lets a '#' be recognised as the first non-blank on its line.
      if (c == '\n') lineStart = at + 1;
      // Copies up to, but not including, the newline, so the main loop still sees the newline and
      // updates lineStart.
      if (c == '/' && at + 1 < in.size() && in[at + 1] == '/') {
        const size_t end = in.find('\n', at);
        const size_t stop = end == std::string_view::npos ? in.size() : end;
        body.append(in.substr(at, stop - at));
        at = stop;
        continue;
      }
      if (c == '/' && at + 1 < in.size() && in[at + 1] == '*') {
        const size_t end = in.find("*/", at + 2);
        // An unclosed block comment runs to the end of the source.
        const size_t stop = end == std::string_view::npos ? in.size() : end + 2;
        body.append(in.substr(at, stop - at));
        at = stop;
        continue;
      }
      if (c == '#') {
        // Directives: the version line goes, extensions cannot be honoured, the rest stays
        // (their identifiers are rewritten like the code's).
        size_t i = at + 1;
        while (i < in.size() && (in[i] == ' ' || in[i] == '\t')) ++i;
        size_t j = i;
        while (j < in.size() && IdentChar(in[j])) ++j;
        const std::string_view directive = in.substr(i, j - i);
        bool onlyBlanks = true;
        // A directive counts only when spaces or tabs are all that come before '#' on its line.
        for (size_t k = lineStart; k < at; ++k) onlyBlanks &= in[k] == ' ' || in[k] == '\t';
        if (onlyBlanks && directive == "version") {
          const size_t end = in.find('\n', at);
          at = end == std::string_view::npos ? in.size() : end;
          continue;
        }
        if (onlyBlanks && directive == "extension") return Fail("#extension cannot be honoured");
        // Only '#' is copied here; the rest of the line is scanned as code, so identifiers in
        // #define bodies are renamed too.
        body += c;
        ++at;
        continue;
      }
      if (std::isdigit(static_cast<unsigned char>(c)) ||
          (c == '.' && at + 1 < in.size() &&
           std::isdigit(static_cast<unsigned char>(in[at + 1])))) {
        size_t i = at;
        // Letters, dots and a sign after e or E belong to the number, so "1.5e-3" and "2.0f" are
        // copied whole and never renamed. in[i - 1] stays in range because the first character is
        // a digit or '.', never a sign.
        while (i < in.size() &&
               (IdentChar(in[i]) || in[i] == '.' ||
                ((in[i] == '+' || in[i] == '-') && (in[i - 1] == 'e' || in[i - 1] == 'E'))))
          ++i;
        body.append(in.substr(at, i - at));
        at = i;
        continue;
      }
      if (IdentStart(c)) {
        size_t i = at;
        while (i < in.size() && IdentChar(in[i])) ++i;
        const std::string_view word = in.substr(at, i - at);
        at = i;
        if (!Identifier(word)) return false;
        continue;
      }
      // The end of a statement also ends any attribute declaration being collected.
      if (c == ';') afterAttribute = false;
      body += c;
      ++at;
    }
    return true;
  }

  // [SECTION] Prologue

  std::string Prologue() const {
    // Samplers too: a lowp texture result may be computed at half precision.
    std::string p =
        "#version 300 es\nprecision highp float;\nprecision highp int;\n"
        "precision highp sampler2D;\nprecision highp samplerCube;\n";
    // Added only when the source mentions sampler3D.
    if (sampler3D) p += "precision highp sampler3D;\n";
    // Deduplicates by content, so a structure shared by two used uniforms is written once.
    std::set<std::string_view> structs;
    for (const KBuiltinUniform& u : BuiltinUniforms()) {
      if (uniforms.count(u.name) == 0) continue;
      // insert().second is true only the first time, so the struct comes before the first
      // declaration that needs it.
      if (!u.structure.empty() && structs.insert(u.structure).second) p += u.structure;
      p += u.declaration;
    }
    if (Vertex()) {
      // Index s is both the attributeSlots bit and the layout location.
      static const char* const kInputs[11] = {
          "layout(location = 0) in vec4 drux_Vertex;\n",
          "layout(location = 1) in vec3 drux_Normal;\n",
          "layout(location = 2) in vec4 drux_Color;\n",
          "layout(location = 3) in vec4 drux_MultiTexCoord0;\n",
          "layout(location = 4) in vec4 drux_MultiTexCoord1;\n",
          "layout(location = 5) in vec4 drux_MultiTexCoord2;\n",
          "layout(location = 6) in vec4 drux_MultiTexCoord3;\n",
          "layout(location = 7) in vec4 drux_MultiTexCoord4;\n",
          "layout(location = 8) in vec4 drux_MultiTexCoord5;\n",
          "layout(location = 9) in vec4 drux_MultiTexCoord6;\n",
          "layout(location = 10) in vec4 drux_MultiTexCoord7;\n"};
      for (int s = 0; s < 11; ++s)
        if (attributeSlots & (1u << s)) p += kInputs[s];
      // Every built-in varying, written or not: the fragment stage may read any of them.
      p += "out vec4 drux_FrontColor;\nout vec4 drux_BackColor;\n"
           "out vec4 drux_FrontSecondaryColor;\nout vec4 drux_BackSecondaryColor;\n"
           "out float drux_FogFragCoord;\n";
      // All eight are declared whatever the vertex code uses, so a fragment stage reading any
      // drux_TexCoordn links.
      for (int n = 0; n < 8; ++n) p += "out vec4 drux_TexCoord" + std::to_string(n) + ";\n";
      if (clipVertex) p += "vec4 drux_ClipVertex;\n";
      if (ftransform)
        p += "vec4 drux_ftransform() { return drux_ModelViewProjectionMatrix * drux_Vertex; }\n";
    } else {
      // Only the inputs the fragment code reads are declared. Their names match the vertex outputs
      // so the two stages link.
      if (frontColor) p += "in vec4 drux_FrontColor;\n";
      if (secondaryColor) p += "in vec4 drux_FrontSecondaryColor;\n";
      if (fogCoord) p += "in float drux_FogFragCoord;\n";
      for (int n = 0; n < 8; ++n)
        if (texCoords & (1u << n)) p += "in vec4 drux_TexCoord" + std::to_string(n) + ";\n";
      // A single output is declared, either drux_FragData or drux_FragColor; TranslateGlsl110
      // rejects a source that uses both.
      if (fragData) {
        p += "layout(location = 0) out vec4 drux_FragData[4];\n";
      } else {
        p += "out vec4 drux_FragColor;\n";
      }
    }
    // Line numbers in compiler messages name the project's own lines.
    p += "#line 1\n";
    return p;
  }
};

}  // namespace

// [SECTION] Translation

KGlslTranslation TranslateGlsl110(std::string_view source, KGlslStage stage) {
  // On failure only error is set; ok stays false and source stays empty.
  KGlslTranslation t;
  KTranslator tr;
  tr.in = source;
  tr.stage = stage;
  // The extra eighth leaves room for drux_ prefixes; a 800-byte source reserves 900.
  tr.body.reserve(source.size() + source.size() / 8);
  if (!tr.Run()) {
    t.error = tr.error;
    return t;
  }
  // Prologue can declare only one of the two outputs, so using both cannot be expressed.
  if (tr.fragColor && tr.fragData) {
    t.error = "both gl_FragColor and gl_FragData are written";
    return t;
  }
  t.ok = true;
  t.builtins = tr.builtins;
  t.attributes = std::move(tr.attributes);
  // Prologue comes after Run because it depends on the flags Run sets.
  t.source = tr.Prologue() + tr.body;
  return t;
}

// [SECTION] Names

std::string EsName(std::string_view name) {
  // Only identifier runs are checked. Dots, brackets and digits pass unchanged, so
  // "lights[0].texture" becomes "lights[0].drux_texture".
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    if (IdentStart(name[i])) {
      size_t j = i;
      while (j < name.size() && IdentChar(name[j])) ++j;
      const std::string_view word = name.substr(i, j - i);
      if (EsWords().count(word) != 0) out += "drux_";
      out += word;
      i = j;
      continue;
    }
    out += name[i++];
  }
  return out;
}

// [SECTION] Fixed stages

std::string FixedStageForTranslated(KGlslStage stage) {
  // Written with GLSL 1.10 built-ins, which TranslateGlsl110 maps like any other source.
  if (stage == KGlslStage::kFragment) {
    // Translates to drux_FragColor = drux_FrontColor, the interpolated vertex colour.
    return "void main() { gl_FragColor = gl_Color; }\n";
  }
  // The fog coordinate is the absolute eye-space depth.
  std::string v =
      "void main() {\n"
      "  gl_Position = ftransform();\n"
      "  gl_FrontColor = gl_Color;\n"
      "  gl_FogFragCoord = abs((gl_ModelViewMatrix * gl_Vertex).z);\n";
  // Every unit is written, so translating this stage uses input slots 0, 2 and 3 to 10, and both
  // matrix groups.
  for (int n = 0; n < 8; ++n) {
    const std::string i = std::to_string(n);
    v += "  gl_TexCoord[" + i + "] = gl_TextureMatrix[" + i + "] * gl_MultiTexCoord" + i + ";\n";
  }
  // Reads gl_Point, so the translation also needs the kGlslPoint group.
  v += "  gl_PointSize = gl_Point.size;\n}\n";
  return v;
}

}  // namespace drux
