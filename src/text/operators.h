// operators - the execute routines of the text, list and particle classes, one per class.
//
// Routines take no arguments and work through ExecContext(); each is named after its class and
// register.cpp binds it, naming its file: 3DText text_object.cpp, List list_object.cpp, Particles
// particles.cpp.
#pragma once

namespace drux {

void Exec3DText();
void ExecList();
void ExecParticles();

}  // namespace drux
