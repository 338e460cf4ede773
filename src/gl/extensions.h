// extensions - the GL entry-point table, the one-time GL initialisation and feature checks.
//
// Entry points are looked up by name through the platform's GL loader (SDL). Mesa hands out a
// dispatch stub for any name, so a pointer alone proves nothing: each entry point belongs to an
// extension, and a pointer whose extension is missing from the extension string is cleared as
// if the lookup had failed. Other subsystems call through these pointers (they live in namespace
// drux, so code inside it calls e.g. glBindFramebufferEXT(...) and reaches the pointer) and
// test them for null before use. The table has no window-system rows: the swap interval goes
// through SDL.
//
// InitGLExtensions needs a current context; the first call does the work, later calls return
// at once. Nothing is re-resolved for a later context (a context loss is not handled).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "gl/gl.h"

namespace drux {

// X-list of the entry points: type, name, the extension that must be listed for it to count.
#define DRUX_GL_ENTRY_POINTS(X)                                                                    \
  X(PFNGLBLENDEQUATIONEXTPROC, glBlendEquationEXT, "GL_EXT_blend_minmax")                          \
  X(PFNGLBINDPROGRAMARBPROC, glBindProgramARB, "GL_ARB_vertex_program")                            \
  X(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB, "GL_ARB_vertex_program")                        \
  X(PFNGLPROGRAMLOCALPARAMETER4FARBPROC, glProgramLocalParameter4fARB, "GL_ARB_vertex_program")    \
  X(PFNGLPROGRAMENVPARAMETER4FARBPROC, glProgramEnvParameter4fARB, "GL_ARB_vertex_program")        \
  X(PFNGLVERTEXATTRIB3FVARBPROC, glVertexAttrib3fvARB, "GL_ARB_vertex_program")                    \
  X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArrayARB, "GL_ARB_vertex_program")    \
  X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArrayARB, "GL_ARB_vertex_program")  \
  X(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB, "GL_ARB_shader_objects")              \
  X(PFNGLISPROGRAMARBPROC, glIsProgramARB, "GL_ARB_vertex_program")                                \
  X(PFNGLGETPROGRAMIVARBPROC, glGetProgramivARB, "GL_ARB_vertex_program")                          \
  X(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB, "GL_ARB_shader_objects")                          \
  X(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB, "GL_ARB_shader_objects")                        \
  X(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB, "GL_ARB_shader_objects")            \
  X(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB, "GL_ARB_shader_objects")                          \
  X(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB, "GL_ARB_shader_objects")                            \
  X(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB, "GL_ARB_shader_objects")                  \
  X(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB, "GL_ARB_shader_objects")          \
  X(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB, "GL_ARB_shader_objects")                              \
  X(PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB, "GL_ARB_shader_objects")                          \
  X(PFNGLDETACHOBJECTARBPROC, glDetachObjectARB, "GL_ARB_shader_objects")                          \
  X(PFNGLUNIFORM1IARBPROC, glUniform1iARB, "GL_ARB_shader_objects")                                \
  X(PFNGLUNIFORM1FARBPROC, glUniform1fARB, "GL_ARB_shader_objects")                                \
  X(PFNGLUNIFORM2FVARBPROC, glUniform2fvARB, "GL_ARB_shader_objects")                              \
  X(PFNGLUNIFORM3FVARBPROC, glUniform3fvARB, "GL_ARB_shader_objects")                              \
  X(PFNGLUNIFORM4FVARBPROC, glUniform4fvARB, "GL_ARB_shader_objects")                              \
  X(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB, "GL_ARB_shader_objects")              \
  X(PFNGLGETATTRIBLOCATIONARBPROC, glGetAttribLocationARB, "GL_ARB_vertex_shader")                 \
  X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB, "GL_ARB_multitexture")                          \
  X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB, "GL_ARB_multitexture")              \
  X(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB, "GL_ARB_multitexture")                      \
  X(PFNGLMULTITEXCOORD2FVARBPROC, glMultiTexCoord2fvARB, "GL_ARB_multitexture")                    \
  X(PFNGLBINDBUFFERARBPROC, glBindBufferARB, "GL_ARB_vertex_buffer_object")                        \
  X(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB, "GL_ARB_vertex_buffer_object")                  \
  X(PFNGLGENBUFFERSARBPROC, glGenBuffersARB, "GL_ARB_vertex_buffer_object")                        \
  X(PFNGLBUFFERDATAARBPROC, glBufferDataARB, "GL_ARB_vertex_buffer_object")                        \
  X(PFNGLMAPBUFFERARBPROC, glMapBufferARB, "GL_ARB_vertex_buffer_object")                          \
  X(PFNGLUNMAPBUFFERARBPROC, glUnmapBufferARB, "GL_ARB_vertex_buffer_object")                      \
  X(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT, "GL_EXT_framebuffer_object")                \
  X(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT, "GL_EXT_framebuffer_object")          \
  X(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT, "GL_EXT_framebuffer_object")                \
  X(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT, "GL_EXT_framebuffer_object")              \
  X(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT, "GL_EXT_framebuffer_object")        \
  X(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT, "GL_EXT_framebuffer_object")              \
  X(PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorageEXT, "GL_EXT_framebuffer_object")        \
  X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT,                             \
    "GL_EXT_framebuffer_object")                                                                   \
  X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT, "GL_EXT_framebuffer_object")      \
  X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatusEXT, "GL_EXT_framebuffer_object")  \
  X(PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC, glGetRenderbufferParameterivEXT,                       \
    "GL_EXT_framebuffer_object")                                                                   \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC, glRenderbufferStorageMultisampleEXT,               \
    "GL_EXT_framebuffer_multisample")                                                              \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLECOVERAGENVPROC, glRenderbufferStorageMultisampleCoverageNV, \
    "GL_NV_framebuffer_multisample_coverage")                                                      \
  X(PFNGLBLITFRAMEBUFFEREXTPROC, glBlitFramebufferEXT, "GL_EXT_framebuffer_blit")

