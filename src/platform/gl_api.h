// gl_api - which OpenGL the player's context speaks: the compatibility profile (the default) or
// OpenGL ES 3.0 and later (--gles, or DRUX_GLES=1 in the environment).
//
// The choice is made before the window opens (SDL picks the GL library and the context kind from
// it) and holds for the process. Everything above the platform draws through the GL floor
// (src/gl/gl.h), which asks ContextIsES() on every call and sends the call either straight to the
// driver or through its own emulation of the fixed-function pipeline on ES 3.
#pragma once

#include <string>

namespace drux {

enum class KGLApi { kCompatibility, kES3 };

// Asks for `api` for every context made from now on; without a call the environment decides
// (DRUX_GLES=1: ES 3, anything else: compatibility).
void RequestGLApi(KGLApi api);
KGLApi RequestedGLApi();

// True while the current context (made by KSdlWindow::CreateContext) is an OpenGL ES context.
inline bool gContextIsES = false;
inline bool ContextIsES() {
  return gContextIsES;
}

// Opens a hidden window with an OpenGL ES 3 context and closes it again: true when the driver
// gives one of version 3.0 or later. Otherwise `missing` says in a few words what the driver
// lacks ("no OpenGL ES 3 context (EGL_BAD_MATCH ...)", "OpenGL ES 3.0; the driver offers OpenGL ES
// 2.0 Mesa ..."). Video must have started.
bool ProbeGLES3(std::string* missing);

}  // namespace drux
