// project_checks - see project_checks.h.
#include "project_checks.h"

#include <functional>

#include "describe.h"
#include "engine/output.h"
#include "engine/time_channel.h"
#include "script/compile_check.h"
#include "script/sandbox.h"

namespace drux::tool {

namespace {

// A cycle is reported once, however many operators lead into it; a project with a great many
// is told about the first few.
constexpr size_t kCycleReportLimit = 5;

// Every script that fails to compile becomes an error finding; all other findings in this file are
// warnings.
void CheckScripts(const ProjectData& d, std::vector<KProjectFinding>& out) {
  std::string error;
  for (size_t i = 0; i < d.scripts.size(); ++i) {
    // Project scripts are numbered from 1, so scripts[0] is checked as script 1.
    const std::string name = ScriptChunkName(KScriptOrigin::ProjectScript(static_cast<int>(i) + 1));
    if (!ScriptCompiles(d.scripts[i], name, &error)) out.push_back({true, error});
  }
  for (size_t i = 0; i < d.records.size(); ++i) {
    const ProjectRecord& r = d.records[i];
    // Operator scripts that are switched off are not compiled at all.
    if (!r.scriptEnabled) continue;
    const std::string label(r.Label());
    // An operator without a label is named "#" plus its index.
    const std::string name = ScriptChunkName(KScriptOrigin::Operator(
        label.empty() ? "#" + std::to_string(i) : label, RecordClass(r).name));
    if (!ScriptCompiles(r.script, name, &error)) out.push_back({true, error});
  }
}

// Depth-first over the inputs; a link back to an operator on the current path closes a cycle.
void CheckCycles(const ProjectData& d, std::vector<KProjectFinding>& out) {
  // Three states: kOnPath marks the operators on the current depth-first path, and kDone marks
  // those already fully explored, which are never visited again.
  enum { kUnseen, kOnPath, kDone };
  std::vector<int> state(d.records.size(), kUnseen);
  std::vector<size_t> path;
  size_t reported = 0;
  std::function<void(size_t)> visit = [&](size_t i) {
    state[i] = kOnPath;
    path.push_back(i);
    for (int32_t link : d.records[i].links) {
      // Links outside the records are skipped here and add no finding.
      if (link < 0 || static_cast<size_t>(link) >= d.records.size()) continue;
      const size_t next = static_cast<size_t>(link);
      if (state[next] == kUnseen) {
        visit(next);
      } else if (state[next] == kOnPath && reported++ < kCycleReportLimit) {
        std::string text = "the inputs form a cycle: ";
        // Walks back to where next sits on the path: with path [0, 3, 4] and a link from 4 to 3,
        // from stops at 2, so the text reads 3 <- 4 <- 3; a self-link gives i <- i.
        size_t from = path.size();
        while (from > 0 && path[from - 1] != next) --from;
        for (size_t k = from - 1; k < path.size(); ++k) text += OperatorWords(d, path[k]) + " <- ";
        text += OperatorWords(d, next) +
                "; the player stops evaluating where it closes: remove one of these inputs";
        out.push_back({false, text});
      }
    }
    path.pop_back();
    state[i] = kDone;
  };
  // Starting from every unseen record covers operators that no other operator reaches.
  for (size_t i = 0; i < d.records.size(); ++i)
    if (state[i] == kUnseen) visit(i);
}

void CheckMain(const ProjectData& d, const KProjectCheckOptions& options,
               std::vector<KProjectFinding>& out) {
  // A missing main is reported only when record checks are on.
  if (!d.hasMain) {
    if (options.recordChecks)
      out.push_back({false,
                     "there is no main operator: the player draws nothing (name a camera "
                     "as \"main\")"});
    return;
  }
  // A main index outside the records adds no finding.
  if (d.mainIndex < 0 || static_cast<size_t>(d.mainIndex) >= d.records.size()) return;
  const KOperatorClass& cls = RecordClass(d.records[static_cast<size_t>(d.mainIndex)]);
  // Save and load operators stand for what they hold; everything else but a camera or an
  // overlay only makes something for others to draw.
  if (cls.outputKind == kOutputRender || cls.classType == kClassSave || cls.classType == kClassLoad)
    return;
  // Object output is worded as "a mesh", and every other kind as "a " followed by the kind name.
  const bool mesh = cls.outputKind == kOutputObjects;
  out.push_back({false, "the main operator, " + OperatorWords(d, static_cast<size_t>(d.mainIndex)) +
                            ", outputs " + (mesh ? "" : "a ") +
                            (mesh ? std::string("a mesh") : OutputKindName(cls.outputKind)) +
                            " and draws nothing: make a Camera (or Overlay) that shows it the "
                            "main operator"});
}

void CheckRecords(const ProjectData& d, std::vector<KProjectFinding>& out) {
  for (size_t i = 0; i < d.records.size(); ++i) {
    const ProjectRecord& r = d.records[i];
    // kTimeChannelCount is the exclusive upper bound of a valid channel.
    if (r.timeChannel < 0 || r.timeChannel >= kTimeChannelCount)
      out.push_back({false, OperatorWords(d, i) + ": time channel " +
                                std::to_string(r.timeChannel) +
                                " is outside 0..1024 and reads channel 0"});
    const KOperatorClass& cls = RecordClass(r);
    // Tracks past the class's parameters are not checked.
    for (size_t p = 0; p < r.tracks.size() && p < cls.params.size(); ++p) {
      const int8_t kind = r.tracks[p].LoadedKind();
      // Only positive loaded kinds are tested against the parameter type.
      if (kind > 0 && !TrackFitsType(kind, cls.params[p].type))
        out.push_back({false, OperatorWords(d, i) + ": the track of \"" + cls.params[p].name +
                                  "\" does not fit the parameter's type and writes nothing"});
    }
  }
}

}  // namespace

// Gives text such as operator 2 "ring" (ClassName); the label and class name are not passed
// through any filter for control bytes.
std::string OperatorWords(const ProjectData& d, size_t index) {
  const ProjectRecord& r = d.records[index];
  std::string text = "operator " + std::to_string(index);
  if (!r.Label().empty()) text += " \"" + std::string(r.Label()) + "\"";
  return text + " (" + std::string(r.ClassName()) + ")";
}

// Findings come out in a fixed order: scripts, cycles, main, then records when asked for.
std::vector<KProjectFinding> CheckProject(const ProjectData& project,
                                          const KProjectCheckOptions& options) {
  std::vector<KProjectFinding> out;
  CheckScripts(project, out);
  CheckCycles(project, out);
  CheckMain(project, options, out);
  if (options.recordChecks) CheckRecords(project, out);
  return out;
}

}  // namespace drux::tool
