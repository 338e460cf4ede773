// register - the text classes by name, each with its execute routine (operators.h) and the file
// that defines it; the object kinds of 3D text, lists and particles.
#include "text/register.h"

#include <mutex>

#include "engine/class_table.h"
#include "text/list_object.h"
#include "text/operators.h"
#include "text/particles.h"
#include "text/text_object.h"

namespace drux {

namespace {

constexpr KExecuteBinding kBindings[] = {
    DRUX_BINDING("3DText", Exec3DText, "src/text/text_object.cpp"),
    DRUX_BINDING("List", ExecList, "src/text/list_object.cpp"),
    DRUX_BINDING("Particles", ExecParticles, "src/text/particles.cpp"),
};

}  // namespace

void RegisterTextOperators() {
  static std::once_flag bound;  // fixtures call this again; the classes bind once
  std::call_once(bound, [] { BindExecutes(kBindings); });
  RegisterObjectKind(kKind3DText, [] { return std::unique_ptr<KBaseObject>(new K3DTextObject); });
  RegisterObjectKind(kKindList, [] { return std::unique_ptr<KBaseObject>(new KListObject); });
  RegisterObjectKind(kKindParticles,
                     [] { return std::unique_ptr<KBaseObject>(new KParticleObject); });
}

}  // namespace drux
