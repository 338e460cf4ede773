// state_pass - SyncScriptState, the per-frame pass over the script-visible state.
//
// After script 1: apply the g_time_* requests to time channels 1..1024, call the scripts'
// ResetTimeUpadtedFlags(), send the message-server requests, flush g_log, run the music step,
// then advance the channels to the player time. Channel j of the script tables is time
// channel j; channel 0 cannot be reached from scripts.
#pragma once

#include <functional>

namespace drux {

inline constexpr int kScriptChannelCount = 1024;
inline constexpr size_t kScriptLogLimit = 4095;  // g_log text beyond this is cut

// The time-channel operations the pass performs. Defaults to the engine's channel table;
// tests substitute recorders.
struct KChannelOps {
  void (*setCurrent)(int channel, float value, float now);
  void (*setTarget)(int channel, float value);
  void (*setSpeed)(int channel, float value);
  void (*advance)(float now);
};
KChannelOps& ChannelOps();  // the engine's functions until replaced
void ResetChannelOps();

// The music step (four tracks' commands and status); does nothing until music installs one.
void SetMusicStep(std::function<void()> step);

// The whole pass, ending with the channels advanced to `now`.
void SyncScriptState(float now);

}  // namespace drux
