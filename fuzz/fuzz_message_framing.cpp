// fuzz_message_framing - libFuzzer target for the message-server framing and field extraction
// shared by the player's client and druxmsg.
//
// The input is cut into receives at sizes taken from its own first bytes and fed to both
// splitters: nothing may be read out of bounds (AddressSanitizer), no message may hold a zero
// byte where the player's side cuts texts, and the carried-over tail stays within one receive.
// Every message's fields are extracted with the keys the services use and with degenerate
// keys; a field is always a piece of its message. Then a round trip: the input's zero- and
// star-free pieces, framed the way each side sends them and cut at arbitrary places, come out
// of the other side's splitter exactly as they went in.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "script/framing.h"

namespace {

// Receive sizes from a small seed: 1..64 bytes, cycling through the seed's bytes.
std::vector<std::string_view> Cut(std::string_view data, std::string_view seed) {
  std::vector<std::string_view> parts;
  for (size_t at = 0, k = 0; at < data.size(); ++k) {
    const size_t n =
        seed.empty() ? data.size() : 1 + static_cast<uint8_t>(seed[k % seed.size()]) % 64;
    parts.push_back(data.substr(at, n));
    at += parts.back().size();
  }
  return parts;
}

void CheckFields(const std::string& message) {
  for (const char* key : {"DEST", "SRC", "MSG", "PARAM", "ID", "MODE", "F0X", "", "[", "]", "*"}) {
    if (auto value = drux::ExtractField(message, key)) {
      if (message.find(*value) == std::string::npos) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(bytes), size);
  const std::string_view seed = all.substr(0, std::min<size_t>(4, all.size()));
  const std::string_view data = all.substr(seed.size());

  drux::KPlayerStreamSplitter player;
  drux::KServerStreamSplitter server;
  std::vector<std::string> fromServer, fromPlayer;
  for (std::string_view part : Cut(data, seed)) {
    player.Feed(part, fromServer);
    server.Feed(part, fromPlayer);
    if (player.PendingBytes() > drux::kReceiveSize || server.PendingBytes() > drux::kReceiveSize)
      std::abort();
  }
  for (const std::string& m : fromServer) {
    if (m.find('\0') != std::string::npos) std::abort();
    CheckFields(m);
  }
  for (const std::string& m : fromPlayer) CheckFields(m);
  (void)drux::EscapeForLog(data);
  (void)drux::SameAddress(seed, data.substr(0, std::min<size_t>(8, data.size())));

  // Round trip of well-formed texts.
  std::vector<std::string> texts;
  std::string current;
  for (char c : data) {
    if (c == '\0' || c == '*') {
      texts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  std::string toPlayer, toServer;
  for (const std::string& t : texts) {
    toPlayer += drux::FrameForPlayer(t);
    toServer += drux::FrameForServer(t);
  }
  drux::KPlayerStreamSplitter p2;
  drux::KServerStreamSplitter s2;
  std::vector<std::string> gotPlayer, gotServer;
  for (std::string_view part : Cut(toPlayer, seed)) p2.Feed(part, gotPlayer);
  for (std::string_view part : Cut(toServer, seed)) s2.Feed(part, gotServer);
  if (gotPlayer != texts || gotServer != texts) std::abort();
  return 0;
}
