// operator - evaluation, caching, invalidation and the save registry.
//
// Sections: [Construction and links] [Evaluation] [Execution] [Invalidation] [Save registry]
#include "engine/operator.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <new>

#include "engine/exec_context.h"
#include "engine/hooks.h"
#include "engine/loading.h"
#include "engine/time_channel.h"

namespace drux {

namespace {
// Up to the first zero byte: blocks may carry bytes past their text.
std::string_view TextOf(std::string_view block) {
  return block.substr(0, std::min(block.find('\0'), block.size()));
}

uint32_t NextEpoch() {
  static uint32_t epoch = 0;
  return ++epoch;
}
}  // namespace

// [SECTION] Construction and links ----------------------------------------------------------

void KSlotBlockDeleter::operator()(uint32_t* p) const {
  if (owned) ::operator delete[](p, std::align_val_t{16});
}

KOperator::~KOperator() {
  if (classType == kClassSave) KSaveRegistry::Remove(this);
}

void KOperator::InitFromClass(const KOperatorClass& cls) {
  class_ = &cls;
  classPosition = cls.position;
  classType = cls.classType;
  outputKind = cls.outputKind;
  outputLifetime = cls.outputLifetime;
  slotCount = cls.slotCount;
  // Rounded up to whole 16-byte groups so vector code may read four slots at a time; the working
  // array starts on the next group after the base one.
  const size_t slots = (static_cast<size_t>(std::max(slotCount, 1)) + 3) & ~size_t{3};
  workingValues.reset();
  const bool owned = slots > kSlotRoom;
  uint32_t* block = owned ? static_cast<uint32_t*>(::operator new[](2 * slots * sizeof(uint32_t),
                                                                    std::align_val_t{16}))
                          : slotRoom_;
  baseValues = std::unique_ptr<uint32_t[], KSlotBlockDeleter>(block, KSlotBlockDeleter{owned});
  workingValues.reset(baseValues.get() + slots);
  std::memset(baseValues.get(), 0, 2 * slots * sizeof(uint32_t));
  params = cls.params;
  tracks.clear();
  trackParam_.clear();
}

float KOperator::BaseFloat(int slot) const {
  return std::bit_cast<float>(baseValues[slot]);
}
void KOperator::SetBaseFloat(int slot, float v) {
  baseValues[slot] = std::bit_cast<uint32_t>(v);
}

const KParamDesc* KOperator::FindParam(std::string_view paramName) const {
  for (const KParamDesc& p : params) {
    if (p.name == paramName) return &p;
  }
  return nullptr;
}

void KOperator::AddTrack(size_t index, int8_t kind, std::span<const KKey> keys) {
  if (index >= params.size()) return;
  const auto at = std::lower_bound(trackParam_.begin(), trackParam_.end(), index);
  auto it = tracks.begin() + (at - trackParam_.begin());
  if (at == trackParam_.end() || *at != index) {
    // The copy carries type and slot for the interpolation; the name stays with the class.
    KParamDesc t;
    t.type = params[index].type;
    t.slot = params[index].slot;
    trackParam_.insert(at, index);
    it = tracks.insert(it, std::move(t));
  }
  it->trackKind = kind;
  it->keys.insert(it->keys.end(), keys.begin(), keys.end());
}

const KParamDesc* KOperator::TrackOf(size_t index) const {
  const auto at = std::lower_bound(trackParam_.begin(), trackParam_.end(), index);
  if (at == trackParam_.end() || *at != index) return nullptr;
  return &tracks[static_cast<size_t>(at - trackParam_.begin())];
}

bool KOperator::HasStringParam() const {
  return params.size() > kStringParam && params[kStringParam].type == kParamString;
}

std::string KOperator::DiagnosticName() const {
  std::string text = !name.empty() ? name : class_ ? class_->name : "?";
  if (projectIndex >= 0) text += " #" + std::to_string(projectIndex);
  return text;
}

void KOperator::Link(KOperator* input) {
  inputs.push_back(input);
  input->outputs.push_back(this);
  UpdateUpstreamAnimated();
}

bool KOperator::RecomputeUpstreamAnimated() {
  bool m = false;
  for (const KOperator* in : inputs) m = m || in->animated || in->upstreamAnimated;
  if (m == upstreamAnimated) return false;
  upstreamAnimated = m;
  return true;
}

void KOperator::UpdateUpstreamAnimated() {
  if (!RecomputeUpstreamAnimated()) return;
  // A change goes on to the outputs depth first, in output order, as a recursion would take it,
  // but on a stack of its own: a chain of operators as long as a file can hold would overflow
  // the thread's stack.
  struct Visit {
    KOperator* op;
    size_t next;
  };
  std::vector<Visit> stack{{this, 0}};
  while (!stack.empty()) {
    Visit& top = stack.back();
    if (top.next == top.op->outputs.size()) {
      stack.pop_back();
      continue;
    }
    KOperator* out = top.op->outputs[top.next++];
    if (out->RecomputeUpstreamAnimated()) stack.push_back({out, 0});
  }
}

void KOperator::UpdateOwnAnimated() {
  bool a = scriptEnabled;
  for (const KParamDesc& p : tracks) a = a || p.trackKind > 0;
  animated = a;
}

void KOperator::UpdateAnimated() {
  const bool was = animated;
  UpdateOwnAnimated();
  if (animated == was) return;
  for (KOperator* out : outputs) out->UpdateUpstreamAnimated();
}

// [SECTION] Evaluation -----------------------------------------------------------------------

void KOperator::EvaluateIfNeeded() {
  // An operator already on the evaluation path is part of a cycle: leave it as it is.
  if (evaluating_) return;
  if (!scriptEnabled && !animated && !upstreamAnimated && upToDate) return;
  std::memcpy(workingValues.get(), baseValues.get(), static_cast<size_t>(slotCount) * 4);
  upToDate = false;
  Evaluate();
  // Values written by animation or the script persist into the next frame.
  std::memcpy(baseValues.get(), workingValues.get(), static_cast<size_t>(slotCount) * 4);
}

void KOperator::Evaluate() {
  if (evaluating_) return;
  evaluating_ = true;

  const float t = ChannelTime(timeChannel);
  const float fps = ChannelFps(timeChannel);
  for (const KParamDesc& p : tracks) {
    if (p.trackKind > 0 && !p.keys.empty()) InterpolateTrack(p, t, fps, workingValues.get());
  }

  // The script sees (and may rewrite) a copy of the text; the rewrite lasts one execution. Only
  // a text-kind block is ever copied: file blocks (images, video, meshes) can be large.
  const bool scriptText = HasStringParam() && params[kStringParam].max == kStringText &&
                          scriptEnabled && EngineHooks().runOperatorScript;
  if (scriptText) workingString = baseString_;
  textRewritten_ = scriptText;
  if (scriptEnabled && EngineHooks().runOperatorScript) {
    EngineHooks().runOperatorScript(*this, t, scriptText ? &workingString : nullptr);
  }

  if (classType == kClassSave) KSaveRegistry::Register(TextOf(baseString_), this);
  const std::string& text = textRewritten_ ? workingString : baseString_;
  if (classType == kClassLoad && !text.empty()) saveSource = KSaveRegistry::Find(TextOf(text));

  if (!inputs.empty()) {
    inputsChanged = false;
    if (classType == kClassSelect) {
      const int n = static_cast<int>(inputs.size());
      int32_t i = static_cast<int32_t>(workingValues[kSelectSlot]);
      if (i < 0) i = 0;
      if (i >= n) i = n - 1;
      workingValues[kSelectSlot] = static_cast<uint32_t>(i);
      KOperator* in = inputs[static_cast<size_t>(i)];
      in->EvaluateIfNeeded();
      if (in->changeCount != in->lastSeenChange) {
        in->lastSeenChange = in->changeCount;
        inputsChanged = true;
      }
    } else {
      GatherInputs();
    }
  }

  Execute();

  if (textRewritten_) workingString = baseString_;
  textRewritten_ = false;
  if (outputKind != kOutputRender) {
    upToDate = true;
    changeCount = (changeCount + 1) % kChangeCountModulus;
  }
  evaluating_ = false;
  InvalidateDependents();
}

void KOperator::GatherInputs() {
  execInputs.clear();
  for (KOperator* in : inputs) {
    if (in->classType != kClassLoad) {
      execInputs.push_back(in);
      continue;
    }
    // A load operator stands for the inputs of the save operator of the same name.
    if (!in->evaluating_) {
      in->upToDate = false;
      std::memcpy(in->workingValues.get(), in->baseValues.get(),
                  static_cast<size_t>(in->slotCount) * 4);
      in->Evaluate();
    }
    if (in->saveSource) {
      for (KOperator* s : in->saveSource->inputs) execInputs.push_back(s);
    }
  }
  for (KOperator* in : execInputs) {
    in->EvaluateIfNeeded();
    if (in->changeCount != in->lastSeenChange) {
      in->lastSeenChange = in->changeCount;
      inputsChanged = true;
    }
  }
}

// [SECTION] Execution ------------------------------------------------------------------------

void KOperator::Execute() {
  KLoadingState& loading = LoadingState();
  if (loading.inProgress) {
    ++loading.loadedElementCount;
    if (loading.tick) loading.tick();
  }

  KExecContext& ctx = ExecContext();
  ctx.params = workingValues.get();
  ctx.slotCount = slotCount;
  // A rewritten text may differ from the block at every execution: it gets a number of its own.
  ctx.text = textRewritten_ ? workingString : baseString_;
  if (!textRewritten_ && baseRevision_ == 0) baseRevision_ = NextTextRevision();
  ctx.textRevision = textRewritten_ ? NextTextRevision() : baseRevision_;
  ctx.op = this;
  ctx.ClearInputsAndOutputs();
  KOutputFactory* factory = OutputFactory(outputKind);
  const bool renewable = outputKind == kOutputBitmap || outputKind == kOutputTexture ||
                         outputKind == kOutputLight || outputKind == kOutputScene;
  const bool renews = renewable && output && factory && outputLifetime != kLifetimeKeep;
  for (const KOperator* in : execInputs) {
    // An input that never produced an object (cut cycle, kind without a factory) is skipped, and
    // so is a link to itself whose output is replaced below: the routine would read freed memory.
    KOutputObject* o = in->output.get();
    if (!o || (in == this && renews)) continue;
    switch (in->outputKind) {
      case kOutputBitmap:
        ctx.bitmapInputs.push_back(o);
        break;
      case kOutputTexture:
        ctx.textureInputs.push_back(o);
        break;
      case kOutputObjects:
        ctx.objectInputs.push_back(o);
        break;
      case kOutputLight:
        ctx.lightInputs.push_back(o);
        break;
      case kOutputScene:
        ctx.sceneInputs.push_back(o);
        break;
      default:
        break;
    }
  }
  ctx.inputCount = static_cast<int>(execInputs.size());

  switch (outputKind) {
    case kOutputBitmap:
    case kOutputTexture:
    case kOutputLight:
    case kOutputScene: {
      if (!(outputLifetime == kLifetimeKeep && output) && factory) {
        output = output ? factory->Renew(std::move(output)) : factory->Create();
      }
      KOutputObject* o = output.get();
      if (outputKind == kOutputBitmap) ctx.outputBitmap = o;
      if (outputKind == kOutputTexture) ctx.outputTexture = o;
      if (outputKind == kOutputLight) ctx.outputLight = o;
      if (outputKind == kOutputScene) ctx.outputScene = o;
      break;
    }
    case kOutputObjects:
      // Object operators keep their list whatever the class says: objects refresh by copy.
      if (!output && factory) output = factory->Create();
      ctx.outputObjects = output.get();
      if (output) ObjectListFactory()->MarkInputs(*output, inputsChanged);
      break;
    default:
      break;
  }

  if (ctx.bitmapInputs.size() >= 2 && BitmapFactory()) {
    KBitmapFactory* bf = BitmapFactory();
    int64_t side = bf->Side(*ctx.bitmapInputs[0]);
    for (const KOutputObject* b : ctx.bitmapInputs) side = std::max(side, bf->Side(*b));
    for (KOutputObject* b : ctx.bitmapInputs) {
      if (bf->Side(*b) != side) bf->Resize(*b, side);
    }
  }

  KExecuteRoutine routine = ExecuteRoutine(classPosition);
  const auto& observer = EngineHooks().executeObserver;
  if (!observer) {
    if (routine) routine();
    return;
  }
  if (EngineHooks().executeStarting) EngineHooks().executeStarting(*this);
  const auto start = std::chrono::steady_clock::now();
  if (routine) routine();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  observer(*this, took.count());
}

// [SECTION] Invalidation ---------------------------------------------------------------------

// Visits each dependent once per walk: the same set of cleared marks as a walk along every
// path, without its exponential cost on stacked diamonds.
//
// The walk does not descend below an operator that is itself being evaluated further up the
// stack: that operator is already marked stale and will run its own walk when its execution
// ends, before anything below it can be asked again (in a graph without cycles nothing that
// runs in between can reach its dependents). This keeps an animated chain linear per frame
// instead of quadratic, with the same marks at every point where they are read.
void KOperator::InvalidateDependents() {
  if (outputs.empty()) return;
  const uint32_t epoch = NextEpoch();
  // Reused between walks: an animated chain walks once per operator per frame.
  static std::vector<KOperator*> stack;
  stack.clear();
  stack.insert(stack.end(), outputs.begin(), outputs.end());
  while (!stack.empty()) {
    KOperator* o = stack.back();
    stack.pop_back();
    if (o->invalidateEpoch_ == epoch) continue;
    o->invalidateEpoch_ = epoch;
    o->upToDate = false;
    if (o->evaluating_) continue;
    for (KOperator* next : o->outputs) {
      if (next->invalidateEpoch_ != epoch) stack.push_back(next);
    }
  }
}

// [SECTION] Save registry --------------------------------------------------------------------

namespace {
struct SaveEntry {
  std::string name;
  KOperator* op;
};
std::vector<SaveEntry>& Entries() {
  static std::vector<SaveEntry> entries;
  return entries;
}
constexpr size_t kSaveNameLimit = 31;
}  // namespace

void KSaveRegistry::Register(std::string_view name, KOperator* op) {
  name = TextOf(name);
  // A name that would not fit the 32-byte field with its zero is refused.
  if (name.size() > kSaveNameLimit) return;
  for (SaveEntry& e : Entries()) {
    if (e.op == op) {
      e.name = name;
      return;
    }
  }
  Entries().push_back({std::string(name), op});
}

KOperator* KSaveRegistry::Find(std::string_view name) {
  name = TextOf(name);
  if (name.size() > kSaveNameLimit) return nullptr;
  for (const SaveEntry& e : Entries()) {
    if (e.name == name) return e.op;
  }
  return nullptr;
}

void KSaveRegistry::Remove(KOperator* op) {
  auto& v = Entries();
  v.erase(std::remove_if(v.begin(), v.end(), [op](const SaveEntry& e) { return e.op == op; }),
          v.end());
}

void KSaveRegistry::Clear() {
  Entries().clear();
}

}  // namespace drux
