// gl - the GL floor's one entry to OpenGL: every drawing file includes this header instead of
// <GL/gl.h> and calls the GL functions it always called, by the same names.
//
// Inside namespace drux an unqualified glBegin(...) finds drux::glBegin below before the global
// function, and each of these inline functions chooses the back end on every call:
//   - on a compatibility context (the default) it calls the driver's function straight away: the
//     same calls in the same order, so the same pictures;
//   - on an OpenGL ES 3 context (--gles, DRUX_GLES=1) a fixed-function call goes to the
//     emulation in namespace drux::es (es_*.cpp: matrix stacks, immediate mode into streamed
//     vertex buffers, display lists as recorded buffers, lighting, fog, texture coordinate
//     generation and environments as generated GLSL ES programs), and a call ES 3 has goes to
//     the driver through the ES entry-point table (es_api.h).
// The extension entry points of extensions.h (frame buffers, shader objects...) are pointers; on
// ES, InitGLExtensions points them at core ES functions or at adapters (shader objects translate
// GLSL 1.10 to GLSL ES 3.00, see glsl_es.h).
//
// GLU's two matrix helpers are here too: GLU multiplies through libGL, which an ES context does
// not hear.
//
// The X-lists name each function once: DRUX_GL_EMULATED for calls ES either lacks or that the
// emulation must see (state it keeps itself, formats it converts), DRUX_GL_FORWARDED for calls
// that mean the same on both.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "gl/es_api.h"
#include "platform/gl_api.h"

// GL 2.0 and 3.0 functions libGL exports; declared here so the compatibility path can call them
// without GL_GLEXT_PROTOTYPES (whose effect depends on which file included <GL/gl.h> first).
extern "C" {
// The compatibility branch of each wrapper below calls ::name, and a qualified call needs a global
// declaration. With C linkage and the GL calling convention, these six declarations bind to the
// symbols libGL exports. glGenerateMipmap and glGetUniformLocation are used by the emulated list,
// and the other four by the forwarded list.
GLAPI void APIENTRY glGenerateMipmap(GLenum target);
// Because it is in the emulated list, this lookup goes to es::glGetUniformLocation on ES rather
// than to the ES entry-point table; on a compatibility context it reaches libGL directly.
GLAPI GLint APIENTRY glGetUniformLocation(GLuint program, const GLchar* name);
// glGetUniformfv and glGetUniformiv are in the forwarded list, so on ES they go through EsApi()
// with the same arguments.
GLAPI void APIENTRY glGetUniformfv(GLuint program, GLint location, GLfloat* params);
// This is the integer counterpart of glGetUniformfv: it fills params with the uniform's current
// value at location in program.
GLAPI void APIENTRY glGetUniformiv(GLuint program, GLint location, GLint* params);
// Like the uniform queries above, glIsProgram and glIsShader go to the ES entry-point table on ES
// and need nothing from the emulation.
GLAPI GLboolean APIENTRY glIsProgram(GLuint program);
// If another header has already declared any of these with the same signature and linkage,
// repeating the declaration here is allowed.
GLAPI GLboolean APIENTRY glIsShader(GLuint shader);
}

