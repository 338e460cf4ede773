// register - binds the mesh operators' execute routines and installs the object-list factory.
#pragma once

namespace drux {

void RegisterMeshOperators();

}  // namespace drux
