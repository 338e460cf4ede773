// exec_util - what every bitmap execute routine reads from KExecContext, in one place.
//
// Parameters arrive unclamped (keys and scripts write any value), so each routine passes sizes,
// counts and loop lengths through ParamInRange before using them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "bitmap/bitmap.h"
#include "engine/exec_context.h"
#include "foundation/work_split.h"

namespace drux {

inline KBitmap* OutputBitmap() {
  return static_cast<KBitmap*>(ExecContext().outputBitmap);
}

inline int BitmapInputCount() {
  return static_cast<int>(ExecContext().bitmapInputs.size());
}

// The n-th bitmap input, or null when there is none or it holds no pixels.
inline const KBitmap* InputBitmap(int n) {
  const auto& in = ExecContext().bitmapInputs;
  if (n < 0 || n >= static_cast<int>(in.size()) || in[static_cast<size_t>(n)] == nullptr)
    return nullptr;
  const auto* b = static_cast<const KBitmap*>(in[static_cast<size_t>(n)]);
  return b->empty() ? nullptr : b;
}

inline int32_t ParamInRange(int slot, int32_t lo, int32_t hi) {
  return std::clamp(ExecContext().Int(slot), lo, hi);
}

// The output of a generator: side from the Size parameter in ``sizeSlot`, allocated. Null when
// there is no output object or no block could be had.
inline KBitmap* AllocateGeneratorOutput(int sizeSlot) {
  KBitmap* out = OutputBitmap();
  if (out == nullptr) return nullptr;
  if (!out->allocate(SideFromSize(ExecContext().Int(sizeSlot))) || out->empty()) return nullptr;
  return out;
}

// The output of a filter, allocated at the side of its first input; null when the filter has no
// input (the output then stays empty) or nothing could be allocated.
inline KBitmap* AllocateFilterOutput() {
  KBitmap* out = OutputBitmap();
  const KBitmap* in = InputBitmap(0);
  if (out == nullptr || in == nullptr) return nullptr;
  if (!out->allocate(in->side) || out->empty()) return nullptr;
  return out;
}

// Runs fn(begin, end) over row ranges of a side x side bitmap on the work pool. Pieces hold at
// least ~16K pixels, below which handing them out costs more than the rows do.
template <typename Fn>
void SplitRows(int64_t side, Fn&& fn) {
  SplitWork(side, std::max<int64_t>(1, 16384 / std::max<int64_t>(side, 1)), fn);
}

}  // namespace drux
