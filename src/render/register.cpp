// register - see register.h.
#include "render/register.h"

#include <memory>

#include "engine/class_table.h"
#include "engine/output.h"
#include "render/core/light.h"
#include "render/operators.h"
#include "render/scene.h"
#include "render/shader.h"

namespace drux {

namespace {

struct Binding {
  const char* name;
  KExecuteRoutine routine;
};
constexpr Binding kBindings[] = {
    {"Material", ExecMaterial},   {"Set Material", ExecSetMaterial},
    {"Light inf.", ExecLightInf}, {"Light local", ExecLightLocal},
    {"Spotlight", ExecSpotlight}, {"Scene", ExecScene},
    {"Camera", ExecCamera},       {"Camera2", ExecCamera2},
    {"PanCamera", ExecPanCamera},
};

template <typename T>
class KSimpleFactory : public KOutputFactory {
 public:
  std::unique_ptr<KOutputObject> Create() override { return std::make_unique<T>(); }
};

KSimpleFactory<KLight>& LightFactory() {
  static KSimpleFactory<KLight> f;
  return f;
}
KSimpleFactory<KScene>& SceneFactory() {
  static KSimpleFactory<KScene> f;
  return f;
}

}  // namespace

void RegisterRenderOperators() {
  for (const Binding& b : kBindings) BindExecute(b.name, b.routine);
  SetOutputFactory(kOutputLight, &LightFactory());
  SetOutputFactory(kOutputScene, &SceneFactory());
  RegisterShaderOperators();
}

}  // namespace drux
