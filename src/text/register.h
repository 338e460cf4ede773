// register - binds the 3DText, List and Particles execute routines and registers the object
// kinds 5, 9 and 17 with the object factory.
#pragma once

namespace drux {

void RegisterTextOperators();

}  // namespace drux
