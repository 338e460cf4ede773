// work_split - a fixed pool of worker threads that splits one loop into pieces and runs them on
// every core, for operators whose rows, columns or tiles are independent of each other.
//
// The pool is started once, on first use, sized to the hardware threads (DRUX_THREADS or the
// player's --threads overrides the size; 1 runs everything on the calling thread). Only one loop
// runs at a time: the caller takes a share of the pieces itself and returns when all are done, so
// no operator ever runs beside another. A split started from inside a piece runs on the spot.
//
// Pieces are whole ranges of the loop; callers keep every item's arithmetic independent of the
// piece it lands in, which keeps results identical for any thread count.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

namespace drux {

// Threads the next split will use (the caller's included); starts nothing.
int WorkThreadCount();
// Sets the thread count for later splits: 0 or below takes DRUX_THREADS, else the hardware
// threads. Running workers are stopped and the new pool starts on the next split. Not to be
// called while a split runs.
void SetWorkThreadCount(int threads);

namespace detail {
using KPieceFn = void (*)(void* body, int64_t begin, int64_t end);
void RunSplit(int64_t count, int64_t grain, KPieceFn fn, void* body);
}  // namespace detail

// Runs body(begin, end) over pieces that cover [0, count) exactly once; pieces hold at least
// `grain` items (except the last). Returns after the last piece has finished.
template <typename Body>
void SplitWork(int64_t count, int64_t grain, Body&& body) {
  using B = std::remove_reference_t<Body>;
  detail::RunSplit(
      count, grain, [](void* b, int64_t begin, int64_t end) { (*static_cast<B*>(b))(begin, end); },
      const_cast<void*>(static_cast<const void*>(&body)));
}

}  // namespace drux
