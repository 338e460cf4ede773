// server - druxmsg's message hub: clients on 127.0.0.1, routing by DEST, and the message log.
//
// A client names itself by the SRC of the messages it sends. A message goes to every client
// named like its DEST ("0201" and "201" are the same address), else to a simulated service of
// that address, else to every client that has not named itself yet (other than the sender);
// with none of these it is dropped. Every message in and out is logged with the time since
// start, the direction and the peer, non-printable bytes escaped.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/socket.h"
#include "script/framing.h"

namespace drux {

inline constexpr size_t kClientOutLimit = 1 << 20;  // bytes waiting for one slow client

struct KMessageClient {
  int id = 0;
  KTcpSocket socket;
  std::string peer;     // "127.0.0.1:PORT"
  std::string address;  // from SRC, empty until the client sends
  KServerStreamSplitter splitter;
  std::string out;
};

// A simulated service: answers the messages addressed to it through `reply`.
class KService {
 public:
  virtual ~KService() = default;
  virtual std::string_view Address() const = 0;
  // Called for each message routed to the service.
  virtual void Handle(std::string_view message, const std::function<void(std::string)>& reply) = 0;
};

class KMessageServer {
 public:
  explicit KMessageServer(std::FILE* log) : log_(log) {}
  bool Listen(int port) { return listener_.Listen(port); }
  int Port() const { return listener_.Port(); }
  void AddService(std::unique_ptr<KService> service) { services_.push_back(std::move(service)); }

  // Waits up to timeoutMs for network activity (and for standard input when watchInput is
  // set), then accepts, reads, routes and writes. True when standard input is readable.
  bool Serve(int timeoutMs, bool watchInput);
  // Sends a message of our own ("send" command), routed like any other.
  void SendOwn(std::string_view text);
  // Writes bytes to every client as they are, with no framing and no routing ("raw" command).
  void SendRaw(std::string_view bytes);

  // Every message received from a client, in arrival order.
  const std::vector<std::string>& Inbox() const { return inbox_; }
  void Log(std::string_view what, std::string_view detail);

 private:
  // A service's reply is never routed to a service, so two services cannot loop.
  void Route(std::string_view message, const KMessageClient* from, bool toServices);
  void Deliver(KMessageClient& to, std::string_view message);
  void ReadClient(KMessageClient& c);
  void WriteClient(KMessageClient& c);

  std::FILE* log_;
  KTcpListener listener_;
  std::vector<std::unique_ptr<KMessageClient>> clients_;
  std::vector<std::unique_ptr<KService>> services_;
  std::vector<std::string> inbox_;
  int nextId_ = 1;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace drux