namespace drux {

// True when the GL floor draws through the ES emulation.
inline bool UsingES() {
  // Nothing caches the answer: every wrapper asks ContextIsES at the moment of its call. The same
  // compiled code therefore serves both back ends, and each call follows whatever ContextIsES
  // reports at that point.
  return ContextIsES();
}

// Each entry reads X(return type, name, parameter list with names, argument list). The argument
// list must name the parameters in order, because it is passed unchanged to both back ends.
// X(void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z)) yields a
// declaration of es::glRotatef and an inline drux::glRotatef that calls es::glRotatef(angle, x, y,
// z) or ::glRotatef(angle, x, y, z). A new entry also needs a definition in namespace drux::es, or
// linking fails once the wrapper is used.
#define DRUX_GL_EMULATED(X)                                                                        \
  X(void, glActiveTexture, (GLenum unit), (unit))                                                  \
  X(void, glAlphaFunc, (GLenum func, GLclampf ref), (func, ref))                                   \
  X(void, glBegin, (GLenum mode), (mode))                                                          \
  X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                       \
  X(void, glBitmap,                                                                                \
    (GLsizei w, GLsizei h, GLfloat xo, GLfloat yo, GLfloat xm, GLfloat ym, const GLubyte* bits),   \
    (w, h, xo, yo, xm, ym, bits))                                                                  \
  X(void, glCallList, (GLuint list), (list))                                                       \
  X(void, glCallLists, (GLsizei n, GLenum type, const GLvoid* lists), (n, type, lists))            \
  X(void, glClientActiveTexture, (GLenum unit), (unit))                                            \
  X(void, glColor3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b))                                 \
  X(void, glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                   \
  X(void, glColor4fv, (const GLfloat* v), (v))                                                     \
  X(void, glColor4ub, (GLubyte r, GLubyte g, GLubyte b, GLubyte a), (r, g, b, a))                  \
  X(void, glColorMaterial, (GLenum face, GLenum mode), (face, mode))                               \
  X(void, glCopyTexSubImage2D,                                                                     \
    (GLenum t, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h),               \
    (t, l, xo, yo, x, y, w, h))                                                                    \
  X(void, glDeleteLists, (GLuint list, GLsizei range), (list, range))                              \
  X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                    \
  X(void, glDisable, (GLenum cap), (cap))                                                          \
  X(void, glDisableClientState, (GLenum array), (array))                                           \
  X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))           \
  X(void, glEnable, (GLenum cap), (cap))                                                           \
  X(void, glEnableClientState, (GLenum array), (array))                                            \
  X(void, glEnd, (), ())                                                                           \
  X(void, glEndList, (), ())                                                                       \
  X(void, glFogf, (GLenum pname, GLfloat param), (pname, param))                                   \
  X(void, glFogfv, (GLenum pname, const GLfloat* params), (pname, params))                         \
  X(void, glFogi, (GLenum pname, GLint param), (pname, param))                                     \
  X(void, glFrustum, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f),     \
    (l, r, b, t, n, f))                                                                            \
  X(void, glGenerateMipmap, (GLenum target), (target))                                             \
  X(GLuint, glGenLists, (GLsizei range), (range))                                                  \
  X(void, glGetBooleanv, (GLenum pname, GLboolean * params), (pname, params))                      \
  X(void, glGetDoublev, (GLenum pname, GLdouble * params), (pname, params))                        \
  X(GLenum, glGetError, (), ())                                                                    \
  X(void, glGetFloatv, (GLenum pname, GLfloat * params), (pname, params))                          \
  X(void, glGetIntegerv, (GLenum pname, GLint * params), (pname, params))                          \
  X(void, glGetLightfv, (GLenum light, GLenum pname, GLfloat * params), (light, pname, params))    \
  X(void, glGetMaterialfv, (GLenum face, GLenum pname, GLfloat * params), (face, pname, params))   \
  X(void, glGetTexEnvfv, (GLenum target, GLenum pname, GLfloat * params), (target, pname, params)) \
  X(void, glGetTexEnviv, (GLenum target, GLenum pname, GLint * params), (target, pname, params))   \
  X(void, glGetTexGeniv, (GLenum coord, GLenum pname, GLint * params), (coord, pname, params))     \
  X(void, glGetTexImage, (GLenum t, GLint level, GLenum format, GLenum type, GLvoid * pixels),     \
    (t, level, format, type, pixels))                                                              \
  X(void, glGetTexLevelParameteriv, (GLenum t, GLint level, GLenum pname, GLint * params),         \
    (t, level, pname, params))                                                                     \
  X(void, glGetTexParameterfv, (GLenum t, GLenum pname, GLfloat * params), (t, pname, params))     \
  X(void, glGetTexParameteriv, (GLenum t, GLenum pname, GLint * params), (t, pname, params))       \
  X(GLint, glGetUniformLocation, (GLuint program, const GLchar* name), (program, name))            \
  X(GLboolean, glIsEnabled, (GLenum cap), (cap))                                                   \
  X(GLboolean, glIsList, (GLuint list), (list))                                                    \
  X(void, glLightModelfv, (GLenum pname, const GLfloat* params), (pname, params))                  \
  X(void, glLightModeli, (GLenum pname, GLint param), (pname, param))                              \
  X(void, glLightf, (GLenum light, GLenum pname, GLfloat param), (light, pname, param))            \
  X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params), (light, pname, params))  \
  X(void, glLineWidth, (GLfloat width), (width))                                                   \
  X(void, glListBase, (GLuint base), (base))                                                       \
  X(void, glLoadIdentity, (), ())                                                                  \
  X(void, glLoadMatrixf, (const GLfloat* m), (m))                                                  \
  X(void, glMaterialf, (GLenum face, GLenum pname, GLfloat param), (face, pname, param))           \
  X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params), (face, pname, params)) \
  X(void, glMatrixMode, (GLenum mode), (mode))                                                     \
  X(void, glMultMatrixf, (const GLfloat* m), (m))                                                  \
  X(void, glMultiTexCoord2f, (GLenum unit, GLfloat s, GLfloat t), (unit, s, t))                    \
  X(void, glNewList, (GLuint list, GLenum mode), (list, mode))                                     \
  X(void, glNormal3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                \
  X(void, glOrtho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f),       \
    (l, r, b, t, n, f))                                                                            \
  X(void, glPointSize, (GLfloat size), (size))                                                     \
  X(void, glPolygonMode, (GLenum face, GLenum mode), (face, mode))                                 \
  X(void, glPopAttrib, (), ())                                                                     \
  X(void, glPopMatrix, (), ())                                                                     \
  X(void, glPushAttrib, (GLbitfield mask), (mask))                                                 \
  X(void, glPushMatrix, (), ())                                                                    \
  X(void, glRasterPos3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                             \
  X(void, glReadPixels,                                                                            \
    (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid * pixels),         \
    (x, y, w, h, format, type, pixels))                                                            \
  X(void, glRectf, (GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2), (x1, y1, x2, y2))             \
  X(void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z))           \
  X(void, glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                  \
  X(void, glShadeModel, (GLenum mode), (mode))                                                     \
  X(void, glTexCoord2f, (GLfloat s, GLfloat t), (s, t))                                            \
  X(void, glTexEnvfv, (GLenum target, GLenum pname, const GLfloat* params),                        \
    (target, pname, params))                                                                       \
  X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param))           \
  X(void, glTexGenfv, (GLenum coord, GLenum pname, const GLfloat* params), (coord, pname, params)) \
  X(void, glTexGeni, (GLenum coord, GLenum pname, GLint param), (coord, pname, param))             \
  X(void, glTexImage2D,                                                                            \
    (GLenum t, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,     \
     GLenum type, const GLvoid* pixels),                                                           \
    (t, level, internal, w, h, border, format, type, pixels))                                      \
  X(void, glTexParameterf, (GLenum t, GLenum pname, GLfloat param), (t, pname, param))             \
  X(void, glTexParameterfv, (GLenum t, GLenum pname, const GLfloat* params), (t, pname, params))   \
  X(void, glTexParameteri, (GLenum t, GLenum pname, GLint param), (t, pname, param))               \
  X(void, glTexSubImage2D,                                                                         \
    (GLenum t, GLint level, GLint xo, GLint yo, GLsizei w, GLsizei h, GLenum format, GLenum type,  \
     const GLvoid* pixels),                                                                        \
    (t, level, xo, yo, w, h, format, type, pixels))                                                \
  X(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                              \
  X(void, glVertex2f, (GLfloat x, GLfloat y), (x, y))                                              \
  X(void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                \
  X(void, glVertex3fv, (const GLfloat* v), (v))                                                    \
  X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer),       \
    (size, type, stride, pointer))                                                                 \
  X(void, gluLookAt,                                                                               \
    (GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux,    \
     GLdouble uy, GLdouble uz),                                                                    \
    (ex, ey, ez, cx, cy, cz, ux, uy, uz))                                                          \
  X(void, gluPerspective, (GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar),         \
    (fovy, aspect, zNear, zFar))

