// register - see register.h.
#include "text/register.h"

#include "engine/class_table.h"
#include "text/list_object.h"
#include "text/particles.h"
#include "text/text_object.h"

namespace drux {

void RegisterTextOperators() {
  BindExecute("3DText", &Exec3DText);
  BindExecute("List", &ExecList);
  BindExecute("Particles", &ExecParticles);
  RegisterObjectKind(kKind3DText, [] { return std::unique_ptr<KBaseObject>(new K3DTextObject); });
  RegisterObjectKind(kKindList, [] { return std::unique_ptr<KBaseObject>(new KListObject); });
  RegisterObjectKind(kKindParticles,
                     [] { return std::unique_ptr<KBaseObject>(new KParticleObject); });
}

}  // namespace drux
