// es_api - the OpenGL ES 3.0 entry points the ES back end calls, looked up by name through the
// platform's loader (SDL, which asks EGL) once per process, on the first call.
//
// Only this table reaches the ES driver: nothing on the ES path calls a libGL symbol, so the
// back end also runs where the board's driver ships libGLESv2 alone. Members carry the GL names
// so a call reads as the GL call it is: EsApi().glDrawArrays(...).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace drux {

// Pointer types of the GL 1.x functions, taken from their declarations in <GL/gl.h>.
#define DRUX_PFN(name) decltype(&::name)

#define DRUX_ES_ENTRY_POINTS(X)                                                \
  X(DRUX_PFN(glActiveTexture), glActiveTexture)                                \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                     \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                         \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                         \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                               \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                             \
  X(DRUX_PFN(glBindTexture), glBindTexture)                                    \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                               \
  X(PFNGLBLENDEQUATIONPROC, glBlendEquation)                                   \
  X(DRUX_PFN(glBlendFunc), glBlendFunc)                                        \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                               \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                         \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                   \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                 \
  X(DRUX_PFN(glClear), glClear)                                                \
  X(DRUX_PFN(glClearColor), glClearColor)                                      \
  X(DRUX_PFN(glClearStencil), glClearStencil)                                  \
  X(DRUX_PFN(glColorMask), glColorMask)                                        \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                   \
  X(DRUX_PFN(glCopyTexSubImage2D), glCopyTexSubImage2D)                        \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                   \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                     \
  X(DRUX_PFN(glCullFace), glCullFace)                                          \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                   \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                         \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                   \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                       \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                     \
  X(DRUX_PFN(glDeleteTextures), glDeleteTextures)                              \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                         \
  X(DRUX_PFN(glDepthFunc), glDepthFunc)                                        \
  X(DRUX_PFN(glDepthMask), glDepthMask)                                        \
  X(PFNGLDETACHSHADERPROC, glDetachShader)                                     \
  X(DRUX_PFN(glDisable), glDisable)                                            \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)             \
  X(DRUX_PFN(glDrawArrays), glDrawArrays)                                      \
  X(DRUX_PFN(glDrawElements), glDrawElements)                                  \
  X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                       \
  X(DRUX_PFN(glEnable), glEnable)                                              \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)               \
  X(DRUX_PFN(glFinish), glFinish)                                              \
  X(DRUX_PFN(glFlush), glFlush)                                                \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)               \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                     \
  X(DRUX_PFN(glFrontFace), glFrontFace)                                        \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                         \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                 \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                               \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                             \
  X(DRUX_PFN(glGenTextures), glGenTextures)                                    \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                               \
  X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation)                           \
  X(DRUX_PFN(glGetBooleanv), glGetBooleanv)                                    \
  X(PFNGLGETBUFFERPARAMETERIVPROC, glGetBufferParameteriv)                     \
  X(DRUX_PFN(glGetError), glGetError)                                          \
  X(DRUX_PFN(glGetFloatv), glGetFloatv)                                        \
  X(DRUX_PFN(glGetIntegerv), glGetIntegerv)                                    \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                           \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                     \
  X(PFNGLGETRENDERBUFFERPARAMETERIVPROC, glGetRenderbufferParameteriv)         \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                             \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                       \
  X(DRUX_PFN(glGetString), glGetString)                                        \
  X(PFNGLGETSTRINGIPROC, glGetStringi)                                         \
  X(DRUX_PFN(glGetTexParameterfv), glGetTexParameterfv)                        \
  X(DRUX_PFN(glGetTexParameteriv), glGetTexParameteriv)                        \
  X(PFNGLGETUNIFORMFVPROC, glGetUniformfv)                                     \
  X(PFNGLGETUNIFORMIVPROC, glGetUniformiv)                                     \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                         \
  X(DRUX_PFN(glIsEnabled), glIsEnabled)                                        \
  X(PFNGLISPROGRAMPROC, glIsProgram)                                           \
  X(PFNGLISSHADERPROC, glIsShader)                                             \
  X(DRUX_PFN(glIsTexture), glIsTexture)                                        \
  X(DRUX_PFN(glLineWidth), glLineWidth)                                        \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                       \
  X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange)                                 \
  X(DRUX_PFN(glPixelStorei), glPixelStorei)                                    \
  X(DRUX_PFN(glPolygonOffset), glPolygonOffset)                                \
  X(DRUX_PFN(glReadBuffer), glReadBuffer)                                      \
  X(DRUX_PFN(glReadPixels), glReadPixels)                                      \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                       \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
  X(DRUX_PFN(glScissor), glScissor)                                            \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                     \
  X(DRUX_PFN(glStencilFunc), glStencilFunc)                                    \
  X(DRUX_PFN(glStencilMask), glStencilMask)                                    \
  X(DRUX_PFN(glStencilOp), glStencilOp)                                        \
  X(DRUX_PFN(glTexImage2D), glTexImage2D)                                      \
  X(DRUX_PFN(glTexParameterf), glTexParameterf)                                \
  X(DRUX_PFN(glTexParameterfv), glTexParameterfv)                              \
  X(DRUX_PFN(glTexParameteri), glTexParameteri)                                \
  X(DRUX_PFN(glTexSubImage2D), glTexSubImage2D)                                \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                           \
  X(PFNGLUNIFORM1FVPROC, glUniform1fv)                                         \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                           \
  X(PFNGLUNIFORM1IVPROC, glUniform1iv)                                         \
  X(PFNGLUNIFORM2FVPROC, glUniform2fv)                                         \
  X(PFNGLUNIFORM2IPROC, glUniform2i)                                           \
  X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                         \
  X(PFNGLUNIFORM4FPROC, glUniform4f)                                           \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                         \
  X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                             \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                             \
  X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                                       \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                         \
  X(PFNGLVERTEXATTRIB4FVPROC, glVertexAttrib4fv)                               \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                       \
  X(DRUX_PFN(glViewport), glViewport)

// One function pointer per table entry, named like the GL call. Each pointer stays null until
// EsApi() runs its single lookup, and an entry the driver lacks stays null afterwards. Callers on
// the ES path go through LoadEsApi, as InitBackend does, before relying on every member.
struct KEsApi {
#define DRUX_ES_MEMBER(type, name) type name = nullptr;
  DRUX_ES_ENTRY_POINTS(DRUX_ES_MEMBER)
#undef DRUX_ES_MEMBER
};

// The table, looked up on the first call (which needs the ES context current).
KEsApi& EsApi();
// False, with the first name the driver lacks in `missing`, when an entry point is absent.
bool LoadEsApi(const char** missing);

}  // namespace drux
