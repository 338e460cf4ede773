// server - accepting, reading, routing, writing and logging for druxmsg (see server.h).
#include "server.h"

#include <algorithm>

namespace drux {

// The time is seconds since the server was built, since start_ is set when the object is
// constructed. %9.3f pads it to nine characters, so 2.5 s prints as "[    2.500]". The tag is
// printed with %.*s because a string_view need not end in a null byte. The line is flushed at
// once, so the log can be read while the server runs.
void KMessageServer::Log(std::string_view what, std::string_view detail) {
  double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string text = EscapeForLog(detail);
  std::fprintf(log_, "[%9.3f] %.*s %s\n", t, static_cast<int>(what.size()), what.data(),
               text.c_str());
  std::fflush(log_);
}

// Entries are laid out as the listener at 0, client i at i + 1, and standard input last when
// watched. A client asks to be written only while bytes wait in its out buffer. If the poll times
// out or fails, the method returns before doing anything.
bool KMessageServer::Serve(int timeoutMs, bool watchInput) {
  std::vector<KPollEntry> entries;
  entries.push_back({listener_.Handle(), true, false});
  for (auto& c : clients_) entries.push_back({c->socket.Handle(), true, !c->out.empty()});
  if (watchInput) entries.push_back({kStandardInputHandle, true, false});
  if (PollHandles(entries, timeoutMs) <= 0) return false;

  // The i + 1 lookup needs clients_ to match the entries. Reading and routing never add or remove
  // clients; removals and accepts come only after this loop.
  for (size_t i = 0; i < clients_.size(); ++i) {
    if (entries[i + 1].readable) ReadClient(*clients_[i]);
  }
  for (auto& c : clients_) {
    if (!c->out.empty() && c->socket.IsOpen()) WriteClient(*c);
  }
  // Clients whose socket was closed by a failed read or write are removed here. Each one gets a
  // CLOSE line.
  std::erase_if(clients_, [this](const std::unique_ptr<KMessageClient>& c) {
    if (c->socket.IsOpen()) return false;
    Log("CLOSE", "#" + std::to_string(c->id) + " " + c->peer);
    return true;
  });
  // New connections are taken last, so no entry of this poll is looked up for them. Accept is
  // called until it yields a socket that is not open, which drains every pending connection in one
  // pass.
  if (entries[0].readable) {
    for (KTcpSocket s = listener_.Accept(); s.IsOpen(); s = listener_.Accept()) {
      auto c = std::make_unique<KMessageClient>();
      c->id = nextId_++;
      c->peer = s.PeerName();
      c->socket = std::move(s);
      Log("CONNECT", "#" + std::to_string(c->id) + " " + c->peer);
      clients_.push_back(std::move(c));
    }
  }
  // entries.back() is standard input only when watchInput added it, and the && keeps it from being
  // read otherwise.
  return watchInput && entries.back().readable;
}

// One receive of up to kReceiveSize bytes. kWouldBlock leaves the client as it is. Any other
// status except kDone closes the socket, and Serve then drops the client.
void KMessageServer::ReadClient(KMessageClient& c) {
  std::vector<char> buffer(kReceiveSize);
  KIoResult r = c.socket.Receive(buffer);
  if (r.status == KIoStatus::kWouldBlock) return;
  if (r.status != KIoStatus::kDone) {
    c.socket.Close();
    return;
  }
  std::vector<std::string> messages;
  // Comparing the drop counter before and after Feed is how an overflow in the splitter is noticed
  // and logged.
  size_t dropped = c.splitter.DroppedBytes();
  c.splitter.Feed(std::string_view(buffer.data(), r.count), messages);
  if (c.splitter.DroppedBytes() != dropped)
    Log("DROP", "#" + std::to_string(c.id) + " unterminated data longer than one receive");
  for (const std::string& m : messages) {
    Log("IN ", "#" + std::to_string(c.id) + " " + c.peer + " " + m);
    // The latest SRC seen always replaces the client's address. Routing uses &c as the sender, so
    // a message is never echoed back to the client it came from.
    if (auto src = ExtractField(m, "SRC")) c.address = *src;
    inbox_.push_back(m);
    Route(m, &c, true);
  }
}

// Send may take only part of the buffer, so just the sent count is erased. On kWouldBlock the rest
// waits for the next poll that reports the socket writable.
void KMessageServer::WriteClient(KMessageClient& c) {
  KIoResult r = c.socket.Send(c.out);
  if (r.status == KIoStatus::kDone) {
    c.out.erase(0, r.count);
  } else if (r.status == KIoStatus::kError) {
    c.socket.Close();
  }
}

// Framing happens per recipient. A message that would push the queue past kClientOutLimit (1 << 20
// = 1048576 bytes) is dropped whole, never cut. Otherwise an immediate write is tried.
void KMessageServer::Deliver(KMessageClient& to, std::string_view message) {
  std::string framed = FrameForPlayer(message);
  if (to.out.size() + framed.size() > kClientOutLimit) {
    Log("DROP", "#" + std::to_string(to.id) + " output full: " + std::string(message));
    return;
  }
  Log("OUT", "#" + std::to_string(to.id) + " " + to.peer + " " + std::string(message));
  to.out += framed;
  WriteClient(to);
}

// A missing DEST becomes "". Clients with no address yet are skipped in the first pass.
void KMessageServer::Route(std::string_view message, const KMessageClient* from, bool toServices) {
  std::string dest = ExtractField(message, "DEST").value_or("");
  bool delivered = false;
  for (auto& c : clients_) {
    if (c.get() != from && !c->address.empty() && SameAddress(c->address, dest)) {
      Deliver(*c, message);
      delivered = true;
    }
  }
  // When no named client matched, only the first service whose address matches is asked. Its
  // replies re-enter Route with no sender and toServices false. Once a service is chosen the
  // method returns, so no drop is logged even if the service sends nothing.
  if (delivered) return;
  if (toServices) {
    for (auto& s : services_) {
      if (!SameAddress(s->Address(), dest)) continue;
      s->Handle(message, [this](std::string reply) { Route(reply, nullptr, false); });
      return;
    }
  }
  // In the fallback, only open clients that have not named themselves get the message, and the
  // sender is still excluded.
  for (auto& c : clients_) {
    if (c.get() != from && c->address.empty() && c->socket.IsOpen()) {
      Deliver(*c, message);
      delivered = true;
    }
  }
  if (!delivered) Log("DROP", "no route: " + std::string(message));
}

// With no sender, no client is excluded, and services can be reached.
void KMessageServer::SendOwn(std::string_view text) {
  Route(text, nullptr, true);
}

// Raw bytes skip FrameForPlayer and Route. Each open client is checked against kClientOutLimit on
// its own, so one full client does not stop the others.
void KMessageServer::SendRaw(std::string_view bytes) {
  for (auto& c : clients_) {
    if (!c->socket.IsOpen()) continue;
    if (c->out.size() + bytes.size() > kClientOutLimit) {
      Log("DROP", "#" + std::to_string(c->id) + " output full: raw " + std::string(bytes));
      continue;
    }
    Log("RAW", "#" + std::to_string(c->id) + " " + c->peer + " " + std::string(bytes));
    c->out += bytes;
    WriteClient(*c);
  }
}

}  // namespace drux
