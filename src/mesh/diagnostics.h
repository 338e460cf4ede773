// diagnostics - how the mesh code's messages are worded.
//
// The consistency checks and topology building report with fixed texts. Each becomes one line
// for the diagnostic sink (foundation/diagnostics.h) that names the operator being executed:
// "mesh: Box #3: 12 faces, 8 vertices, 18 edges". Without a sink nothing is formatted: topology
// is built on every change of a mesh. An operator's line is shown once, and again only when it
// changes (a steady presentation logs nothing per frame).
#pragma once

namespace drux {

// printf-style; the format is always one of this subsystem's own literals, with no newline.
void MeshMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace drux
