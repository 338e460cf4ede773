// socket - TCP on the loopback interface, behind a small interface (POSIX sockets underneath).
//
// The player's message-server client makes one blocking connect and then works non-blocking
// (with reconnection asked for, later connects do not block either: they are started and then
// looked at once per frame); druxmsg listens, accepts and waits on several connections and on its
// command input. Only this file's implementation includes the socket headers. Every send passes
// MSG_NOSIGNAL, so a peer that has gone away yields an error result instead of killing the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace drux {

// Result of one send or receive call.
enum class KIoStatus {
  kDone,        // some bytes moved (count > 0)
  kWouldBlock,  // nothing pending / no room now
  kClosed,      // the peer closed the connection (receive only)
  kError,       // anything else, including a socket that is not connected
};

struct KIoResult {
  KIoStatus status = KIoStatus::kError;
  size_t count = 0;
};

// Progress of a connect that does not wait.
enum class KConnectStatus {
  kConnected,   // connected and non-blocking
  kInProgress,  // not finished yet: look again with CheckConnect
  kFailed,      // refused or otherwise failed; the socket is closed
};

// One TCP stream socket; closes itself when destroyed.
class KTcpSocket {
 public:
  KTcpSocket() = default;
  explicit KTcpSocket(int handle) : handle_(handle) {}
  ~KTcpSocket() { Close(); }
  KTcpSocket(KTcpSocket&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  KTcpSocket& operator=(KTcpSocket&& other) noexcept;
  KTcpSocket(const KTcpSocket&) = delete;
  KTcpSocket& operator=(const KTcpSocket&) = delete;

  // Creates the socket if none is open, then connects to 127.0.0.1:port, blocking. On success
  // the socket becomes non-blocking; on failure it stays open, unconnected and blocking, and
  // *error (when given) holds the system's reason.
  bool ConnectLoopback(int port, std::string* error = nullptr);
  // Closes any open socket and starts a connect to 127.0.0.1:port on a fresh non-blocking
  // socket, without waiting. On kFailed, *error (when given) holds the system's reason.
  KConnectStatus StartConnectLoopback(int port, std::string* error = nullptr);
  // Looks, without waiting, whether the connect that StartConnectLoopback began has finished.
  KConnectStatus CheckConnect(std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return handle_ >= 0; }
  int Handle() const { return handle_; }

  KIoResult Send(std::span<const char> bytes);
  KIoResult Receive(std::span<char> buffer);
  void SetNonBlocking(bool on);
  // "127.0.0.1:PORT" of the far end, or "?" when unknown.
  std::string PeerName() const;

 private:
  int handle_ = -1;
};

// A listening socket bound to 127.0.0.1 only.
class KTcpListener {
 public:
  KTcpListener() = default;
  ~KTcpListener();
  KTcpListener(const KTcpListener&) = delete;
  KTcpListener& operator=(const KTcpListener&) = delete;

  // Port 0 lets the system pick a free port; Port() tells which. False when binding fails.
  bool Listen(int port);
  int Port() const { return port_; }
  int Handle() const { return handle_; }
  // A pending connection (non-blocking), or a closed socket when none is waiting.
  KTcpSocket Accept();

 private:
  int handle_ = -1;
  int port_ = 0;
};

// One entry for PollHandles: which events to wait for and, after the call, which occurred.
struct KPollEntry {
  int handle = -1;
  bool wantRead = true;
  bool wantWrite = false;
  bool readable = false;  // also set on hang-up or error, so the next receive reports it
  bool writable = false;
};

// Waits up to timeoutMs (negative: without limit) until one of the handles is ready.
// Returns the number of ready entries, 0 on timeout, -1 on failure.
int PollHandles(std::span<KPollEntry> entries, int timeoutMs);

inline constexpr int kStandardInputHandle = 0;

}  // namespace drux
