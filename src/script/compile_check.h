// compile_check - whether a script's text compiles, without running it (druxplay --check,
// druxtool pack and validate).
//
// The text is loaded as the player loads it (cut at its first zero byte, under the name the
// player gives that script, a precompiled chunk refused unless scripts are trusted) into a state
// of its own, so the project's script state is neither needed nor touched.
#pragma once

#include <string>
#include <string_view>

namespace drux {

// True when `text` compiles; otherwise false with Lua's message in *error, which names the
// script by `chunkName` (ScriptChunkName, sandbox.h) and the line: "project script 2:3: 'end'
// expected near '<eof>'".
bool ScriptCompiles(std::string_view text, std::string_view chunkName, std::string* error);

}  // namespace drux
