// commands - parsing druxmsg's command lines (see commands.h).
#include "commands.h"

#include <charconv>

namespace drux {

namespace {

// Strips spaces and tabs from both ends of the view without copying.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Only the end also drops '\r', so a line with a CRLF ending parses like one ending in LF.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Accepts only a whole, non-negative decimal: "250" gives 250, while "25x", "", "-1" and a value
// beyond int fail.
bool ParseMs(std::string_view s, int& ms) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), ms);
  return ec == std::errc() && end == s.data() + s.size() && ms >= 0;
}

// "\xNN" and "\\" decoded; false for any other use of the backslash.
bool DecodeRaw(std::string_view s, std::string& out) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
    } else if (i + 1 < s.size() && s[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (i + 3 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) >= 0 && hex(s[i + 3]) >= 0) {
      out += static_cast<char>(hex(s[i + 2]) * 16 + hex(s[i + 3]));
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<KCommand> ParseCommand(std::string_view line, std::string& error) {
  error.clear();
  line = Trim(line);
  // Returns none with the error left empty, which callers tell apart from a bad command.
  if (line.empty() || line.front() == '#') return std::nullopt;
  size_t space = line.find_first_of(" \t");
  std::string_view word = line.substr(0, space);
  std::string_view rest = space == std::string_view::npos ? "" : Trim(line.substr(space + 1));
  KCommand c;
  if (word == "send" && !rest.empty()) {
    c.kind = KCommand::Kind::kSend;
    c.text = rest;
    return c;
  }
  if (word == "expect" && !rest.empty()) {
    c.kind = KCommand::Kind::kExpect;
    c.ms = kDefaultExpectMs;
    // A trailing number is taken as the timeout: "expect READY 200" waits 200 ms for READY, while
    // "expect 200" alone is the text "200" with the default timeout, since it has no space.
    size_t last = rest.find_last_of(" \t");
    int ms = 0;
    if (last != std::string_view::npos && ParseMs(rest.substr(last + 1), ms)) {
      c.ms = ms;
      rest = Trim(rest.substr(0, last));
    }
    c.text = rest;
    return c;
  }
  // ParseMs writes straight into c.ms, so a bare "wait" fails because an empty rest is no number.
  if (word == "wait" && ParseMs(rest, c.ms)) {
    c.kind = KCommand::Kind::kWait;
    return c;
  }
  if (word == "raw" && !rest.empty() && DecodeRaw(rest, c.text)) {
    c.kind = KCommand::Kind::kRaw;
    return c;
  }
  if (word == "quit" && rest.empty()) {
    c.kind = KCommand::Kind::kQuit;
    return c;
  }
  // Every failed check lands here; the message says what the word needed, or lists the known
  // commands.
  const std::string text(line);
  if (word == "send" || word == "expect") {
    error = std::string(word) + " needs a text: '" + text + "'";
  } else if (word == "wait") {
    error = "wait needs a number of milliseconds: '" + text + "'";
  } else if (word == "raw") {
    error =
        "raw needs bytes, with \\xNN for a byte in hex and \\\\ for a backslash: '" + text + "'";
  } else if (word == "quit") {
    error = "quit takes nothing after it: '" + text + "'";
  } else {
    error = "unknown command '" + std::string(word) + "' in '" + text +
            "' (send, expect, wait, raw, quit)";
  }
  return std::nullopt;
}

}  // namespace drux
