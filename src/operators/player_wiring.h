// player_wiring - what a player needs from the subsystems above the engine: the GL clear of an
// empty frame and the script side's publication of the player time. The engine cannot reach
// either itself, so every program that makes a player (druxplay, tests, benchmarks) wires it here.
#pragma once

namespace drux {

class KPlayer;

void WirePlayer(KPlayer& player);

}  // namespace drux
