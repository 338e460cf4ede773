// register_all - binds every subsystem's execute routines and output factories.
//
// Called once at start-up by druxplay, druxtool and the end-to-end tests, before any operator
// executes. Each subsystem offers one Register<Subsystem>Operators(); this calls them all.
#pragma once

namespace drux {

void RegisterAllOperators();

}  // namespace drux
