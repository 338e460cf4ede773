// script_bench - cost of the operator script protocol (chunks A and B around a script) for a
// class with 10 parameters, and of one state pass over empty time tables.
#include <benchmark/benchmark.h>

#include <bit>

#include "engine/class_table.h"
#include "engine/operator.h"
#include "script/operator_script.h"
#include "script/script_host.h"
#include "script/state_pass.h"

namespace drux {
namespace {

// Builds the probe class once, on first call, and returns the same static instance afterwards, so
// every benchmark run shares one class layout.
const KOperatorClass& TenParameterClass() {
  static const KOperatorClass cls = [] {
    KOperatorClass c;
    c.position = 251;
    c.name = "BenchProbe";
    c.outputKind = kOutputRender;
    const int8_t types[10] = {kParamColor, kParamInt,   kParamFloat, kParamVector, kParamInt,
                              kParamFloat, kParamColor, kParamInt,   kParamFloat,  kParamVector};
    // Each parameter's slot is the running total of the SlotCount of the parameters before it, so
    // parameters that take several slots push later ones further along; the final total becomes
    // slotCount.
    int slot = 0;
    for (int i = 0; i < 10; ++i) {
      KParamDesc p;
      p.type = types[i];
      p.slot = static_cast<int8_t>(slot);
      p.name = "Param" + std::to_string(i);
      slot += p.SlotCount();
      c.params.push_back(p);
    }
    c.slotCount = slot;
    return c;
  }();
  return cls;
}

void BM_OperatorScriptTenParameters(benchmark::State& state) {
  CreateScriptState();
  KOperator op(TenParameterClass());
  // Stores the bit patterns of the floats 0.5, 1.5, 2.5 and so on, one per slot, so each slot
  // starts with a distinct value.
  for (int i = 0; i < op.slotCount; ++i) op.workingValues[i] = std::bit_cast<uint32_t>(0.5f + i);
  op.script = "Param1 = Param1 + 1";
  for (auto _ : state) {
    RunOperatorScript(op, 1.25f, nullptr);
    benchmark::DoNotOptimize(op.workingValues[1]);
  }
  state.SetLabel("one evaluation's A/B protocol, microseconds per iteration");
  CloseScriptState();
}
BENCHMARK(BM_OperatorScriptTenParameters)->Unit(benchmark::kMicrosecond);

void BM_StatePassEmptyTables(benchmark::State& state) {
  CreateScriptState();
  // Sets up the time tables and the flag reset as empty, so each pass finds nothing to process.
  RunChunk(
      "g_time_current, g_time_target, g_time_speed = {}, {}, {}\n"
      "g_time_update_current, g_time_update_target, g_time_update_speed = {}, {}, {}\n"
      "function ResetTimeUpadtedFlags() end\n");
  float now = 0;
  // Advances the time by 0.016 each frame.
  for (auto _ : state) SyncScriptState(now += 0.016f);
  state.SetLabel("per frame, no server connected");
  CloseScriptState();
}
BENCHMARK(BM_StatePassEmptyTables)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace drux