// Entries have the same shape as in DRUX_GL_EMULATED, but the ES branch calls EsApi().name. Each
// name here must therefore be a member of the table EsApi returns, callable with the same
// arguments, and no es:: declaration is generated for it. For example, glViewport(x, y, w, h) on
// ES becomes EsApi().glViewport(x, y, w, h). Moving a function between the two lists changes only
// where ES calls go; the compatibility branch is the same in both.
#define DRUX_GL_FORWARDED(X)                                                               \
  X(void, glBlendFunc, (GLenum s, GLenum d), (s, d))                                       \
  X(void, glClear, (GLbitfield mask), (mask))                                              \
  X(void, glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a))    \
  X(void, glClearStencil, (GLint s), (s))                                                  \
  X(void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a)) \
  X(void, glCullFace, (GLenum mode), (mode))                                               \
  X(void, glDepthFunc, (GLenum func), (func))                                              \
  X(void, glDepthMask, (GLboolean flag), (flag))                                           \
  X(void, glFinish, (), ())                                                                \
  X(void, glFrontFace, (GLenum mode), (mode))                                              \
  X(void, glGenTextures, (GLsizei n, GLuint * textures), (n, textures))                    \
  X(const GLubyte*, glGetString, (GLenum name), (name))                                    \
  X(void, glGetUniformfv, (GLuint program, GLint location, GLfloat * params),              \
    (program, location, params))                                                           \
  X(void, glGetUniformiv, (GLuint program, GLint location, GLint * params),                \
    (program, location, params))                                                           \
  X(GLboolean, glIsProgram, (GLuint program), (program))                                   \
  X(GLboolean, glIsShader, (GLuint shader), (shader))                                      \
  X(GLboolean, glIsTexture, (GLuint texture), (texture))                                   \
  X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))                      \
  X(void, glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units))               \
  X(void, glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))               \
  X(void, glStencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))         \
  X(void, glStencilMask, (GLuint mask), (mask))                                            \
  X(void, glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))    \
  X(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))

