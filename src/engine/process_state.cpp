// process_state - the engine's process-wide records: execution context, loading state, hooks.
#include <atomic>
#include <cstdio>

#include "engine/exec_context.h"
#include "engine/hooks.h"
#include "engine/loading.h"
#include "engine/operator.h"

namespace drux {

KExecContext& ExecContext() {
  // Built on first call and shared by the whole process.
  static KExecContext context;
  return context;
}

// Atomic so that concurrent callers get distinct values; the first call returns 1.
uint64_t NextTextRevision() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

std::string KExecContext::OperatorName() const {
  return op != nullptr ? op->DiagnosticName() : "?";
}

KLoadingState& LoadingState() {
  static KLoadingState state;
  return state;
}

KEngineHooks& EngineHooks() {
  static KEngineHooks hooks;
  return hooks;
}

// Uses the numbered script hook when it is installed, otherwise runs the bare text through
// runChunk; with neither hook the script is skipped.
void RunProjectScript(int number, std::string_view text) {
  const KEngineHooks& hooks = EngineHooks();
  if (hooks.runProjectScript) {
    hooks.runProjectScript(number, text);
  } else if (hooks.runChunk) {
    hooks.runChunk(text);
  }
}

std::string PlayerTimeChunk(float now) {
  char chunk[64];
  // %f prints six decimals, so 1.5 becomes "druxtime=1.500000"; snprintf cuts anything past 63
  // characters.
  std::snprintf(chunk, sizeof chunk, "druxtime=%f", static_cast<double>(now));
  return chunk;
}

}  // namespace drux
