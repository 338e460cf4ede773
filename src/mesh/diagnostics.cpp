// diagnostics - see diagnostics.h.
#include "mesh/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/exec_context.h"
#include "engine/operator.h"
#include "foundation/diagnostics.h"

namespace drux {

void MeshMessage(const char* format, ...) {
  if (!MessageSinkInstalled()) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string line = "mesh";
  if (const KOperator* op = ExecContext().op) line += ": " + op->DiagnosticName();
  line.append(": ").append(text).push_back('\n');
  EmitMessage(line);
}

}  // namespace drux
