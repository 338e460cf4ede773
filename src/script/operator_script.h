// operator_script - runs an operator's own script on its working parameter values.
//
// Protocol: chunk A assigns every parameter (by its descriptor's name) and "time" as globals,
// then the operator's script runs, then chunk B returns the parameters, which are read back
// from the top of the stack in reverse order into the working values. A failing script leaves
// the values as they were. See RunOperatorScript in operator_script.cpp for the chunk texts.
// Chunk A's assignments are made directly, with the values its text would give, whenever its
// text would compile (every parameter name a Lua name, a finite time).
#pragma once

#include <string>

namespace drux {

class KOperator;

// scratch: the script-visible copy of the operator's text parameter, or null when it has none.
// A text the script writes is stored there (at most kScriptTextLimit bytes).
void RunOperatorScript(KOperator& op, float t, std::string* scratch);

// The two chunks for op's current working values (exposed for tests and diagnostics).
struct KOperatorChunks {
  std::string assign;    // chunk A
  std::string readBack;  // chunk B
  int valueCount = 0;    // values that B returns, the trailing 0 included
};
KOperatorChunks BuildOperatorChunks(const KOperator& op, float t, const std::string* scratch);

}  // namespace drux
