// install - connects the script subsystem to the engine's hooks.
#pragma once

namespace drux {

// Fills EngineHooks(): operator scripts, script-state creation, the message-server connect,
// the audio output, chunk running, the receive pass and the state pass (which ends with
// AdvanceChannels); installs the music step that the state pass runs.
void InstallScriptHooks();

}  // namespace drux
