// player_wiring - see player_wiring.h.
#include "operators/player_wiring.h"

#include "engine/player.h"
#include "gl/gl.h"
#include "gl/state.h"
#include "script/script_host.h"

namespace drux {

void WirePlayer(KPlayer& player) {
  // The player's empty-frame clear takes only RGB, so alpha is always fixed at 0 here.
  player.clearColorDepth = [](float r, float g, float b) { ClearColorDepth(r, g, b, 0); };
  // Forwards the player's time to the script side unchanged.
  player.publishTime = [](float now) { PublishPlayerTime(now); };
}

}  // namespace drux
