// log - the script subsystem's diagnostic sink (see log.h).
#include "script/log.h"

#include <string>
#include <utility>

namespace drux {

namespace {
KScriptLogSink& Sink() {
  static KScriptLogSink sink;
  return sink;
}
}  // namespace

void SetScriptLogSink(KScriptLogSink sink) {
  Sink() = std::move(sink);
}

void ScriptLog(std::string_view prefix, std::string_view text) {
  KScriptLogSink& sink = Sink();
  if (!sink) return;
  std::string line;
  line.reserve(prefix.size() + text.size());
  line.append(prefix).append(text);
  sink(line);
}

}  // namespace drux
