// shader_quad - ShaderQuad and ShaderQuadTex: a fragment program written into the Code parameter,
// compiled once per Code text (CodeHash) and drawn over the whole output texture.
//
// The compiled program and the hash of its Code are runtime state kept with the operator's output
// render target, so they live and die with it. The program_id and src_hash slots a project file
// stores are never read, so a file can neither make the player bind a GL object of its choosing
// nor skip compiling. A replaced program is deleted; a Code that fails to compile is reported and
// leaves the quad to fixed-function drawing; on the ES back end a Code that cannot be translated
// to GLSL ES 3.00 is reported once (per text) with the operator's name and does the same.

#include <algorithm>
#include <array>
#include <string>

#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "foundation/diagnostics.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/overlay.h"
#include "render/operators.h"
#include "render/post_process.h"
#include "render/render_target.h"
#include "render/shader.h"
#include "render/shader_program.h"

namespace drux {

namespace {

// ShaderQuad's parameters are ShaderQuadTex's without Time.
namespace P = params::ShaderQuadTex;
namespace Q = params::ShaderQuad;
static_assert(P::kProgramId == Q::kProgramId && P::kCode == Q::kCode && P::kWidth == Q::kWidth &&
              P::kHeight == Q::kHeight && P::kSrcHash == Q::kSrcHash);

struct KQuadProgram {
  GLhandleARB program = 0;
  uint32_t hash = 0xFFFFFFFFu;  // the hash of an empty Code: nothing is compiled for it
  KQuadProgram() = default;
  KQuadProgram(const KQuadProgram&) = delete;
  KQuadProgram& operator=(const KQuadProgram&) = delete;
  ~KQuadProgram() {
    if (program != 0 && glDeleteObjectARB != nullptr) glDeleteObjectARB(program);
  }
};

// The state kept with a render target, made on first use.
KQuadProgram* QuadProgramOf(const KTexture& output, bool create) {
  std::shared_ptr<void>* slot = RenderTargetState(output);
  if (slot == nullptr) return nullptr;
  if (!*slot && create) *slot = std::make_shared<KQuadProgram>();
  return static_cast<KQuadProgram*>(slot->get());
}

uint64_t gCompiles = 0;

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

GLhandleARB CompileFragmentProgram(const std::string& code) {
  ++gCompiles;
  std::string log;
  const GLhandleARB shader = CompileShaderObject(GL_FRAGMENT_SHADER_ARB, code.c_str(), log);
  if (shader == 0) {
    const std::string reason = UntranslatableReason(log);
    if (!reason.empty()) {
      PrintMessage(
          "%s: its Code cannot be translated to GLSL ES 3.00 (%s); the quad is drawn "
          "without it\n",
          ExecContext().OperatorName().c_str(), reason.c_str());
    } else {
      PrintMessage("%s", log.c_str());
    }
    return 0;
  }
  GLhandleARB program = glCreateProgramObjectARB();
  glAttachObjectARB(program, shader);
  const bool linked = LinkProgramObject(program, log);
  // The program keeps the shader alive for as long as it needs it.
  glDeleteObjectARB(shader);
  if (!linked) {
    PrintMessage("%s", log.c_str());
    glDeleteObjectARB(program);
    return 0;
  }
  return program;
}

// Common part of both classes: compile if the Code changed, then draw the quad with the program
// bound; `bindInputs` runs with the program bound, before drawing, and returns the units it used.
template <typename F>
void RunShaderQuad(F&& bindInputs) {
  InitGLExtensions();
  KExecContext& c = ExecContext();
  auto* output = static_cast<KTexture*>(c.outputTexture);
  if (output == nullptr || !ShadersEnabled()) return;
  const int maxSize = std::max(MaxTextureSize(), 1);
  const int w = std::clamp(c.Int(P::kWidth), 1, maxSize);
  const int h = std::clamp(c.Int(P::kHeight), 1, maxSize);
  output->mappingChannel = 1;
  output->envMode = 0;

  BeginRender(*output, w, h, false, true, 0, true, true);
  KQuadProgram* quad = QuadProgramOf(*output, true);
  if (quad == nullptr) {
    EndRender(*output);
    return;
  }
  KQuadProgram& state = *quad;
  // The block may carry its terminating zero; the hash and the compiler see the text before it.
  std::string_view code = c.String();
  code = code.substr(0, std::min(code.find('\0'), code.size()));
  const uint32_t hash = CodeHash(code);
  if (hash != state.hash) {
    if (state.program != 0) glDeleteObjectARB(state.program);
    state.program = CompileFragmentProgram(std::string(code));
    state.hash = hash;
  }
  // Reported back for scripts that read them; never read from the parameters.
  c.SetInt(P::kProgramId, static_cast<int32_t>(state.program));
  c.SetInt(P::kSrcHash, static_cast<int32_t>(state.hash));

  KShader neutral;
  neutral.depthTest = false;
  neutral.depthWrite = false;
  neutral.culling = 0;
  neutral.KRenderState::Apply(0);
  glDisable(GL_LIGHTING);
  glUseProgramObjectARB(state.program);
  const int units = bindInputs(state.program);
  {
    const KOverlay2D overlay(false);
    glLoadIdentity();
    DrawUnitScreenQuad(false);
  }
  for (int u = units - 1; u >= 0; --u) {
    glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(u));
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }
  KShader().Unapply();
  EndRender(*output);
}

void SetIntUniform(GLhandleARB program, const char* name, int value) {
  if (program == 0) return;
  const GLint l = glGetUniformLocationARB(program, name);
  if (l >= 0) glUniform1iARB(l, value);
}

}  // namespace

uint32_t CodeHash(std::string_view text) {
  const auto& table = CrcTable();
  // The register starts at 0, not at all ones: stored projects' hashes were made this way.
  uint32_t crc = 0;
  for (unsigned char b : text) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

unsigned ShaderQuadProgramOf(const KTexture& output) {
  const KQuadProgram* q = QuadProgramOf(output, false);
  return q ? static_cast<unsigned>(q->program) : 0u;
}

uint64_t ShaderQuadCompileCount() {
  return gCompiles;
}

void ExecShaderQuad() {
  RunShaderQuad([](GLhandleARB) { return 0; });
}

void ExecShaderQuadTex() {
  const KExecContext& c = ExecContext();
  if (c.textureInputs.empty()) return;
  RunShaderQuad([&](GLhandleARB program) {
    GLint available = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &available);
    // Inputs beyond the units the driver has are left out rather than bound past the end.
    const int units = std::min(static_cast<int>(c.textureInputs.size()), std::max(available, 1));
    for (int i = 0; i < units; ++i) {
      const auto* t = static_cast<const KTexture*>(c.textureInputs[static_cast<size_t>(i)]);
      glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(i));
      glBindTexture(GL_TEXTURE_2D, (t != nullptr && t->valid) ? t->glName : 0);
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
    static const char* const kNames[4] = {"tex0", "tex1", "tex2", "tex3"};
    for (int i = 0; i < 4; ++i) SetIntUniform(program, kNames[i], i);
    if (program != 0) {
      const GLint l = glGetUniformLocationARB(program, "time");
      if (l >= 0) glUniform1fARB(l, c.Float(P::kTime));
    }
    return units;
  });
}

}  // namespace drux
