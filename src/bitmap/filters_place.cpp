// filters_place - Resize/Place: its first input placed in a new bitmap of a size of its own.
#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "engine/param_slots.h"

namespace drux {

// [SECTION] Resize/Place
//
// The first input drawn into (PosX, PosY, SizeX, SizeY) of a new bitmap of side Size, nearest or
// bilinear; everything else is 0. A rectangle that starts left of or above the bitmap is not cut
// on that side (see KBitmap::place).

void ExecResizePlace() {
  namespace P = params::ResizePlace;
  KExecContext& ctx = ExecContext();
  const KBitmap* in = InputBitmap(0);
  KBitmap* out = OutputBitmap();
  if (in == nullptr || out == nullptr) return;
  if (!out->allocate(SideFromSize(ctx.Int(P::kSize))) || out->empty()) return;
  const float scale = resolutionScale(out->side);
  auto scaled = [&](int slot) { return ScaledPosition(static_cast<float>(ctx.Int(slot)), scale); };
  out->place(in->pixels, in->side, scaled(P::kPosX), scaled(P::kPosY), scaled(P::kSizeX),
             scaled(P::kSizeY), ctx.Int(P::kFiltering) != 0);
}

}  // namespace drux
