// register_all - see register_all.h. One line per subsystem, in dependency order.
#include "operators/register_all.h"

#include "bitmap/register.h"
#include "mesh/register.h"
#include "render/register.h"
#include "script/install.h"
#include "text/register.h"

namespace drux {

void RegisterAllOperators() {
  static bool done = false;
  if (done) return;
  done = true;
  InstallScriptHooks();
  RegisterBitmapOperators();
  RegisterMeshOperators();
  RegisterRenderOperators();
  RegisterTextOperators();
}

}  // namespace drux
