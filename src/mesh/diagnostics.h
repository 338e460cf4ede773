// diagnostics - where the mesh code's messages go.
//
// The consistency checks and topology building report with fixed texts. The message routine of
// the GL helper layer lives above this subsystem, so the application installs a sink here; until
// then messages are formatted and dropped, as the player does without a log.
#pragma once

namespace drux {

using KMeshMessageSink = void (*)(const char* text);
void SetMeshMessageSink(KMeshMessageSink sink);
// printf-style; the format is always one of this subsystem's own literals.
void MeshMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace drux
