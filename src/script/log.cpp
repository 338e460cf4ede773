// log - see log.h.
#include "script/log.h"

#include <map>
#include <string>

#include "foundation/diagnostics.h"

namespace drux {

namespace {

std::string Line(std::string_view prefix, std::string_view text) {
  std::string line;
  line.reserve(prefix.size() + text.size() + 1);
  line.append(prefix).append(text).push_back('\n');
  return line;
}

// The last error of each source that failed, and how often it came in a row.
struct KErrorRun {
  std::string message;
  long count = 0;
};

std::map<std::string, KErrorRun, std::less<>>& ErrorRuns() {
  static std::map<std::string, KErrorRun, std::less<>> runs;
  return runs;
}

// An error said once is said; a count is news only for one that came again and again (a
// start-up script runs twice by design, so twice is no news either).
void EndRun(const KErrorRun& run, std::string_view how) {
  if (run.count < 3) return;
  ScriptProblem("scripts: ", "repeated " + std::to_string(run.count) + " times, " +
                                 std::string(how) + ": " + run.message);
}

}  // namespace

void ScriptLog(std::string_view prefix, std::string_view text) {
  if (!MessageSinkInstalled()) return;
  EmitMessage(Line(prefix, text));
}

void ScriptProblem(std::string_view prefix, std::string_view text) {
  const std::string line = Line(prefix, text);
  // With a log (terminal or file) the problem takes its place among the other lines; without
  // one it is a report, on standard error.
  if (MessageSinkInstalled()) {
    EmitMessage(line);
  } else {
    Report("%s", line.c_str());
  }
}

bool ReportScriptError(std::string_view source, std::string_view message) {
  auto& runs = ErrorRuns();
  auto it = runs.find(source);
  if (it == runs.end()) it = runs.emplace(std::string(source), KErrorRun{}).first;
  KErrorRun& run = it->second;
  if (run.count > 0 && run.message == message) {
    ++run.count;
    return false;
  }
  if (run.count > 0) EndRun(run, "then it changed");
  run = {std::string(message), 1};
  ScriptProblem("LUA SCRIPT ERROR:", message);
  return true;
}

void ReportScriptSuccess(std::string_view source) {
  auto& runs = ErrorRuns();
  if (runs.empty()) return;
  auto it = runs.find(source);
  if (it == runs.end()) return;
  EndRun(it->second, "then it stopped");
  runs.erase(it);
}

void ReportRepeatedScriptErrors() {
  for (const auto& [source, run] : ErrorRuns()) EndRun(run, "until the end");
  ErrorRuns().clear();
}

void ForgetScriptErrors() {
  ErrorRuns().clear();
}

}  // namespace drux
