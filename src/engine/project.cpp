// project - see project.h. The numbered steps follow the loading sequence of the engine.
#include "engine/project.h"

#include <algorithm>
#include <cstring>

#include "engine/files.h"
#include "engine/hooks.h"
#include "engine/loading.h"

namespace drux {

namespace {

std::string_view UpToZero(std::string_view s) {
  return s.substr(0, std::min(s.find('\0'), s.size()));
}

void Call(const std::function<void()>& hook) {
  if (hook) hook();
}

void RunStartupScripts(const KProject& project) {
  RunProjectScript(2, project.script[1]);
  RunProjectScript(3, project.script[2]);
}

}  // namespace

void KProject::Clear() {
  main = nullptr;
  operators.clear();
  for (std::string& s : script) s.clear();
}

void ApplyRecord(const ProjectRecord& record, KOperator& op) {
  // 1. Values, at most as many as the class has slots. Slots the file does not supply are 0.
  const size_t n = std::min(record.values.size(), static_cast<size_t>(op.slotCount));
  std::copy_n(record.values.begin(), n, op.baseValues.get());
  std::fill(op.baseValues.get() + n, op.baseValues.get() + op.slotCount, 0u);

  // 2. The string block lives beside the slots; the string slot never holds it.
  if (op.HasStringParam()) {
    op.SetBaseString(record.string);
    op.baseValues[kStringSlot] = 0;
  }
  // 3., 4. Time channel (clamped by the engine when read) and the operator's own script.
  op.timeChannel = record.timeChannel;
  op.script = record.script;
  op.scriptEnabled = record.scriptEnabled;

  // 5. One track per parameter descriptor, in order; the kind keeps its low byte only.
  // A track with neither a kind nor keys is the file's way of saying "none".
  const size_t tracks = std::min(record.tracks.size(), op.params.size());
  for (size_t i = 0; i < tracks; ++i) {
    const ProjectTrack& t = record.tracks[i];
    if (t.LoadedKind() != 0 || !t.keys.empty()) op.AddTrack(i, t.LoadedKind(), t.keys);
  }
  op.name.assign(record.Label());
}

namespace {

// Step 6 for one record, except the save registration (see FinishProject). What the later steps
// need from the operator alone (its position, the room for its inputs, its own animation mark)
// is set here, while it is still in the cache: a pass over 10,000 operators afterwards costs a
// cache miss per operator.
std::unique_ptr<KOperator> MakeOperator(const ProjectRecord& record, const KOperatorClass& cls,
                                        int index) {
  auto op = std::make_unique<KOperator>(cls);
  ApplyRecord(record, *op);
  // Diagnostics name an operator by its position in the file.
  op->projectIndex = static_cast<int32_t>(index);
  op->inputs.reserve(record.links.size());
  // 10. (first half) The own mark; FinishProject passes it on once the links exist.
  op->UpdateOwnAnimated();
  return op;
}

// Steps 6 (the save names, in file order: creating operators touches no registry), 7-10, once
// every operator exists. linksOf(i) gives the input indices of operator i in file order.
template <typename LinksOf>
void FinishProject(const ProjectData& data, KProject& project, LinksOf linksOf) {
  // 7. The project scripts end at their first zero byte.
  for (int i = 0; i < 3; ++i) project.script[i] = std::string(UpToZero(data.scripts[i]));

  // 8. The parser has checked the index.
  if (data.hasMain) project.main = project.operators[static_cast<size_t>(data.mainIndex)].get();

  // 9. Links may point forward, so they are made only once every operator exists. Each output
  // list is sized once, when its first link arrives, instead of growing link by link. Nothing
  // upstream is marked yet, so a link has no mark to pass on (KOperator::Link would look for
  // one).
  //
  // 10. (second half) With every own mark set, an operator is marked upstream-animated when an
  // animated operator reaches it through outputs. In file order a backward link finds its input
  // final, so the pass that makes the links marks what backward paths reach; the few forward
  // links are looked at again afterwards, and what they newly mark is passed on through a work
  // list. Another walk over every operator would cost a cache miss per operator.
  const size_t count = project.operators.size();
  std::vector<uint32_t> outputCount(count, 0);
  for (size_t i = 0; i < count; ++i) {
    for (int32_t index : linksOf(i)) ++outputCount[static_cast<size_t>(index)];
  }
  struct ForwardLink {
    KOperator* input;
    KOperator* op;
  };
  std::vector<ForwardLink> forward;
  for (size_t i = 0; i < count; ++i) {
    KOperator& op = *project.operators[i];
    if (op.classType == kClassSave) KSaveRegistry::Register(UpToZero(op.BaseString()), &op);
    for (int32_t index : linksOf(i)) {
      KOperator& in = *project.operators[static_cast<size_t>(index)];
      if (in.outputs.capacity() == 0) in.outputs.reserve(outputCount[static_cast<size_t>(index)]);
      op.inputs.push_back(&in);
      in.outputs.push_back(&op);
      if (static_cast<size_t>(index) >= i) forward.push_back({&in, &op});
      if (in.animated || in.upstreamAnimated) op.upstreamAnimated = true;
    }
  }
  std::vector<KOperator*> reached;
  for (const ForwardLink& link : forward) {
    if ((link.input->animated || link.input->upstreamAnimated) && !link.op->upstreamAnimated) {
      link.op->upstreamAnimated = true;
      reached.push_back(link.op);
    }
  }
  while (!reached.empty()) {
    KOperator* op = reached.back();
    reached.pop_back();
    for (KOperator* out : op->outputs) {
      if (out->upstreamAnimated) continue;
      out->upstreamAnimated = true;
      reached.push_back(out);
    }
  }
}

}  // namespace

void BuildProject(const ProjectData& data, KProject& project) {
  project.Clear();
  project.operators.reserve(data.records.size());
  // 6. One operator per record.
  for (size_t i = 0; i < data.records.size(); ++i) {
    const ProjectRecord& record = data.records[i];
    project.operators.push_back(MakeOperator(record, RecordClass(record), static_cast<int>(i)));
  }
  FinishProject(data, project,
                [&](size_t i) -> std::span<const int32_t> { return data.records[i].links; });
}

int LoadProjectFromBytes(std::span<const uint8_t> fileBytes, KProject& project,
                         std::string* error) {
  // 1. Nothing loaded until the file has proved sound.
  project.Clear();
  // 4.-6. and the structure of every section: a broken file is rejected as a whole. The
  // operators are made as the sections are read, from one reused record (a parsed copy of every
  // record was most of the allocations of a load), and thrown away again when a later section
  // turns out broken; nothing outside the project sees them before FinishProject.
  std::vector<int32_t> links;
  std::vector<size_t> linkStart{0};
  std::vector<size_t> loadOperators;  // for step 13, found from the class instead of a pass
  ProjectParseResult parsed = ParseProjectStreaming(fileBytes, [&](const ProjectSection& s) {
    // The parser has checked the count against the file's size.
    if (s.index == 0) project.operators.reserve(static_cast<size_t>(s.count));
    project.operators.push_back(MakeOperator(s.record, s.cls, s.index));
    if (s.cls.classType == kClassLoad) loadOperators.push_back(static_cast<size_t>(s.index));
    links.insert(links.end(), s.record.links.begin(), s.record.links.end());
    linkStart.push_back(links.size());
  });
  if (!parsed.Ok()) {
    project.Clear();
    if (error) *error = parsed.FirstError();
    return 0;
  }
  const int count = static_cast<int>(project.operators.size());
  LoadingState().loadTotal = count;

  // 6.-10.
  FinishProject(parsed.data, project, [&](size_t i) {
    return std::span<const int32_t>(links.data() + linkStart[i], links.data() + linkStart[i + 1]);
  });

  // 11. The scripting side, the message server and the music.
  auto& hooks = EngineHooks();
  Call(hooks.createScriptState);
  Call(hooks.connectMessageServer);
  Call(hooks.initMusic);
  // 12.-14. Scripts 2 and 3 run before and after the load operators are precomputed.
  RunStartupScripts(project);
  for (size_t i : loadOperators) project.operators[i]->EvaluateIfNeeded();
  RunStartupScripts(project);
  // 15. Restarting the player clock is the caller's (the player owns the clock).
  return count;
}

int LoadProject(const std::string& path, KProject& project, std::string* error) {
  project.Clear();
  // 2. The extension test ignores case.
  if (ExtensionOf(path) != ".drux") {
    if (error) *error = "'" + path + "' does not have the extension .drux";
    return 0;
  }
  // 3.
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
  if (!bytes) {
    if (error) *error = "cannot read '" + path + "' (missing, unreadable or empty)";
    return 0;
  }
  // 16. The buffer is freed when `bytes` goes out of scope.
  return LoadProjectFromBytes(*bytes, project, error);
}

}  // namespace drux
