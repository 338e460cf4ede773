// exec_context - KExecContext, the one record through which every execute routine works.
//
// Execute routines take no arguments: the engine fills the context right before the call with
// the working parameter values, the inputs grouped by output kind and the operator's own output
// object. Only the output of the operator's own kind is set during a call: the others are null,
// whatever operator ran before.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/output.h"
#include "foundation/math.h"

namespace drux {

class KOperator;

struct KExecContext {
  uint32_t* params = nullptr;  // the working values, slotCount slots
  int slotCount = 0;
  std::string_view text;  // the string parameter's block (slot 1); empty when there is none
  // Names the bytes of `text`: it changes whenever they may have changed and is never given to
  // two different blocks in one process, so a routine may keep what it made from a block (a
  // decoder, a parsed file) while the number stays. 0: not known; compare the bytes.
  uint64_t textRevision = 0;
  KOperator* op = nullptr;

  int inputCount = 0;  // execInputs of every kind
  std::vector<KOutputObject*> bitmapInputs;
  std::vector<KOutputObject*> textureInputs;
  std::vector<KOutputObject*> objectInputs;
  std::vector<KOutputObject*> lightInputs;
  std::vector<KOutputObject*> sceneInputs;

  KOutputObject* outputBitmap = nullptr;
  KOutputObject* outputTexture = nullptr;
  KOutputObject* outputObjects = nullptr;
  KOutputObject* outputLight = nullptr;
  KOutputObject* outputScene = nullptr;

  // Empties every input list (keeping its storage) and nulls every output: what the last
  // execution left here is gone before the next one is filled in.
  void ClearInputsAndOutputs() {
    inputCount = 0;
    for (auto* list : {&bitmapInputs, &textureInputs, &objectInputs, &lightInputs, &sceneInputs})
      list->clear();
    outputBitmap = outputTexture = outputObjects = outputLight = outputScene = nullptr;
  }

  // Slot readers; a slot outside the operator's slots reads 0.
  uint32_t Raw(int slot) const { return (slot >= 0 && slot < slotCount) ? params[slot] : 0u; }
  int32_t Int(int slot) const { return static_cast<int32_t>(Raw(slot)); }
  float Float(int slot) const { return std::bit_cast<float>(Raw(slot)); }
  uint32_t Color(int slot) const { return Raw(slot); }
  KVector3 Vector(int slot) const { return {Float(slot), Float(slot + 1), Float(slot + 2)}; }
  void SetRaw(int slot, uint32_t v) {
    if (slot >= 0 && slot < slotCount) params[slot] = v;
  }
  void SetInt(int slot, int32_t v) { SetRaw(slot, static_cast<uint32_t>(v)); }
  void SetFloat(int slot, float v) { SetRaw(slot, std::bit_cast<uint32_t>(v)); }
  // The string parameter's text: the bytes of its block (length n, then n bytes).
  std::string_view String() const { return text; }
  // For diagnostics: the executing operator's KOperator::DiagnosticName ("?" outside a call).
  std::string OperatorName() const;
};

KExecContext& ExecContext();
// A text revision never handed out before (never 0).
uint64_t NextTextRevision();

}  // namespace drux
