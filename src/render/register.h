// register - RegisterRenderOperators: binds the render classes' execute routines and installs the
// output factories for lights (kind 256) and scenes (kind 32) and the program-table loader.
#pragma once

namespace drux {

void RegisterRenderOperators();

}  // namespace drux
