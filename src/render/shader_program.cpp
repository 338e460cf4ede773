// shader_program - see shader_program.h.
#include "render/shader_program.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/diagnostics.h"
#include "foundation/text_file.h"
#include "gl/extensions.h"
#include "gl/glsl_es.h"

namespace drux {

namespace {

// Set as soon as a load with shader support starts, whether or not the folder exists;
// LoadShaderTable reads it so the default table is loaded only once, and nothing here clears it.
bool gTableLoaded = false;

// The info log of a shader or program object, at most kInfoLogSize characters.
std::string InfoLog(GLhandleARB object) {
  // One extra zero past kInfoLogSize keeps the buffer terminated. The returned length excludes the
  // terminator, and a negative or missing length gives an empty string.
  std::vector<char> log(kInfoLogSize + 1, '\0');
  GLsizei length = 0;
  glGetInfoLogARB(object, kInfoLogSize, &length, log.data());
  return std::string(log.data(), static_cast<size_t>(length > 0 ? length : 0));
}

// On failure, `untranslatable` is assigned in every case, so an ordinary compile error leaves it
// empty. The log is always printed. The source is printed only when the failure is not an ES
// translation refusal.
GLhandleARB CompileStage(GLenum type, const char* source, const char* errorFormat,
                         const char* codeFormat, std::string& untranslatable) {
  std::string log;
  const GLhandleARB shader = CompileShaderObject(type, source, log);
  if (shader != 0) return shader;
  untranslatable = UntranslatableReason(log);
  PrintMessage(errorFormat, log.c_str());
  // The source the translation refused is the program's own text: the reason says enough.
  if (!untranslatable.empty()) return 0;
  PrintMessage(codeFormat, source);
  return 0;
}

}  // namespace

// The source is passed as one string with a null length array, so it must be zero-terminated.
GLhandleARB CompileShaderObject(GLenum type, const char* source, std::string& log) {
  GLhandleARB shader = glCreateShaderObjectARB(type);
  glShaderSourceARB(shader, 1, &source, nullptr);
  glCompileShaderARB(shader);
  GLint ok = 0;
  glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
  if (ok) return shader;
  // The log has to be read before the delete, because the object is gone afterwards.
  log = InfoLog(shader);
  glDeleteObjectARB(shader);
  return 0;
}

// compare() is non-zero both for a different prefix and for a log shorter than the marker, so only
// a log beginning with kUntranslatable yields a reason. Trailing newlines and zeros are stripped:
// marker + "reason\n\0" gives "reason".
std::string UntranslatableReason(const std::string& log) {
  if (log.compare(0, kUntranslatable.size(), kUntranslatable) != 0) return {};
  std::string reason = log.substr(kUntranslatable.size());
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\0')) reason.pop_back();
  return reason;
}

// The program is not deleted on failure; in Build, the caller's Delete frees it.
bool LinkProgramObject(GLhandleARB program, std::string& log) {
  glLinkProgramARB(program);
  GLint ok = 0;
  glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &ok);
  if (ok) return true;
  log = InfoLog(program);
  return false;
}

KShaderStats& ShaderStats() {
  static KShaderStats s;
  return s;
}

// [SECTION] KShaderProgram

KShaderProgram::~KShaderProgram() {
  Delete();
}

