// commands - druxmsg's command language (one command a line, from standard input or a file).
//
//   send TEXT                 send TEXT (routed by its DEST)
//   expect SUBSTRING [MS]     wait until a received message contains SUBSTRING (default 5000
//                             ms); messages received earlier count, each one matches only once
//   wait MS                   keep serving for MS milliseconds
//   quit                      exit with status 0
// Blank lines and lines starting with "#" are skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace drux {

inline constexpr int kDefaultExpectMs = 5000;

struct KCommand {
  enum class Kind { kSend, kExpect, kWait, kQuit } kind = Kind::kQuit;
  std::string text;  // send: the message; expect: the substring
  int ms = 0;        // expect: timeout; wait: duration
};

// None for a blank line or a comment; sets `error` (and returns none) for a bad command.
std::optional<KCommand> ParseCommand(std::string_view line, std::string& error);

}  // namespace drux
