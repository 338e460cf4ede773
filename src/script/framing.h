// framing - the message-server protocol's framing and message-text helpers.
//
// On the wire the player ends every message it sends with one "*"; the server ends every
// message it sends with "*" and a zero byte, and a "*" followed by any other byte belongs to
// the text. Shared by the player's client and by druxmsg, so both sides agree byte for byte.
//
// Both splitters carry an unfinished tail over to the next receive (a message split across
// two receives is not lost), bounded at kReceiveSize bytes; a longer tail is dropped and
// counted.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drux {

inline constexpr size_t kReceiveSize = 100000;

// Player -> server: the text with one "*" appended unless it already ends with one.
std::string FrameForServer(std::string_view text);
// Server -> player: the text, "*" and a zero byte.
std::string FrameForPlayer(std::string_view text);

// What the player receives from the server, split into messages (without their "*").
class KPlayerStreamSplitter {
 public:
  // Splits `bytes` (the next receive) and appends every complete message to `out`. A "*" at the
  // very end of the data ends a message (the byte past the data counts as zero); a zero byte
  // that then opens the next receive is that message's terminator and is skipped. A message is
  // cut at its first zero byte, as a text.
  void Feed(std::string_view bytes, std::vector<std::string>& out);
  size_t PendingBytes() const { return pending_.size(); }
  size_t DroppedBytes() const { return dropped_; }
  void Reset();

 private:
  std::string pending_;
  bool skipZero_ = false;
  size_t dropped_ = 0;
};

// What the server receives from a client: messages end at "*"; a zero byte after the "*" (the
// server's own framing, used by other services) is skipped.
class KServerStreamSplitter {
 public:
  void Feed(std::string_view bytes, std::vector<std::string>& out);
  size_t PendingBytes() const { return pending_.size(); }
  size_t DroppedBytes() const { return dropped_; }

 private:
  std::string pending_;
  size_t dropped_ = 0;
};

// The value of the first group KEY[...] of a message: the text between the first occurrence of
// key + "[" and the next "]" (plain search, like the scripts' extract_value). None when absent.
std::optional<std::string> ExtractField(std::string_view message, std::string_view key);

// Two decimal addresses name the same service when they are equal without leading zeros
// ("0201" and "201").
bool SameAddress(std::string_view a, std::string_view b);

// The bytes as printable ASCII for a log line: "\\" for a backslash, "\xNN" for anything
// outside 0x20..0x7E.
std::string EscapeForLog(std::string_view bytes);

}  // namespace drux