// The texts and shader support are checked before Delete, so a missing text leaves the current
// program bound and usable. `builds` counts every attempt that gets past this check, failed ones
// included.
bool KShaderProgram::Build(const char* vertexSource, const char* fragmentSource) {
  if (vertexSource == nullptr || fragmentSource == nullptr || !ShadersEnabled()) return false;
  Delete();
  ++ShaderStats().builds;
  untranslatable.clear();
  vertexShader =
      CompileStage(GL_VERTEX_SHADER_ARB, vertexSource, "Vertex Shader Compile Error:\n%s\n",
                   "Vertex Code:\n\n%s\n\n", untranslatable);
  // Delete already zeroed every handle, so nothing else needs freeing yet.
  if (vertexShader == 0) return false;
  fragmentShader =
      CompileStage(GL_FRAGMENT_SHADER_ARB, fragmentSource, "Fragment Shader Compile Error:\n%s\n",
                   "Fragment Code:\n\n%s\n\n", untranslatable);
  // The vertex shader compiled, so Delete is needed to free it.
  if (fragmentShader == 0) {
    Delete();
    return false;
  }
  program = glCreateProgramObjectARB();
  glAttachObjectARB(program, vertexShader);
  glAttachObjectARB(program, fragmentShader);
  std::string log;
  if (!LinkProgramObject(program, log)) {
    PrintMessage("Program Link Error:\n%s\n", log.c_str());
    Delete();
    return false;
  }
  // Use, Location and AttribLocation all test `linked`, so it becomes true only after a successful
  // link.
  linked = true;
  return true;
}

void KShaderProgram::Delete() {
  // Cached locations belong to the old program, and a rebuilt one may assign different numbers.
  locations_.clear();
  linked = false;
  // With the entry point unresolved, nothing can be deleted, but the handles are still zeroed
  // below.
  if (glDeleteObjectARB != nullptr) {
    // Shader objects attached to a program are freed with it once both are deleted.
    if (program != 0) glDeleteObjectARB(program);
    if (vertexShader != 0) glDeleteObjectARB(vertexShader);
    if (fragmentShader != 0) glDeleteObjectARB(fragmentShader);
  }
  // Zeroed handles make a second Delete, or the destructor after one, do nothing.
  program = vertexShader = fragmentShader = 0;
}

void KShaderProgram::Use() const {
  if (!ShadersEnabled()) return;
  // An unlinked program binds 0, which leaves fixed-function drawing in place.
  glUseProgramObjectARB(linked ? program : 0);
}

void KShaderProgram::UseNone() {
  if (ShadersEnabled()) glUseProgramObjectARB(0);
}

// A result of -1 is cached too, so an absent uniform costs one GL query per build, not one per
// frame. A first "mat.diffuse" lookup adds 1 to uniformLookups; later lookups add nothing.
GLint KShaderProgram::Location(std::string_view name) {
  if (!linked) return -1;
  auto it = locations_.find(std::string(name));
  if (it != locations_.end()) return it->second;
  ++ShaderStats().uniformLookups;
  const std::string key(name);
  const GLint location = glGetUniformLocationARB(program, key.c_str());
  locations_.emplace(key, location);
  return location;
}

// GL sends glUniform values to the program currently in use, so Use must come before any Set call.
bool KShaderProgram::SetInt(const char* name, int value) {
  const GLint l = Location(name);
  if (l < 0) return false;
  glUniform1iARB(l, value);
  return true;
}

bool KShaderProgram::SetFloat(const char* name, float value) {
  const GLint l = Location(name);
  if (l < 0) return false;
  glUniform1fARB(l, value);
  return true;
}

bool KShaderProgram::SetVec2(const char* name, const float v[2]) {
  const GLint l = Location(name);
  if (l < 0) return false;
  glUniform2fvARB(l, 1, v);
  return true;
}

bool KShaderProgram::SetVec3(const char* name, const KVector3& v) {
  const GLint l = Location(name);
  if (l < 0) return false;
  const float f[3] = {v.x, v.y, v.z};
  glUniform3fvARB(l, 1, f);
  return true;
}

// w is dropped.
bool KShaderProgram::SetVec3(const char* name, const KVector4& v) {
  return SetVec3(name, KVector3{v.x, v.y, v.z});
}

bool KShaderProgram::SetVec4(const char* name, const KVector4& v) {
  const GLint l = Location(name);
  if (l < 0) return false;
  const float f[4] = {v.x, v.y, v.z, v.w};
  glUniform4fvARB(l, 1, f);
  return true;
}

// Unlike uniforms, attribute locations are not cached: each call queries GL.
int KShaderProgram::AttribLocation(const char* name) const {
  if (!linked || glGetAttribLocationARB == nullptr) return -1;
  return glGetAttribLocationARB(program, name);
}

// [SECTION] Program table