#define DRUX_DECLARE_ENTRY(type, name, ext) extern type name;
DRUX_GL_ENTRY_POINTS(DRUX_DECLARE_ENTRY)
#undef DRUX_DECLARE_ENTRY

// The extensions whose presence is checked; missing ones are reported in this order.
inline constexpr std::array<const char*, 12> kRequiredExtensions = {
    "GL_EXT_texture_filter_anisotropic",
    "GL_ARB_multitexture",
    "GL_ARB_texture_border_clamp",
    "GL_ARB_texture_mirrored_repeat",
    "GL_EXT_blend_subtract",
    "GL_ARB_texture_cube_map",
    "GL_ARB_vertex_buffer_object",
    "GL_EXT_stencil_wrap",
    "GL_ARB_shading_language_100",
    "GL_ARB_vertex_shader",
    "GL_ARB_fragment_shader",
    "GL_ARB_vertex_program"};

// Capability values read once after the lookup.
struct KGLCapabilities {
  bool anisotropic = false;  // GL_EXT_texture_filter_anisotropic is listed
  float maxAnisotropy = 1;   // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT; uploads clamp against it
  int32_t maxSamples = 0;    // GL_MAX_SAMPLES_EXT (render targets are never multisampled)
  int32_t maxCoverageSamples = 0;
};

void InitGLExtensions();
bool LoadExtensionEntryPoints();
bool IsExtensionSupported(const char* name);

// Whole-word search: `name` matches where it starts the list or follows a blank, and is
// followed by a blank or the end of the list.
bool FindWholeWord(std::string_view list, std::string_view name);

bool GLInitialised();
const KGLCapabilities& GLCapabilities();

// The swap interval the first InitGLExtensions sets: 1 (vertical synchronisation) unless the
// player was started with --no-vsync. Call before the first InitGLExtensions.
void SetRequestedSwapInterval(int interval);

// Step 6 of the initialisation: the render subsystem installs its shader-table loader here.
void SetShaderTableLoader(void (*loader)());

}  // namespace drux
