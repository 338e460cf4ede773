// bench_gl - the one offscreen window and player a GL benchmark program draws in.
//
// Made on first use and kept for the program; vertical synchronisation off, so frame times are
// the work's own. Every operator is registered. Null when no GL context can be had.
#pragma once

#include "engine/player.h"
#include "gl/extensions.h"
#include "operators/player_wiring.h"
#include "operators/register_all.h"
#include "platform/sdl_window.h"

namespace drux::bench {

inline KPlayer* GLPlayer(int width, int height) {
  static KPlayer* player = [width, height]() -> KPlayer* {
    StartVideo(true, nullptr);
    static KSdlWindow window;
    RegisterAllOperators();
    auto* p = new KPlayer(&window);
    WirePlayer(*p);
    if (!p->create({.title = "bench", .width = width, .height = height})) return nullptr;
    SetRequestedSwapInterval(0);
    InitGLExtensions();
    SetGLSwapInterval(0);
    return p;
  }();
  return player;
}

}  // namespace drux::bench
