// engine_bench - cost of evaluation per frame: cached graphs, animated chains, invalidation.
//
// Routines are unbound and no output factories are installed, so the figures are the engine's
// own bookkeeping: marks, copies of parameter blocks, input gathering and invalidation walks.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/class_table.h"
#include "engine/operator.h"
#include "engine/time_channel.h"

namespace drux {
namespace {

struct Graph {
  std::vector<std::unique_ptr<KOperator>> ops;
  KOperator* Add(const char* cls) {
    ops.push_back(std::make_unique<KOperator>(ClassTable()[FindClass(cls)]));
    return ops.back().get();
  }
  void Finish() {
    for (auto& op : ops) op->UpdateAnimated();
  }
};

void Frame(KOperator* main) {
  main->upToDate = false;
  main->EvaluateIfNeeded();
}

// A binary tree of n static operators under a main operator: after the first frame only the
// main operator runs, so the per-frame cost must not grow with n.
void BM_CachedGraphFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Graph g;
  std::vector<KOperator*> level;
  for (int i = 0; i < n / 2; ++i) level.push_back(g.Add("Fill"));
  while (level.size() > 2) {
    std::vector<KOperator*> next;
    for (size_t i = 0; i + 1 < level.size(); i += 2) {
      KOperator* m = g.Add("Mixer");
      m->Link(level[i]);
      m->Link(level[i + 1]);
      next.push_back(m);
    }
    if (level.size() % 2) next.push_back(level.back());
    level.swap(next);
  }
  KOperator* main = g.Add("Mixer");
  for (KOperator* l : level) main->Link(l);
  g.Finish();
  Frame(main);
  for (auto _ : state) Frame(main);
  state.counters["operators"] = static_cast<double>(g.ops.size());
}
BENCHMARK(BM_CachedGraphFrame)->Arg(1000)->Arg(10000);

// A chain whose source has a keyframe track: every operator runs every frame.
void BM_AnimatedChainFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ResetTimeChannels();
  Graph g;
  KOperator* prev = g.Add("Fill");
  const KKey ramp[] = {{0, {1}}, {30, {5}}};
  prev->AddTrack(0, kTrackInt, ramp);
  for (int i = 1; i < n; ++i) {
    KOperator* b = g.Add("Blur");
    b->Link(prev);
    prev = b;
  }
  g.Finish();
  for (auto _ : state) Frame(prev);
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_operator"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimatedChainFrame)->Arg(1000);

// Stacked diamonds: a walk along every path would double per diamond; ours stays linear.
void BM_InvalidateDiamonds(benchmark::State& state) {
  const int diamonds = static_cast<int>(state.range(0));
  Graph g;
  KOperator* top = g.Add("Fill");
  KOperator* prev = top;
  for (int i = 0; i < diamonds; ++i) {
    KOperator* l = g.Add("Blur");
    KOperator* r = g.Add("Blur");
    KOperator* join = g.Add("Mixer");
    l->Link(prev);
    r->Link(prev);
    join->Link(l);
    join->Link(r);
    prev = join;
  }
  for (auto _ : state) top->InvalidateDependents();
  state.counters["operators"] = static_cast<double>(g.ops.size());
}
BENCHMARK(BM_InvalidateDiamonds)->Arg(10)->Arg(20)->Arg(30);

}  // namespace
}  // namespace drux
