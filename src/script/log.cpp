// log - see log.h.
#include "script/log.h"

#include <string>

#include "foundation/diagnostics.h"

namespace drux {

void ScriptLog(std::string_view prefix, std::string_view text) {
  if (!MessageSinkInstalled()) return;
  std::string line;
  line.reserve(prefix.size() + text.size() + 1);
  line.append(prefix).append(text).push_back('\n');
  EmitMessage(line);
}

}  // namespace drux
