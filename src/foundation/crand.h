// crand - the process-wide 15-bit rand / srand generator, one sequence on every platform (the C
// libraries' own rand differ).
//
// state = state * 214013 + 2531011 (mod 2^32); each draw returns bits 16..30 of the new state,
// 0..32767. The seed starts at 1 as the runtime's does. The particle clouds draw their start
// positions from it and Lua's math.random / math.randomseed are routed to it, so a script that
// reseeds the generator reproduces the same cloud. Single-threaded, like the rest of the player.
#pragma once

#include <cstdint>

namespace drux {

inline constexpr int kCRandMax = 32767;

void CRandSeed(uint32_t seed);
int CRand();

}  // namespace drux
