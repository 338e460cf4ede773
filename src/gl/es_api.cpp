// es_api - see es_api.h.
#include "gl/es_api.h"

#include "platform/sdl_window.h"

namespace drux {

namespace {
const char* gMissing = nullptr;

void Load(KEsApi& api) {
#define DRUX_ES_LOAD(type, name)                           \
  api.name = reinterpret_cast<type>(GLProcAddress(#name)); \
  if (api.name == nullptr && gMissing == nullptr) gMissing = #name;
  DRUX_ES_ENTRY_POINTS(DRUX_ES_LOAD)
#undef DRUX_ES_LOAD
}
}  // namespace

KEsApi& EsApi() {
  static KEsApi api;
  static bool loaded = false;
  // Loaded on the first call, which comes with the ES context current.
  if (!loaded) {
    loaded = true;
    Load(api);
  }
  return api;
}

bool LoadEsApi(const char** missing) {
  EsApi();
  if (missing != nullptr) *missing = gMissing;
  return gMissing == nullptr;
}

}  // namespace drux