bool ShadersEnabled() {
  return GLInitialised() && glCreateShaderObjectARB != nullptr && glBindProgramARB != nullptr &&
         glGetAttribLocationARB != nullptr;
}

std::array<KShaderProgram, kProgramSlotCount>& ShaderPrograms() {
  // Deliberately never destroyed: the context is gone by the time statics are.
  static auto* table = new std::array<KShaderProgram, kProgramSlotCount>;
  return *table;
}

// Slots 0..19 map to v01..v20; 20..39 map to postpro_v01..20 (slot 20 gives 1); 40 and 41 map to
// vdof1/pdof1 and vdof2/pdof2; 42..44 share vresize.txt with presize1..3. Any other slot keeps
// both names empty.
KSlotFiles ProgramSlotFiles(int slot) {
  char v[32] = "", p[32] = "";
  if (slot >= 0 && slot < kFirstPostSlot) {
    std::snprintf(v, sizeof v, "v%02i.txt", slot + 1);
    std::snprintf(p, sizeof p, "p%02i.txt", slot + 1);
  } else if (slot >= kFirstPostSlot && slot < kDofSlot) {
    std::snprintf(v, sizeof v, "postpro_v%02i.txt", slot - 19);
    std::snprintf(p, sizeof p, "postpro_p%02i.txt", slot - 19);
  } else if (slot == kDofSlot || slot == kDofSlot + 1) {
    std::snprintf(v, sizeof v, "vdof%i.txt", slot - kDofSlot + 1);
    std::snprintf(p, sizeof p, "pdof%i.txt", slot - kDofSlot + 1);
  } else if (slot >= kResizeSlot && slot < kResizeSlot + 3) {
    std::snprintf(v, sizeof v, "vresize.txt");
    std::snprintf(p, sizeof p, "presize%i.txt", slot - kResizeSlot + 1);
  }
  return {v, p};
}

namespace {
// With no shader folder at all every program is built in; that is said in one line rather
// than as two missing files per program.
bool HasShaderFolder(const std::string& directory) {
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
  std::error_code ec;
  if (std::filesystem::is_directory(directory, ec)) return true;
  // Being static, the notice is printed once per process, even across different directories.
  static bool said = false;
  if (!said)
    PrintMessage("shaders: no folder '%s'; the built-in programs are used\n", directory.c_str());
  said = true;
  return false;
}

// Slots with empty names (45..49) are skipped. When either file is absent, both texts come from
// the compiled-in ones, so a disk file is never paired with a built-in partner. A null built-in
// text makes Build return without change.
void LoadProgramSlot(int slot, const std::string& directory, bool fromFiles) {
  if (slot < 0 || slot >= kProgramSlotCount) return;
  const KSlotFiles files = ProgramSlotFiles(slot);
  if (files.vertex.empty()) return;
  std::unique_ptr<char[]> vertex, fragment;
  int64_t vertexSize = 0, fragmentSize = 0;
  if (fromFiles) {
    LoadTextFile((directory + files.vertex).c_str(), vertex, vertexSize);
    LoadTextFile((directory + files.fragment).c_str(), fragment, fragmentSize);
  }
  KShaderProgram& program = ShaderPrograms()[slot];
  if (vertex && fragment) {
    program.Build(vertex.get(), fragment.get());
    return;
  }
  program.Build(FallbackShaderText(files.vertex), FallbackShaderText(files.fragment));
}
}  // namespace

// Without shader support, the flag stays false, so a later LoadShaderTable tries again. A direct
// call always rebuilds every slot.
void LoadShaderTableFrom(const std::string& directory) {
  if (!ShadersEnabled()) return;
  gTableLoaded = true;
  const bool fromFiles = HasShaderFolder(directory);
  for (int s = 0; s < kProgramSlotCount; ++s) LoadProgramSlot(s, directory, fromFiles);
}

void LoadShaderTable() {
  if (!gTableLoaded) LoadShaderTableFrom("./shaders/");
}

void EnsureShaderTable() {
  LoadShaderTable();
}

}  // namespace drux
