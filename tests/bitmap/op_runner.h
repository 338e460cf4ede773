// op_runner - runs one bitmap operator's execute routine on chosen parameters, as the engine
// would: class defaults from the class table, parameters set by name, inputs in order.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/bitmap.h"
#include "bitmap/register.h"
#include "engine/class_table.h"
#include "engine/exec_context.h"

namespace drux::test {

class OpRunner {
 public:
  explicit OpRunner(std::string_view className) {
    RegisterBitmapOperators();
    position_ = FindClass(className);
    cls_ = &ClassTable()[static_cast<size_t>(position_)];
    EXPECT_EQ(cls_->name, className);
    slots_ = DefaultSlots(*cls_);
  }

  OpRunner& Int(std::string_view name, int32_t v) { return Raw(name, static_cast<uint32_t>(v)); }
  OpRunner& Float(std::string_view name, float v) { return Raw(name, std::bit_cast<uint32_t>(v)); }
  OpRunner& Color(std::string_view name, uint32_t argb) { return Raw(name, argb); }
  OpRunner& Vector(std::string_view name, float x, float y, float z) {
    int s = Slot(name);
    slots_[s] = std::bit_cast<uint32_t>(x);
    slots_[s + 1] = std::bit_cast<uint32_t>(y);
    slots_[s + 2] = std::bit_cast<uint32_t>(z);
    return *this;
  }
  OpRunner& Text(std::string text) {
    text_ = std::move(text);
    return *this;
  }

  // Runs the routine into `out` (a fresh bitmap unless one is given) with these inputs.
  void RunInto(KBitmap& out, std::vector<const KBitmap*> inputs = {}) {
    KExecContext& ctx = ExecContext();
    ctx.params = slots_.data();
    ctx.slotCount = cls_->slotCount;
    ctx.text = text_;
    ctx.bitmapInputs.clear();
    for (const KBitmap* b : inputs) ctx.bitmapInputs.push_back(const_cast<KBitmap*>(b));
    ctx.objectInputs.clear();
    ctx.inputCount = static_cast<int>(inputs.size());
    ctx.outputBitmap = &out;
    KExecuteRoutine routine = ExecuteRoutine(position_);
    ASSERT_NE(routine, nullptr) << cls_->name;
    routine();
  }
  KBitmap Run(std::vector<const KBitmap*> inputs = {}) {
    KBitmap out;
    RunInto(out, std::move(inputs));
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
};

// A side x side test image: channel values n / 15 from small integer patterns (the same image
// the known-answer script builds).
inline KBitmap PatternImage(int64_t side) {
  KBitmap b;
  b.allocate(side);
  for (int64_t y = 0; y < side; ++y)
    for (int64_t x = 0; x < side; ++x) {
      float* p = b.pixels + (y * side + x) * 4;
      const int64_t n[4] = {(x * 7 + y * 3) % 16, (x * 5 + y * 11) % 16, (x + y * y) % 16,
                            (x * y) % 16};
      for (int c = 0; c < 4; ++c) p[c] = static_cast<float>(n[c]) / 15.0f;
    }
  return b;
}

inline bool AllFinite(const KBitmap& b) {
  for (int64_t i = 0; i < b.floatCount; ++i)
    if (!(b.pixels[i] == b.pixels[i]) || b.pixels[i] - b.pixels[i] != 0.0f) return false;
  return true;
}

inline bool SameBytes(const KBitmap& a, const KBitmap& b) {
  return a.side == b.side &&
         (a.side == 0 ||
          std::memcmp(a.pixels, b.pixels, static_cast<size_t>(a.floatCount) * 4) == 0);
}

}  // namespace drux::test
