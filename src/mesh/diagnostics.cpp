// diagnostics - see diagnostics.h.
#include "mesh/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>

#include "engine/exec_context.h"
#include "engine/operator.h"
#include "foundation/diagnostics.h"

namespace drux {

namespace {

// Topology is rebuilt whenever a mesh changes, for some operators in every frame: a steady
// presentation would repeat the same line per frame. Each operator's line is shown when it
// differs from the last one shown for that operator.
bool ChangedFor(const std::string& who, const std::string& text) {
  static std::map<std::string, std::string> last;
  auto [it, added] = last.try_emplace(who, text);
  if (added) return true;
  if (it->second == text) return false;
  it->second = text;
  return true;
}

}  // namespace

void MeshMessage(const char* format, ...) {
  if (!MessageSinkInstalled()) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const KOperator* op = ExecContext().op;
  const std::string who = op != nullptr ? op->DiagnosticName() : std::string();
  // Outside an operator (tools, tests) every message is shown.
  if (op != nullptr && !ChangedFor(who, text)) return;
  std::string line = "mesh";
  if (op != nullptr) line += ": " + who;
  line.append(": ").append(text).push_back('\n');
  EmitMessage(line);
}

}  // namespace drux
