// player_wiring - see player_wiring.h.
#include "operators/player_wiring.h"

#include <GL/gl.h>

#include "engine/player.h"
#include "script/script_host.h"

namespace drux {

void WirePlayer(KPlayer& player) {
  player.clearColorDepth = [](float r, float g, float b) {
    glClearColor(r, g, b, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  };
  player.publishTime = [](float now) { PublishPlayerTime(now); };
}

}  // namespace drux
