// shader - KShader, CreateShaderOfKind, PassShader and the Shader operator.
#include "render/shader.h"

#include <set>
#include <string>
#include <utility>

#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "foundation/color.h"
#include "foundation/diagnostics.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "mesh/exec_util.h"
#include "mesh/material_slots.h"
#include "mesh/object_list.h"
#include "render/operators.h"
#include "render/post_process.h"
#include "render/render_target.h"
#include "render/shader_program.h"
#include "render/super_shader.h"

namespace drux {

// [SECTION] KShader

void KShader::CopyShaderPart(const KShader& other) {
  // kind is not copied; CopyInto makes sure both sides are of the same kind before it calls this.
  KTextureProxy::copyFrom(other);
  static_cast<KRenderState&>(*this) = static_cast<const KRenderState&>(other);
  ambient = other.ambient;
  diffuse = other.diffuse;
  specular = other.specular;
  emissive = other.emissive;
  translucency = other.translucency;
  transparency = other.transparency;
  emissiveMultiplier = other.emissiveMultiplier;
  param = other.param;
  param2 = other.param2;
  specularExponent = other.specularExponent;
  programSlot = other.programSlot;
  tangentChannel = other.tangentChannel;
  tangentLocation = other.tangentLocation;
  binormalLocation = other.binormalLocation;
}

void KShader::CopyFrom(const KShader& other) {
  // Copying onto itself does nothing.
  if (&other != this) CopyShaderPart(other);
}

void KShader::CopyInto(std::unique_ptr<KShaderMaterial>& destination) const {
  auto* target = dynamic_cast<KShader*>(destination.get());
  // The destination is replaced when it is not a KShader or is of another kind. CreateShaderOfKind
  // gives null for kinds other than 1 and 2, which leaves the destination null and copies nothing.
  if (target == nullptr || target->kind != kind) {
    std::unique_ptr<KShader> fresh = CreateShaderOfKind(kind);
    target = fresh.get();
    destination = std::move(fresh);
  }
  if (target != nullptr) target->CopyFrom(*this);
}

// Each declared sampler takes the next active texture slot in order. With t0 and t2 declared and
// active slots {0, 3}, t0 gets 0 and t2 gets 3. When more samplers are declared than slots are
// active, it returns false, and the samplers before that point are already assigned.
bool AssignSamplers(const bool declared[5], const int* activeSlots, int activeCount, int units[5]) {
  for (int i = 0; i < 5; ++i) units[i] = -1;
  int next = 0;
  for (int i = 0; i < 5; ++i) {
    if (!declared[i]) continue;
    if (next >= activeCount) return false;
    units[i] = activeSlots[next++];
  }
  return true;
}

void KShader::Apply(int pass) {
  // With shaders disabled or the slot out of range, no state is touched.
  if (!ShadersEnabled() || programSlot < 0 || programSlot >= kProgramSlotCount) return;
  EnsureShaderTable();
  // Material programs get fixed-function lighting and the colours, so the programs can read them
  // through GL.
  if (programSlot < kFirstPostSlot) {
    glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    const float a[4] = {ambient.x, ambient.y, ambient.z, ambient.w};
    const float d[4] = {diffuse.x, diffuse.y, diffuse.z, diffuse.w};
    const float s[4] = {specular.x, specular.y, specular.z, specular.w};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, a);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s);
    // GL caps the fixed-function exponent at 128; the programs read the same value.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS,
                specularExponent < 0 ? 0.0f : (specularExponent > 128 ? 128.0f : specularExponent));
  } else {
    glDisable(GL_LIGHTING);
    // Post slots below kDofSlot always draw with the depth test off.
    if (programSlot < kDofSlot) depthTest = false;
  }
  KRenderState::Apply(pass);
  bindAll();
  KShaderProgram& program = ShaderPrograms()[programSlot];
  program.Use();
  program.SetVec4("param", param);
  program.SetVec4("param2", param2);

  static const char* const kSamplers[5] = {"t0", "t1", "t2", "t3", "t4"};
  bool declared[5];
  // A sampler counts as declared when the program has a location for its name.
  for (int i = 0; i < 5; ++i) declared[i] = program.Location(kSamplers[i]) >= 0;
  int slots[8];
  const int count = activeSlots(slots, false);
  int units[5];
  const bool enough = AssignSamplers(declared, slots, count, units);
  for (int i = 0; i < 5; ++i) {
    if (units[i] >= 0) program.SetInt(kSamplers[i], units[i]);
  }
  // Too few textures: Unapply undoes the program and the bindings, so the draw goes ahead without
  // the program, and the tangent locations keep their previous values.
  if (!enough) {
    Unapply();
    return;
  }
  tangentLocation = program.AttribLocation("rm_Tangent");
  binormalLocation = program.AttribLocation("rm_Binormal");
}