namespace es {
// Turns each emulated entry into a plain declaration and drops the argument list. For example,
// X(void, glBegin, (GLenum mode), (mode)) becomes void glBegin(GLenum mode);. Because they sit
// inside drux::es, these declarations do not collide with libGL's global functions of the same
// names. The helper macro is undefined right after, so including files cannot reuse its name.
#define DRUX_ES_DECLARE(ret, name, params, args) ret name params;
DRUX_GL_EMULATED(DRUX_ES_DECLARE)
#undef DRUX_ES_DECLARE
}  // namespace es

// Both calls are qualified: inside drux, an unqualified name would find this very wrapper and
// recurse without end. The same body fits every entry, void or not, because C++ lets a void
// function return a void expression. For example, glGetError expands to if (UsingES()) return
// es::glGetError(); return ::glGetError();.
#define DRUX_GL_EMULATED_CALL(ret, name, params, args) \
  inline ret name params {                             \
    if (UsingES()) return es::name args;               \
    return ::name args;                                \
  }
// Defines one inline wrapper per emulated entry. Because the wrappers are inline in a header,
// every drawing file gets identical definitions without breaking the one-definition rule. A GL
// function in neither list has no drux wrapper: an unqualified call finds the global function and
// goes to libGL even on an ES context. The two X-list macros stay defined after this header; only
// the helper macros are undefined.
DRUX_GL_EMULATED(DRUX_GL_EMULATED_CALL)
#undef DRUX_GL_EMULATED_CALL

#define DRUX_GL_FORWARDED_CALL(ret, name, params, args) \
  inline ret name params {                              \
    if (UsingES()) return EsApi().name args;            \
    return ::name args;                                 \
  }
DRUX_GL_FORWARDED(DRUX_GL_FORWARDED_CALL)
#undef DRUX_GL_FORWARDED_CALL

}  // namespace drux
