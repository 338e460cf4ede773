// sandbox_scan - finds, in a script's text, the calls that a sandboxed run refuses (sandbox.h),
// so that an author learns of them before a show.
//
// A static look at the tokens (comments and the insides of strings are skipped): a global
// library name followed by a refused field (`os.execute`, `os["execute"]`, `debug.getinfo`),
// and the calls refused for their arguments when those are literals (`io.open(f, "w")`,
// `collectgarbage("stop")`, `setfenv(0, t)`, `dofile()`). It cannot see through aliases
// (`local x = os; x.execute()`), so it warns and never rejects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace drux {

struct KSandboxFinding {
  int line = 0;         // 1-based, in the script
  std::string message;  // "os.execute is refused in a sandboxed run"
};

// The text is read up to its first zero byte, as the player runs it.
std::vector<KSandboxFinding> ScanForRefusedCalls(std::string_view script);

}  // namespace drux
