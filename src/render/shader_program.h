// shader_program - KShaderProgram (one GLSL program with its two shader objects), the 50-slot
// program table filled once from ./shaders/ (with the texts compiled in as fallbacks), and the
// shader-support switch.
//
// Uniform locations are cached per program (cleared on every build), so a steady frame asks GL
// for no location it has asked before. Programs and shader objects are deleted when replaced or
// when a build fails; a program that did not link is never bound and takes no uniforms, which
// leaves fixed-function rendering in place. Compiler logs and sources reach PrintMessage through
// "%s": they are foreign text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/math.h"
#include "gl/gl.h"

namespace drux {

inline constexpr int kProgramSlotCount = 50;
inline constexpr int kFirstPostSlot = 20;
inline constexpr int kDofSlot = 40;
inline constexpr int kResizeSlot = 42;

// Counters for benchmarks and tests: program builds and GL uniform-location look-ups.
struct KShaderStats {
  uint64_t builds = 0;
  uint64_t uniformLookups = 0;
};
KShaderStats& ShaderStats();

class KShaderProgram {
 public:
  KShaderProgram() = default;
  ~KShaderProgram();
  KShaderProgram(const KShaderProgram&) = delete;
  KShaderProgram& operator=(const KShaderProgram&) = delete;

  GLhandleARB program = 0;
  GLhandleARB vertexShader = 0;
  GLhandleARB fragmentShader = 0;
  bool linked = false;
  // On the ES back end, why the last build's source could not be translated (empty otherwise).
  std::string untranslatable;

  // False (nothing changed) when a text is missing; false, with everything deleted, on a compile
  // or link failure, after printing the log and the source.
  bool Build(const char* vertexSource, const char* fragmentSource);
  // Deletes the program and both shader objects.
  void Delete();
  void Use() const;
  static void UseNone();

  bool SetInt(const char* name, int value);
  bool SetFloat(const char* name, float value);
  bool SetVec2(const char* name, const float v[2]);
  bool SetVec3(const char* name, const KVector3& v);
  bool SetVec3(const char* name, const KVector4& v);  // x, y, z
  bool SetVec4(const char* name, const KVector4& v);
  int AttribLocation(const char* name) const;
  // The cached location of a uniform; -1 when the program lacks it or did not link.
  GLint Location(std::string_view name);

 private:
  std::unordered_map<std::string, GLint> locations_;
};

// The longest compiler or linker log that is read back and reported.
inline constexpr int kInfoLogSize = 10000;

// A compiled shader object of `type`; 0 when the source does not compile, with the object deleted
// and the compiler's log in `log`. On the ES back end a source that cannot be translated fails
// the same way, with a log that starts with kUntranslatable (gl/glsl_es.h).
GLhandleARB CompileShaderObject(GLenum type, const char* source, std::string& log);
// The reason in a log of CompileShaderObject when the source could not be translated; empty for
// any other log.
std::string UntranslatableReason(const std::string& log);
// Links `program` with the shader objects attached to it; false with the linker's log in `log`.
bool LinkProgramObject(GLhandleARB program, std::string& log);

// True once GL is initialised with glCreateShaderObjectARB, glBindProgramARB and
// glGetAttribLocationARB all resolved.
bool ShadersEnabled();

// The process-wide table (never destroyed: it outlives the GL context).
std::array<KShaderProgram, kProgramSlotCount>& ShaderPrograms();

// The vertex and fragment file names of a slot ("v06.txt", "p06.txt"); empty for 45..49 and
// slots outside the table.
struct KSlotFiles {
  std::string vertex;
  std::string fragment;
};
KSlotFiles ProgramSlotFiles(int slot);

// Fills the table from `directory` (normally "./shaders/"): each slot from its files, or from the
// compiled-in text of the same names when a file is missing. Does nothing without shader support.
// The table is loaded once; LoadShaderTable is the loader InitGLExtensions calls, and
// EnsureShaderTable loads it on first use if that call came before the loader was installed.
void LoadShaderTableFrom(const std::string& directory);
void LoadShaderTable();
void EnsureShaderTable();

// The compiled-in text of a shaders/ file (e.g. "v13.txt"); null when there is none. Generated
// from shaders/ at build time.
const char* FallbackShaderText(std::string_view fileName);

}  // namespace drux
