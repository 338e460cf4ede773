// es_entry_points - the extension entry points of extensions.h on the ES back end: frame buffers,
// render buffers, blending and blits are core in ES 3 under their core names; multitexture and
// generic attributes go to the emulation; buffer objects keep the player's GL_ARRAY_BUFFER
// binding apart from the one the stream buffer uses; assembly programs do not exist on ES and
// fail as an unsupported call does. Shader objects are installed by es_shader_objects.cpp.
#include "gl/es_state.h"
#include "gl/extensions.h"
#include "gl/gl.h"

namespace drux::es {

void InstallShaderObjectEntryPoints();

namespace {

void APIENTRY ActiveTexture(GLenum unit) {
  glActiveTexture(unit);
}
void APIENTRY ClientActiveTexture(GLenum unit) {
  glClientActiveTexture(unit);
}
void APIENTRY MultiTexCoord2f(GLenum unit, GLfloat s, GLfloat t) {
  glMultiTexCoord2f(unit, s, t);
}
void APIENTRY MultiTexCoord2fv(GLenum unit, const GLfloat* v) {
  glMultiTexCoord2f(unit, v[0], v[1]);
}
void APIENTRY VertexAttrib3fv(GLuint index, const GLfloat* v) {
  const float value[4] = {v[0], v[1], v[2], 1};
  SetGenericAttribute(index, value);
}
void APIENTRY VertexAttribArray(GLuint) {
  SetError(GL_INVALID_OPERATION);  // generic arrays are never drawn from through the floor
}

// Buffer objects: GL_ARRAY_BUFFER is the stream buffer's between draws and
// GL_ELEMENT_ARRAY_BUFFER a display list's indices, so the player's bindings are remembered and
// put back for the calls that work on them.
void BindUserBuffer(GLenum target) {
  if (target == GL_ARRAY_BUFFER) EsApi().glBindBuffer(GL_ARRAY_BUFFER, State().arrayBuffer);
  if (target == GL_ELEMENT_ARRAY_BUFFER)
    EsApi().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, State().elementBuffer);
}
void APIENTRY BindBuffer(GLenum target, GLuint buffer) {
  if (target == GL_ARRAY_BUFFER) {
    State().arrayBuffer = buffer;
    return;
  }
  if (target == GL_ELEMENT_ARRAY_BUFFER) {
    State().elementBuffer = buffer;
    return;
  }
  EsApi().glBindBuffer(target, buffer);
}
void APIENTRY BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  BindUserBuffer(target);
  EsApi().glBufferData(target, size, data, usage);
}
void* APIENTRY MapBuffer(GLenum target, GLenum access) {
  BindUserBuffer(target);
  GLint size = 0;
  EsApi().glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
  GLbitfield bits = 0;
  if (access == GL_READ_ONLY || access == GL_READ_WRITE) bits |= GL_MAP_READ_BIT;
  if (access == GL_WRITE_ONLY || access == GL_READ_WRITE) bits |= GL_MAP_WRITE_BIT;
  return EsApi().glMapBufferRange(target, 0, size, bits);
}
GLboolean APIENTRY UnmapBuffer(GLenum target) {
  BindUserBuffer(target);
  return EsApi().glUnmapBuffer(target);
}
void APIENTRY DeleteBuffers(GLsizei n, const GLuint* buffers) {
  for (GLsizei i = 0; i < n; ++i) {
    if (State().arrayBuffer == buffers[i]) State().arrayBuffer = 0;
    if (State().elementBuffer == buffers[i]) State().elementBuffer = 0;
  }
  EsApi().glDeleteBuffers(n, buffers);
}

// Render buffers: 32-bit integer depth and the bare stencil index are not ES formats.
void APIENTRY RenderbufferStorage(GLenum target, GLenum internal, GLsizei w, GLsizei h) {
  if (internal == GL_DEPTH_COMPONENT32 || internal == GL_DEPTH_COMPONENT)
    internal = GL_DEPTH_COMPONENT24;
  if (internal == GL_STENCIL_INDEX) internal = GL_STENCIL_INDEX8;
  EsApi().glRenderbufferStorage(target, internal, w, h);
}

void APIENTRY BindProgram(GLenum, GLuint) {
  SetError(GL_INVALID_OPERATION);
}
void APIENTRY ProgramString(GLenum, GLenum, GLsizei, const void*) {
  SetError(GL_INVALID_OPERATION);
}
void APIENTRY ProgramParameter(GLenum, GLuint, GLfloat, GLfloat, GLfloat, GLfloat) {
  SetError(GL_INVALID_OPERATION);
}
GLboolean APIENTRY IsProgram(GLuint) {
  return GL_FALSE;
}
void APIENTRY GetProgramiv(GLenum, GLenum, GLint* params) {
  params[0] = 0;
}

}  // namespace

void InstallEntryPoints() {
  KEsApi& api = EsApi();
  glBlendEquationEXT = api.glBlendEquation;
  glBindProgramARB = &BindProgram;
  glProgramStringARB = &ProgramString;
  glProgramLocalParameter4fARB = &ProgramParameter;
  glProgramEnvParameter4fARB = &ProgramParameter;
  glIsProgramARB = &IsProgram;
  glGetProgramivARB = &GetProgramiv;
  glVertexAttrib3fvARB = &VertexAttrib3fv;
  glEnableVertexAttribArrayARB = &VertexAttribArray;
  glDisableVertexAttribArrayARB = &VertexAttribArray;
  glActiveTextureARB = &ActiveTexture;
  glClientActiveTextureARB = &ClientActiveTexture;
  glMultiTexCoord2fARB = &MultiTexCoord2f;
  glMultiTexCoord2fvARB = &MultiTexCoord2fv;
  glBindBufferARB = &BindBuffer;
  glDeleteBuffersARB = &DeleteBuffers;
  glGenBuffersARB = api.glGenBuffers;
  glBufferDataARB = &BufferData;
  glMapBufferARB = &MapBuffer;
  glUnmapBufferARB = &UnmapBuffer;
  glGenFramebuffersEXT = api.glGenFramebuffers;
  glDeleteFramebuffersEXT = api.glDeleteFramebuffers;
  glBindFramebufferEXT = api.glBindFramebuffer;
  glGenRenderbuffersEXT = api.glGenRenderbuffers;
  glDeleteRenderbuffersEXT = api.glDeleteRenderbuffers;
  glBindRenderbufferEXT = api.glBindRenderbuffer;
  glRenderbufferStorageEXT = &RenderbufferStorage;
  glFramebufferRenderbufferEXT = api.glFramebufferRenderbuffer;
  glFramebufferTexture2DEXT = api.glFramebufferTexture2D;
  glCheckFramebufferStatusEXT = api.glCheckFramebufferStatus;
  glGetRenderbufferParameterivEXT = api.glGetRenderbufferParameteriv;
  glRenderbufferStorageMultisampleEXT = api.glRenderbufferStorageMultisample;
  glRenderbufferStorageMultisampleCoverageNV = nullptr;
  glBlitFramebufferEXT = api.glBlitFramebuffer;
  InstallShaderObjectEntryPoints();
}

}  // namespace drux::es
