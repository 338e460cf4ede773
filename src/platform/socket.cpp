// socket - POSIX implementation of the loopback TCP interface in socket.h.
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace drux {

namespace {

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Both names are tested because POSIX lets them be distinct values. Either one means a
// non-blocking socket had nothing to give or no room to take.
bool WouldBlock(int err) {
  return err == EAGAIN || err == EWOULDBLOCK;
}

// A connect to a loopback port where nobody listens can meet itself: when the system picks the
// same port for the socket's own end, TCP's simultaneous open connects the socket to itself.
// Tried every few seconds for weeks, with a server port among the ephemeral ones, that happens.
bool ConnectedToItself(int handle) {
  // Both ends are read back from the system. If getsockname or getpeername fails, the connection
  // counts as a normal one and the caller goes on with it.
  sockaddr_in local{}, peer{};
  socklen_t localLength = sizeof local, peerLength = sizeof peer;
  if (::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
      ::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
    return false;
  return local.sin_port == peer.sin_port && local.sin_addr.s_addr == peer.sin_addr.s_addr;
}

}  // namespace

// Closes this socket's own handle before taking the other's, so the old descriptor is not leaked.
// The source is left at -1 so its destructor closes nothing, and assigning to itself changes
// nothing.
KTcpSocket& KTcpSocket::operator=(KTcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

bool KTcpSocket::ConnectLoopback(int port, std::string* error) {
  if (port < 0 || port > 65535) {
    if (error) *error = "no such port";
    return false;
  }
  // An already open socket is reused as it is; only a missing one is created here, blocking and
  // close-on-exec.
  if (handle_ < 0) {
    handle_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (handle_ < 0) {
      if (error) *error = std::strerror(errno);
      return false;
    }
  }
  sockaddr_in addr = LoopbackAddress(port);
  int rc;
  do {
    rc = ::connect(handle_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  // The self-connect test runs only after a connect that succeeded, since only then does the
  // socket have a peer to compare with.
  if (ConnectedToItself(handle_)) {
    if (error) *error = "the connection met itself: nobody listens";
    Close();
    return false;
  }
  // Switched after the connect, so the connect itself blocks but every later Send and Receive
  // returns at once.
  SetNonBlocking(true);
  return true;
}

KConnectStatus KTcpSocket::StartConnectLoopback(int port, std::string* error) {
  // Any earlier socket, connected or half-way, is dropped so that each attempt starts on a fresh
  // descriptor.
  Close();
  if (port < 0 || port > 65535) {
    if (error) *error = "no such port";
    return KConnectStatus::kFailed;
  }
  handle_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (handle_ < 0) {
    if (error) *error = std::strerror(errno);
    return KConnectStatus::kFailed;
  }
  sockaddr_in addr = LoopbackAddress(port);
  int rc;
  do {
    rc = ::connect(handle_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  // A loopback connect may finish at once even when non-blocking; CheckConnect then applies the
  // same self-connect test that a later look would.
  if (rc == 0) return CheckConnect(error);
  // EINPROGRESS is the normal answer of a non-blocking connect; the caller then looks again
  // through CheckConnect.
  if (errno == EINPROGRESS) return KConnectStatus::kInProgress;
  if (error) *error = std::strerror(errno);
  Close();
  return KConnectStatus::kFailed;
}

KConnectStatus KTcpSocket::CheckConnect(std::string* error) {
  if (handle_ < 0) {
    if (error) *error = "no connect was started";
    return KConnectStatus::kFailed;
  }
  // A zero timeout makes this a look, never a wait. The socket becomes writable once the connect
  // has ended, whether it succeeded or failed.
  pollfd entry{handle_, POLLOUT, 0};
  int rc;
  do {
    rc = ::poll(&entry, 1, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return KConnectStatus::kInProgress;
  // SO_ERROR holds the connect's own outcome, which is 0 on success. If poll or getsockopt fails,
  // that call's errno is reported as the reason instead.
  int failure = 0;
  socklen_t length = sizeof failure;
  if (rc < 0 || ::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &failure, &length) != 0)
    failure = errno;
  if (failure == 0 && ConnectedToItself(handle_)) {
    if (error) *error = "the connection met itself: nobody listens";
    Close();
    return KConnectStatus::kFailed;
  }
  if (failure == 0) return KConnectStatus::kConnected;
  if (error) *error = std::strerror(failure);
  Close();
  return KConnectStatus::kFailed;
}

// A second call does nothing, since the handle is reset to -1.
void KTcpSocket::Close() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
}

// The flags are read first so that only O_NONBLOCK changes. On a closed socket, or when the flags
// cannot be read, nothing changes.
void KTcpSocket::SetNonBlocking(bool on) {
  if (handle_ < 0) return;
  int flags = ::fcntl(handle_, F_GETFL, 0);
  if (flags < 0) return;
  ::fcntl(handle_, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

KIoResult KTcpSocket::Send(std::span<const char> bytes) {
  if (handle_ < 0) return {KIoStatus::kError, 0};
  // An empty span is answered as done with zero bytes, without a system call.
  if (bytes.empty()) return {KIoStatus::kDone, 0};
  ssize_t n;
  do {
    n = ::send(handle_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  // A send may take fewer bytes than given. count tells how many went, and the caller must send
  // the rest later.
  if (n >= 0) return {KIoStatus::kDone, static_cast<size_t>(n)};
  return {WouldBlock(errno) ? KIoStatus::kWouldBlock : KIoStatus::kError, 0};
}

KIoResult KTcpSocket::Receive(std::span<char> buffer) {
  // An empty buffer is refused because recv would return 0 for it, and 0 here means the peer
  // closed.
  if (handle_ < 0 || buffer.empty()) return {KIoStatus::kError, 0};
  ssize_t n;
  do {
    n = ::recv(handle_, buffer.data(), buffer.size(), 0);
  } while (n < 0 && errno == EINTR);
  // A positive count is data and 0 is an orderly close by the peer. A negative result is split
  // into would-block and error.
  if (n > 0) return {KIoStatus::kDone, static_cast<size_t>(n)};
  if (n == 0) return {KIoStatus::kClosed, 0};
  return {WouldBlock(errno) ? KIoStatus::kWouldBlock : KIoStatus::kError, 0};
}

std::string KTcpSocket::PeerName() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (handle_ < 0 || ::getpeername(handle_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return "?";
  char ip[INET_ADDRSTRLEN] = "?";
  ::inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(addr.sin_port));
}

KTcpListener::~KTcpListener() {
  if (handle_ >= 0) ::close(handle_);
}

bool KTcpListener::Listen(int port) {
  if (port < 0 || port > 65535) return false;
  // Listening again drops the previous listening socket first.
  if (handle_ >= 0) ::close(handle_);
  handle_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (handle_ < 0) return false;
  // SO_REUSEADDR lets a restarted server bind a port whose old connections are still in TIME_WAIT.
  int one = 1;
  ::setsockopt(handle_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = LoopbackAddress(port);
  // Up to 16 connections may wait in the backlog before Accept takes them.
  if (::bind(handle_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(handle_, 16) != 0) {
    ::close(handle_);
    handle_ = -1;
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(handle_, reinterpret_cast<sockaddr*>(&addr), &len);
  // The port is read back from the bound socket, so Listen(0) reports the port the system chose.
  port_ = ntohs(addr.sin_port);
  return true;
}

KTcpSocket KTcpListener::Accept() {
  if (handle_ < 0) return KTcpSocket();
  // The listener is non-blocking, so with nobody waiting accept4 fails at once and a closed socket
  // is returned. Accepted sockets are made non-blocking and close-on-exec in the same call.
  int h = ::accept4(handle_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  return KTcpSocket(h >= 0 ? h : -1);
}

int PollHandles(std::span<KPollEntry> entries, int timeoutMs) {
  // One pollfd is built per entry, in the same order, so the results map back by index.
  std::vector<pollfd> fds(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    fds[i].fd = entries[i].handle;
    fds[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) |
                                       (entries[i].wantWrite ? POLLOUT : 0));
  }
  int rc;
  do {
    // An interrupted wait is restarted with the full timeout again.
    rc = ::poll(fds.data(), fds.size(), timeoutMs);
  } while (rc < 0 && errno == EINTR);
  for (size_t i = 0; i < entries.size(); ++i) {
    // revents is read only after a positive result. On timeout (0) or failure (-1), every entry
    // comes back neither readable nor writable.
    short r = rc > 0 ? fds[i].revents : 0;
    entries[i].readable = (r & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    entries[i].writable = (r & POLLOUT) != 0;
  }
  return rc;
}

}  // namespace drux
