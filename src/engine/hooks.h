// hooks - where the engine calls out to the script host, the message client and the music.
//
// The engine knows nothing of Lua, sockets or audio. The script subsystem installs these at
// start-up; until then each hook does nothing (the state pass only advances the channels), so
// the engine, the loader and the player run and are tested without them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace drux {

class KOperator;

struct KEngineHooks {
  // Runs an operator's own script on its working values at local time t. `scratch` is the
  // script-visible copy of its text parameter, or null when it has none; a text the script
  // writes there is seen by this one execution only.
  std::function<void(KOperator& op, float t, std::string* scratch)> runOperatorScript;

  // Loader start-up steps, in the order the loader calls them.
  std::function<void()> createScriptState;
  std::function<void()> connectMessageServer;
  std::function<void()> initMusic;

  // Runs a chunk of script text for its effect (project scripts, "druxtime=%f", touch chunks).
  std::function<void(std::string_view text)> runChunk;
  // Runs project script `number` (1..3) for its effect; unset: runChunk runs it.
  std::function<void(int number, std::string_view text)> runProjectScript;

  // Frame steps of the player.
  std::function<void()> receivePass;
  // The script-visible state pass; must end by advancing the time channels to `now`.
  // Unset: only AdvanceChannels(now).
  std::function<void(float now)> statePass;

  // Called right before and right after every execute routine, the second with its duration
  // (profiling); unset by default. Execute routines never nest, so a pair brackets one routine.
  std::function<void(const KOperator& op)> executeStarting;
  std::function<void(const KOperator& op, double seconds)> executeObserver;
};

KEngineHooks& EngineHooks();

// Project script `number` (1..3) through runProjectScript, or runChunk when that is unset.
void RunProjectScript(int number, std::string_view text);

// The chunk that publishes the frame's time to the scripts: "druxtime=%f" with `now`.
std::string PlayerTimeChunk(float now);

}  // namespace drux
