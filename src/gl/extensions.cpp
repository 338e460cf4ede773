// extensions - entry-point lookup and the one-time GL initialisation; see extensions.h.
#include "gl/extensions.h"

#include <cstring>
#include <string>

#include "foundation/diagnostics.h"
#include "gl/es_state.h"
#include "gl/gl.h"
#include "platform/sdl_window.h"

namespace drux {

#define DRUX_DEFINE_ENTRY(type, name, ext) type name = nullptr;
DRUX_GL_ENTRY_POINTS(DRUX_DEFINE_ENTRY)
#undef DRUX_DEFINE_ENTRY

namespace {

struct KEntryRow {
  const char* name;
  const char* extension;
  void** slot;
};

#define DRUX_ENTRY_ROW(type, name, ext) {#name, ext, reinterpret_cast<void**>(&name)},
const KEntryRow kEntryTable[] = {DRUX_GL_ENTRY_POINTS(DRUX_ENTRY_ROW)};
#undef DRUX_ENTRY_ROW

// Extensions whose entry points no feature calls on this platform (render targets are never
// multisampled, so neither blits nor multisample storage are used). Their absence is
// information for the log, not a reason to warn that something will not work.
constexpr const char* kUnusedHere[] = {"GL_EXT_framebuffer_multisample", "GL_EXT_framebuffer_blit",
                                       "GL_NV_framebuffer_multisample_coverage"};

bool UnusedHere(const char* extension) {
  for (const char* e : kUnusedHere) {
    if (std::strcmp(e, extension) == 0) return true;
  }
  return false;
}

bool gInitialised = false;
// Cleared only by a missing entry point or extension that some feature needs.
bool gNeededPresent = true;
int gSwapInterval = 1;
void (*gShaderTableLoader)() = nullptr;
KGLCapabilities gCaps;

// The extension list of the current context. A compatibility context answers
// glGetString(GL_EXTENSIONS) with the whole list; a core context does not and is asked name by
// name.
std::string ExtensionList() {
  const GLubyte* list = glGetString(GL_EXTENSIONS);
  if (list != nullptr) return reinterpret_cast<const char*>(list);
  std::string joined;
  auto getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(GLProcAddress("glGetStringi"));
  if (getStringi == nullptr) return joined;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const GLubyte* name = getStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    if (name == nullptr) continue;
    joined += reinterpret_cast<const char*>(name);
    joined += ' ';
  }
  return joined;
}

}  // namespace

bool FindWholeWord(std::string_view list, std::string_view name) {
  if (name.empty()) return false;
  size_t at = 0;
  while ((at = list.find(name, at)) != std::string_view::npos) {
    bool startsWord = at == 0 || list[at - 1] == ' ';
    size_t end = at + name.size();
    bool endsWord = end == list.size() || list[end] == ' ';
    if (startsWord && endsWord) return true;
    ++at;
  }
  return false;
}

bool IsExtensionSupported(const char* name) {
  if (name == nullptr) return false;
  if (FindWholeWord(ExtensionList(), name)) return true;
  // There is no second (window-system) extension string to ask here.
  if (UnusedHere(name)) {
    PrintMessage("GL info: %s is not supported (no feature uses it here).\n", name);
  } else {
    PrintMessage("GL Extension Error: %s is not supported.\n", name);
  }
  return false;
}

bool LoadExtensionEntryPoints() {
  bool allPresent = true;
  std::string list = ExtensionList();
  for (const KEntryRow& row : kEntryTable) {
    void* p = GLProcAddress(row.name);
    // Mesa returns a stub for any name: the extension string decides.
    if (p != nullptr && !FindWholeWord(list, row.extension)) p = nullptr;
    *row.slot = p;
    if (p == nullptr) {
      if (UnusedHere(row.extension)) {
        PrintMessage("GL info: %s is not available (%s; no feature uses it here).\n", row.name,
                     row.extension);
      } else {
        PrintMessage("    %s failed.\n", row.name);
        gNeededPresent = false;
      }
      allPresent = false;
    }
  }
  for (const char* ext : kRequiredExtensions) {
    const bool present = IsExtensionSupported(ext);
    allPresent &= present;
    if (!present && !UnusedHere(ext)) gNeededPresent = false;
  }
  return allPresent;
}

void InitGLExtensions() {
  if (gInitialised) return;
  if (UsingES()) {
    // Core ES 3 has what the extensions gave; what it lacks the ES back end emulates.
    const char* missing = nullptr;
    if (!es::InitBackend(&missing)) {
      PrintMessage("GLES: the driver has no %s; drawing will fail\n", missing ? missing : "?");
    }
    es::InstallEntryPoints();
  } else if (!LoadExtensionEntryPoints() && !gNeededPresent) {
    // Warn only when something a feature calls is really missing: what no feature uses was
    // reported as information above.
    PrintMessage(
        "WARNING ! Could not load all extensions. \n Some functionalities will not work. Tazmir "
        "could crash.");
  }

  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glEnable(GL_NORMALIZE);
  glClearStencil(0);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);

  std::string list = ExtensionList();
  if (FindWholeWord(list, "GL_EXT_texture_filter_anisotropic")) {
    gCaps.anisotropic = true;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &gCaps.maxAnisotropy);
  }
  if (FindWholeWord(list, "GL_EXT_framebuffer_multisample")) {
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &gCaps.maxSamples);
  }
  if (FindWholeWord(list, "GL_NV_framebuffer_multisample_coverage")) {
    glGetIntegerv(0x8E11, &gCaps.maxCoverageSamples);
  }

  SetGLSwapInterval(gSwapInterval);
  if (gShaderTableLoader != nullptr) gShaderTableLoader();
  gInitialised = true;
}

bool GLInitialised() {
  return gInitialised;
}
const KGLCapabilities& GLCapabilities() {
  return gCaps;
}
void SetRequestedSwapInterval(int interval) {
  gSwapInterval = interval;
}
void SetShaderTableLoader(void (*loader)()) {
  gShaderTableLoader = loader;
}

}  // namespace drux
