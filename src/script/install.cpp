// install - the script subsystem's entries in EngineHooks() (see install.h).
#include "script/install.h"

#include "engine/hooks.h"
#include "script/message_client.h"
#include "script/music.h"
#include "script/operator_script.h"
#include "script/sandbox.h"
#include "script/script_host.h"
#include "script/state_pass.h"

namespace drux {

void InstallScriptHooks() {
  KEngineHooks& hooks = EngineHooks();
  // Each hook is a lambda forwarding to the script subsystem; the engine calls only through
  // EngineHooks(), never these functions directly.
  hooks.runOperatorScript = [](KOperator& op, float t, std::string* scratch) {
    RunOperatorScript(op, t, scratch);
  };
  hooks.createScriptState = [] { CreateScriptState(); };
  hooks.connectMessageServer = [] { ConnectMessageServer(); };
  hooks.initMusic = [] { InitMusic(); };
  hooks.runChunk = [](std::string_view text) { RunChunk(text); };
  hooks.runProjectScript = [](int number, std::string_view text) {
    // The scope holds the project-script origin for this number while RunChunk runs and ends when
    // the lambda returns.
    KScriptOriginScope origin(KScriptOrigin::ProjectScript(number));
    RunChunk(text);
  };
  // Each receive pass polls the message client.
  hooks.receivePass = [] { MessageClient().pollMessages(); };
  hooks.statePass = [](float now) { SyncScriptState(now); };
  // The music step is set through SetMusicStep, not the hooks table.
  SetMusicStep([] { updateMusic(); });
}

}  // namespace drux
