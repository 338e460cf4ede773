// refusing_port - a loopback port where nobody listens, for runs of the player that must not
// reach a real message server (the default port 4050 may belong to another program).
//
// The socket is bound but never listens, so a connect to its port is refused at once; it stays
// bound while the object lives, so no other program can take the port in between.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace drux::test {

class KRefusingPort {
 public:
  KRefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~KRefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  KRefusingPort(const KRefusingPort&) = delete;
  KRefusingPort& operator=(const KRefusingPort&) = delete;

  // 0 when no port could be bound.
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// One for the whole test program.
inline int RefusingPort() {
  static KRefusingPort port;
  return port.Port();
}

}  // namespace drux::test