void KShader::Unapply() {
  // When shaders are disabled this does nothing, mirroring Apply.
  if (!ShadersEnabled()) return;
  glColor4f(1, 1, 1, 1);
  glDisable(GL_LIGHTING);
  KShaderProgram::UseNone();
  KRenderState::Reset();
  unbindAll();
}

std::unique_ptr<KShader> CreateShaderOfKind(int kind) {
  if (kind == 1) return std::make_unique<KShader>();
  if (kind == 2) return std::make_unique<KSuperShader>();
  return nullptr;
}

KShader PassShader(int slot) {
  KShader s;
  // Full-screen pass settings: no blending, no depth test, no depth writes and no culling.
  s.programSlot = slot;
  s.blend = 0;
  s.depthTest = false;
  s.depthWrite = false;
  s.culling = 0;
  return s;
}

// [SECTION] Shader operator

namespace {
namespace P = params::Shader;
}  // namespace

namespace {
// On the ES back end a table program whose files could not be translated is drawn without, as
// one that does not compile; each operator says so once.
void ReportUntranslatableSlot(int slot) {
  if (slot < 0 || slot >= kProgramSlotCount) return;
  EnsureShaderTable();
  const std::string& reason = ShaderPrograms()[slot].untranslatable;
  if (reason.empty()) return;
  // Keyed by operator name and slot, so each operator reports each slot once per process.
  static std::set<std::pair<std::string, int>> reported;
  const std::string name = ExecContext().OperatorName();
  if (!reported.insert({name, slot}).second) return;
  const KSlotFiles files = ProgramSlotFiles(slot);
  PrintMessage(
      "%s: program %d (%s, %s) cannot be translated to GLSL ES 3.00 (%s); drawn without it\n",
      name.c_str(), slot, files.vertex.c_str(), files.fragment.c_str(), reason.c_str());
}
}  // namespace

void ExecShader() {
  // Returns null when there is no object input, and then nothing is set.
  KObjectList* out = RefreshFromSingleObjectInput();
  if (out == nullptr) return;
  const KExecContext& c = ExecContext();
  KShader s;
  TexturesFromInputs(s);
  s.programSlot = c.Int(P::kShader);
  s.ambient = ColorToRGBA(c.Color(P::kAmbient));
  s.diffuse = ColorToRGBA(c.Color(P::kDiffuse));
  s.specular = ColorToRGBA(c.Color(P::kSpecular));
  s.specularExponent = static_cast<float>(c.Int(P::kSpecularExponent));
  const KVector3 p = c.Vector(P::kParam);
  // param.w is always 1 for this operator.
  s.param = {p.x, p.y, p.z, 1.0f};
  static_cast<KRenderState&>(s) = RenderStateFromSlots(P::kBlend);
  ReportUntranslatableSlot(s.programSlot);
  out->Broadcast([&](KBaseObject& o) {
    // Objects with no shader get a kind 1 KShader; then every object's shader takes the settings
    // of s.
    if (!o.shader) o.shader = CreateShaderOfKind(1);
    static_cast<KShader&>(*o.shader).CopyFrom(s);
  });
}

}  // namespace drux
