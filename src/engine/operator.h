// operator - KOperator: one node of the graph, its pull evaluation, caching and invalidation.
//
// EvaluateIfNeeded brings an operator up to date by first bringing its inputs up to date, then
// applying keyframes and its script to a working copy of its parameters, filling KExecContext
// and calling its class's routine. Guards keep a file or script from hanging it: a cycle
// through links or save/load names ends at an "evaluating" mark, and invalidation visits each
// operator once per walk (an epoch stamp) instead of once per path.
//
// An operator reads its parameter descriptors from its class (the class table outlives every
// operator); only the parameters that carry a track get a descriptor of their own, holding the
// track kind and keys. Building a large graph therefore copies no names, and both slot arrays
// share one allocation.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "engine/output.h"
#include "foundation/aligned_alloc.h"

namespace drux {

inline constexpr uint32_t kChangeCountModulus = 0x0FFFFFFF;
inline constexpr size_t kScriptTextLimit = 16379;  // bytes a script may write into the scratch

// Frees a KOperator's slot block unless the block is the operator's own room.
struct KSlotBlockDeleter {
  bool owned = true;
  void operator()(uint32_t* p) const;
};

class KOperator {
 public:
  KOperator() = default;
  explicit KOperator(const KOperatorClass& cls) { InitFromClass(cls); }
  ~KOperator();
  KOperator(const KOperator&) = delete;
  KOperator& operator=(const KOperator&) = delete;

  void InitFromClass(const KOperatorClass& cls);
  void Link(KOperator* input);
  void UpdateUpstreamAnimated();
  void UpdateAnimated();
  // UpdateAnimated's own mark (script or tracks) without passing a change on to the outputs.
  void UpdateOwnAnimated();
  // UpdateUpstreamAnimated's mark of this operator alone; whether it changed.
  bool RecomputeUpstreamAnimated();

  void EvaluateIfNeeded();
  void Evaluate();
  void GatherInputs();
  void Execute();
  void InvalidateDependents();

  // Typed access to base values, for loaders, scripts and tests.
  int32_t BaseInt(int slot) const { return static_cast<int32_t>(baseValues[slot]); }
  float BaseFloat(int slot) const;
  void SetBaseInt(int slot, int32_t v) { baseValues[slot] = static_cast<uint32_t>(v); }
  void SetBaseFloat(int slot, float v);
  // The class's descriptor of the parameter called `name`, or null.
  const KParamDesc* FindParam(std::string_view name) const;
  // Gives parameter `index` a track (kind and keys appended in order); an index past the
  // class's parameters is ignored. A second call for the same parameter replaces the kind and
  // appends the keys.
  void AddTrack(size_t index, int8_t kind, std::span<const KKey> keys);
  // The track of parameter `index` (a descriptor with trackKind and keys), or null when it has
  // none.
  const KParamDesc* TrackOf(size_t index) const;
  KOperatorClass const* Class() const { return class_; }
  bool HasStringParam() const;
  // How diagnostics name it: its label, else its class name, then " #i" for its position in
  // its project ("Box #1").
  std::string DiagnosticName() const;

  // --- state (named as the engine documents them) ---
  bool upToDate = false;
  bool inputsChanged = false;
  bool animated = false;
  bool upstreamAnimated = false;
  int32_t classType = kClassNormal;
  KOperator* saveSource = nullptr;
  uint32_t changeCount = 0;
  uint32_t lastSeenChange = 0xFFFFFFFFu;

  std::vector<KOperator*> inputs;
  std::vector<KOperator*> outputs;
  std::vector<KOperator*> execInputs;

  // One 16-byte aligned block: the base values, then the working values. baseValues owns it,
  // unless the slots fit the operator's own room (most classes have at most eight slots).
  struct KSlotBlockView {
    void operator()(uint32_t*) const {}
  };
  std::unique_ptr<uint32_t[], KSlotBlockDeleter> baseValues;
  std::unique_ptr<uint32_t[], KSlotBlockView> workingValues;
  int slotCount = 0;
  // The string parameter's block lives beside the slots, never in one (slot 1 stays 0).
  const std::string& BaseString() const { return baseString_; }
  void SetBaseString(std::string text) {
    baseString_ = std::move(text);
    baseRevision_ = 0;  // the next execution names the new block
  }
  // The copy a script with access to the text rewrites; it holds the base text again after the
  // execution (the rewrite lasts one execution). Operators without such a script never copy
  // their block: their executions read the base text itself.
  std::string workingString;

  int32_t timeChannel = 0;
  std::span<const KParamDesc> params;  // the class's descriptors
  std::vector<KParamDesc> tracks;      // parameters with a track, in parameter order
  std::unique_ptr<KOutputObject> output;
  int32_t outputKind = 0;
  int32_t outputLifetime = kLifetimeReplace;
  bool scriptEnabled = false;
  std::string script;
  std::string name;           // the record's label, for tools and diagnostics
  int32_t projectIndex = -1;  // position in its project's file order; -1 outside a project
  int classPosition = 0;

 private:
  const KOperatorClass* class_ = nullptr;
  std::string baseString_;
  // The block's text revision, drawn when an execution first reads the block (0: not yet):
  // building a graph of 10,000 operators then draws none, and a block set twice before it is
  // read is named once.
  uint64_t baseRevision_ = 0;
  bool textRewritten_ = false;      // this execution reads workingString
  bool evaluating_ = false;         // cycle guard
  uint32_t invalidateEpoch_ = 0;    // last invalidation walk that visited this operator
  uint32_t upstreamEpoch_ = 0;      // last upstream-mark walk that visited this operator
  std::vector<size_t> trackParam_;  // the parameter index of each entry of `tracks`
  // The slot block of a class with few slots: no allocation of its own per operator.
  static constexpr size_t kSlotRoom = 8;
  alignas(16) uint32_t slotRoom_[2 * kSlotRoom];
};

// The save registry: named connectors between save and load operators.
namespace KSaveRegistry {
void Register(std::string_view name, KOperator* op);  // names of 32 bytes or more are refused
KOperator* Find(std::string_view name);
void Remove(KOperator* op);
void Clear();
}  // namespace KSaveRegistry

}  // namespace drux
