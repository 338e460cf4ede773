// register - RegisterRenderOperators: binds the render classes' execute routines, installs the
// output factories for lights (kind 256) and scenes (kind 32), and the material half of the
// object material hooks (mesh/material_slots.h).
#pragma once

namespace drux {

void RegisterRenderOperators();

}  // namespace drux
