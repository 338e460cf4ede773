// message_client - KMessageServerConnection, the player's client of the local message server.
//
// One blocking connect to 127.0.0.1 when a project is loaded, non-blocking from then on, no
// reconnection: a frame never waits on the network, and a player without a server simply
// receives nothing. Outgoing messages go through a bounded queue so that a send the socket
// cannot take at once is finished later instead of being cut in the middle of a message; when
// the queue is full, whole messages are dropped and logged. Received messages reach the
// scripts' add_msg as a string argument (never as chunk text), in arrival order.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/socket.h"
#include "script/framing.h"

namespace drux {

inline constexpr int kDefaultMessageServerPort = 4050;
inline constexpr size_t kSendQueueLimit = 256 * 1024;  // bytes waiting to go out
inline constexpr size_t kMessageTextLimit = 4095;      // msg_tosolid is cut here

// The fixed request texts (the open PARAM groups are what the services expect).
inline constexpr char kHwrCursorRequest[] =
    "DEST[0781]SRC[0201]MSG[REQ_HWR_START]PARAM[MEDIUM[TP]MODE[CURSOR]]";
inline constexpr char kHwrLetterRequest[] =
    "DEST[0781]SRC[0201]MSG[REQ_HWR_START]PARAM[MEDIUM[TP]MODE[LETTER]";
inline constexpr char kHwrNumberRequest[] =
    "DEST[0781]SRC[0201]MSG[REQ_HWR_START]PARAM[MEDIUM[TP]MODE[NUMBER]";
inline constexpr char kHwrStopRequest[] = "DEST[0781]SRC[0201]MSG[REQ_HWR_STOP]PARAM[]PARAM[P1[]]";
inline constexpr char kPhoneDialRequest[] =
    "DEST[711]SRC[201]MSG[REQ_PHONE_DIAL]PARAM[P1[1330482382]P2[1]]";
inline constexpr char kPhoneHangUpRequest[] =
    "DEST[711]SRC[201]MSG[REQ_PHONE_HangUpCall]PARAM[P1[1]]";

class KMessageServerConnection {
 public:
  explicit KMessageServerConnection(int port = kDefaultMessageServerPort) : port_(port) {}
  virtual ~KMessageServerConnection() = default;  // the socket closes itself

  void setPort(int port) { port_ = port; }
  int port() const { return port_; }
  // Opens the connection (closing any open socket first). No retry, no later reconnection.
  void connect();
  void close();
  bool connected() const { return connected_; }

  // Queues one message (a "*" is appended unless the text ends with one) and flushes.
  void send(std::string_view text);
  // Sends as much of the queue as the socket takes now, never splitting a message's bytes
  // between a dropped and a sent part.
  void flush();
  size_t queuedBytes() const { return queuedBytes_; }
  size_t droppedMessages() const { return dropped_; }

  // Bytes received, 0 when the server has closed, -1 when nothing is pending or on error.
  long receive(char* buffer, size_t size);

  void requestHandwriting(int mode);
  void requestPhone(int state);

  // Receive pass: one receive, every complete message to add_msg, then the point list refresh.
  // Returns what the receive gave (bytes, 0 closed, -1 nothing).
  long pollMessages();
  // Requests from the script variables g_hwrmode, g_phoneCallState and msg_tosolid.
  void sendScriptRequests();
  // The handwriting mode last acted on starts at -1, so the first pass always sends one.
  void resetRemembered() { lastHwrMode_ = -1; }

 private:
  int port_;
  KTcpSocket socket_;
  bool connected_ = false;
  std::deque<std::string> queue_;
  size_t queuedBytes_ = 0;
  size_t sentOfFront_ = 0;  // bytes of the first queued message already sent
  size_t dropped_ = 0;
  KPlayerStreamSplitter splitter_;
  std::vector<char> buffer_;
  int lastHwrMode_ = -1;
};

// The process-wide client (port 4050 until SetMessageServerPort).
KMessageServerConnection& MessageClient();
// The port druxplay's -p option gives; used by the next ConnectMessageServer.
void SetMessageServerPort(int port);
// Loader start-up step: clear the point list, take the port, connect.
void ConnectMessageServer();

}  // namespace drux
