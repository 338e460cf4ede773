// framing - message framing on the wire and message-text helpers (see framing.h).
#include "script/framing.h"

#include <cstdio>
#include <cstring>

namespace drux {

namespace {

std::string AsText(std::string_view bytes) {
  // strnlen stops at the first zero byte or at the view's end, so "ab\0c" gives "ab" and a view
  // without a zero is kept whole.
  return std::string(bytes.substr(0, strnlen(bytes.data(), bytes.size())));
}

// Keeps the unfinished tail, or drops it when it has grown past one receive.
void KeepTail(std::string& pending, std::string_view data, size_t start, size_t& dropped) {
  std::string tail(data.substr(start));
  // A tail longer than one receive is counted in `dropped` and discarded, leaving `pending` empty.
  if (tail.size() > kReceiveSize) {
    dropped += tail.size();
    tail.clear();
  }
  pending = std::move(tail);
}

}  // namespace

std::string FrameForServer(std::string_view text) {
  std::string out(text);
  // An empty text also gets the "*", so it goes out as "*", an empty message.
  if (out.empty() || out.back() != '*') out += '*';
  return out;
}

std::string FrameForPlayer(std::string_view text) {
  std::string out(text);
  out += '*';
  out += '\0';
  return out;
}

void KPlayerStreamSplitter::Reset() {
  pending_.clear();
  skipZero_ = false;
  dropped_ = 0;
}

void KPlayerStreamSplitter::Feed(std::string_view bytes, std::vector<std::string>& out) {
  if (bytes.empty()) return;
  // The previous receive ended on "*" (skipZero_), so a leading zero here is its terminator.
  if (skipZero_ && pending_.empty() && bytes.front() == '\0') bytes.remove_prefix(1);
  skipZero_ = false;
  std::string data = std::move(pending_);
  data.append(bytes);
  pending_.clear();
  size_t start = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '*') continue;
    bool atEnd = i + 1 == data.size();
    // A "*" followed by any byte but zero belongs to the text.
    if (!atEnd && data[i + 1] != '\0') continue;
    out.push_back(AsText(std::string_view(data).substr(start, i - start)));
    start = i + 2;
    if (atEnd) skipZero_ = true;
    // start skips "*" and its zero; the loop's ++i lands on start. For "ab*\0cd*": "ab", then i=4,
    // then "cd" at the end, start=8 past the data, skipZero_ set.
    i = start - 1;
  }
  // After a "*" at the very end, start is past the data and no tail is kept.
  if (start < data.size()) KeepTail(pending_, data, start, dropped_);
}

void KServerStreamSplitter::Feed(std::string_view bytes, std::vector<std::string>& out) {
  std::string data = std::move(pending_);
  data.append(bytes);
  pending_.clear();
  size_t start = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    // A zero is skipped only where a message begins: "hi*\0yo*" gives "hi" and "yo"; a zero inside
    // a message stays in it.
    if (i == start && data[i] == '\0') {  // the zero after a server-framed "*"
      ++start;
      continue;
    }
    if (data[i] != '*') continue;
    out.push_back(std::string(data.substr(start, i - start)));
    start = i + 1;
  }
  if (start < data.size()) KeepTail(pending_, data, start, dropped_);
}

std::optional<std::string> ExtractField(std::string_view message, std::string_view key) {
  std::string open(key);
  open += '[';
  size_t at = message.find(open);
  // Plain substring search, so key "id" also matches inside "xid[".
  if (at == std::string_view::npos) return std::nullopt;
  size_t from = at + open.size();
  size_t close = message.find(']', from);
  // An opening without a "]" after it is none as well; "id[42]" with key "id" gives "42".
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(message.substr(from, close - from));
}

bool SameAddress(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    return s;
  };
  return strip(a) == strip(b);
}

std::string EscapeForLog(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      // Five bytes hold "\xNN" and the terminating zero.
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace drux
