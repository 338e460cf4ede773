// op_harness - runs operators in tests the way the engine runs them, in one of two ways:
// - OpRunner calls one class's routine directly: the class defaults, parameters set by name, the
//   inputs and the output handed over through the execution context as the engine fills it;
// - Graph holds operators as a project holds them (class defaults in the base values, links in
//   order), and the engine evaluates them (Frame).
// Neither registers routines: a test registers the subsystems it runs before it runs them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/texture.h"
#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "engine/operator.h"
#include "engine/output.h"

namespace drux::test {

// [SECTION] One routine, called directly

class OpRunner {
 public:
  explicit OpRunner(std::string_view className) {
    position_ = FindClass(className);
    cls_ = &ClassTable()[static_cast<size_t>(position_)];
    EXPECT_EQ(cls_->name, className);
    slots_ = DefaultSlots(*cls_);
  }

  // Parameters by their names in the class table.
  OpRunner& Int(std::string_view name, int32_t v) { return Raw(name, static_cast<uint32_t>(v)); }
  OpRunner& Float(std::string_view name, float v) { return Raw(name, std::bit_cast<uint32_t>(v)); }
  OpRunner& Color(std::string_view name, uint32_t argb) { return Raw(name, argb); }
  OpRunner& Vector(std::string_view name, float x, float y, float z) {
    const int s = Slot(name);
    slots_[s] = std::bit_cast<uint32_t>(x);
    slots_[s + 1] = std::bit_cast<uint32_t>(y);
    slots_[s + 2] = std::bit_cast<uint32_t>(z);
    return *this;
  }
  // The string parameter's block; a new block each time, as a rewritten parameter would be.
  OpRunner& Text(std::string text) {
    text_ = std::move(text);
    textRevision_ = NextTextRevision();
    return *this;
  }

  // Inputs of each kind in link order, and the operator a routine may look at (null: none). They
  // stay for later runs until replaced.
  std::vector<KOutputObject*> bitmaps, textures, objects, lights, scenes;
  KOperator* op = nullptr;

  // Runs the class's routine, or `part` (a piece of it that reads the context the same way),
  // into `output`, the object of the class's output kind (none for classes that draw where they
  // are called, as the engine gives them none).
  void Execute(KOutputObject* output = nullptr, KExecuteRoutine part = nullptr) {
    KExecContext& ctx = ExecContext();
    ctx.ClearInputsAndOutputs();
    ctx.params = slots_.data();
    ctx.slotCount = cls_->slotCount;
    ctx.text = text_;
    ctx.textRevision = textRevision_;
    ctx.op = op;
    ctx.bitmapInputs = bitmaps;
    ctx.textureInputs = textures;
    ctx.objectInputs = objects;
    ctx.lightInputs = lights;
    ctx.sceneInputs = scenes;
    ctx.inputCount = static_cast<int>(bitmaps.size() + textures.size() + objects.size() +
                                      lights.size() + scenes.size());
    switch (cls_->outputKind) {
      case kOutputBitmap:
        ctx.outputBitmap = output;
        break;
      case kOutputTexture:
        ctx.outputTexture = output;
        break;
      case kOutputObjects:
        ctx.outputObjects = output;
        break;
      case kOutputLight:
        ctx.outputLight = output;
        break;
      case kOutputScene:
        ctx.outputScene = output;
        break;
      default:
        break;
    }
    const KExecuteRoutine routine = part != nullptr ? part : ExecuteRoutine(position_);
    ASSERT_NE(routine, nullptr) << cls_->name << " has no routine: register its subsystem first";
    routine();
    // The inputs and the output are the test's own objects, soon gone: no pointer to them stays.
    ctx.ClearInputsAndOutputs();
  }

  // A bitmap class's routine into `out` (a fresh bitmap unless one is given) on these inputs.
  void RunInto(KBitmap& out, const std::vector<const KBitmap*>& inputs = {}) {
    bitmaps.clear();
    for (const KBitmap* b : inputs) bitmaps.push_back(const_cast<KBitmap*>(b));
    Execute(&out);
  }
  KBitmap Run(const std::vector<const KBitmap*>& inputs = {}) {
    KBitmap out;
    RunInto(out, inputs);
    return out;
  }

 private:
  int Slot(std::string_view name) const {
    for (const KParamDesc& p : cls_->params)
      if (p.name == name) return p.slot;
    ADD_FAILURE() << "no parameter " << name << " in " << cls_->name;
    return 0;
  }
  OpRunner& Raw(std::string_view name, uint32_t v) {
    slots_[Slot(name)] = v;
    return *this;
  }

  int position_ = 0;
  const KOperatorClass* cls_ = nullptr;
  std::array<uint32_t, 64> slots_{};
  std::string text_;
  uint64_t textRevision_ = NextTextRevision();
};

// [SECTION] Operator graphs, evaluated by the engine

struct Graph {
  std::vector<std::unique_ptr<KOperator>> ops;

  KOperator* Add(const char* className) {
    const KOperatorClass& cls = ClassTable()[static_cast<size_t>(FindClass(className))];
    EXPECT_EQ(cls.name, className);
    auto op = std::make_unique<KOperator>(cls);
    const std::array<uint32_t, 64> defaults = DefaultSlots(cls);
    std::memcpy(op->baseValues.get(), defaults.data(), static_cast<size_t>(op->slotCount) * 4);
    ops.push_back(std::move(op));
    return ops.back().get();
  }
  // Unlinked from its inputs first, so that no invalidation walk reaches the freed operator.
  void Remove(KOperator* op) {
    for (KOperator* in : op->inputs) std::erase(in->outputs, op);
    for (auto& o : ops)
      if (o.get() == op) o.reset();
  }
  ~Graph() {
    // Downstream first, so no operator outlives an input it points into.
    while (!ops.empty()) ops.pop_back();
  }
};

// Base values by parameter name; the operator is evaluated again on its next frame.
inline void SetInt(KOperator* op, const char* name, int32_t v) {
  const KParamDesc* p = op->FindParam(name);
  ASSERT_NE(p, nullptr) << name;
  op->SetBaseInt(p->slot, v);
  op->upToDate = false;
}
inline void SetFloat(KOperator* op, const char* name, float v) {
  const KParamDesc* p = op->FindParam(name);
  ASSERT_NE(p, nullptr) << name;
  op->SetBaseFloat(p->slot, v);
  op->upToDate = false;
}
inline void SetColor(KOperator* op, const char* name, uint32_t argb) {
  SetInt(op, name, static_cast<int32_t>(argb));
}
inline void SetVector(KOperator* op, const char* name, float x, float y, float z) {
  const KParamDesc* p = op->FindParam(name);
  ASSERT_NE(p, nullptr) << name;
  op->SetBaseFloat(p->slot, x);
  op->SetBaseFloat(p->slot + 1, y);
  op->SetBaseFloat(p->slot + 2, z);
  op->upToDate = false;
}

// One frame as the player asks for an operator.
inline KOutputObject* Frame(KOperator* op) {
  op->upToDate = false;
  op->EvaluateIfNeeded();
  return op->output.get();
}
inline KTexture* TextureFrame(KOperator* op) {
  return static_cast<KTexture*>(Frame(op));
}

}  // namespace drux::test
