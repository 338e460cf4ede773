// diagnostics - where the mesh code's messages go.
//
// The consistency checks and topology building report with fixed texts through a sink of their
// own, which the application installs when it logs. Without a sink a message is dropped before
// it is formatted, since formatting would cost time on every topology build.
#pragma once

namespace drux {

using KMeshMessageSink = void (*)(const char* text);
void SetMeshMessageSink(KMeshMessageSink sink);
// printf-style; the format is always one of this subsystem's own literals.
void MeshMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace drux
