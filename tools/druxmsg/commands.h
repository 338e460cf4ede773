// commands - druxmsg's command language (one command a line, from standard input or a file).
//
//   send TEXT                 send TEXT (routed by its DEST)
//   expect SUBSTRING [MS]     wait until a received message contains SUBSTRING (default 5000
//                             ms); messages received earlier count, each one matches only once
//   wait MS                   keep serving for MS milliseconds
//   raw BYTES                 write BYTES to every client as they are, without framing;
//                             "\xNN" is a byte in hex and "\\" a backslash (for tests of
//                             split, binary and unterminated data)
//   quit                      exit with status 0
// Blank lines and lines starting with "#" are skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace drux {

inline constexpr int kDefaultExpectMs = 5000;

struct KCommand {
  enum class Kind { kSend, kExpect, kWait, kQuit, kRaw } kind = Kind::kQuit;
  std::string text;  // send: the message; expect: the substring; raw: the decoded bytes
  int ms = 0;        // expect: timeout; wait: duration
};

// None for a blank line or a comment; sets `error` (and returns none) for a bad command.
std::optional<KCommand> ParseCommand(std::string_view line, std::string& error);

}  // namespace drux
