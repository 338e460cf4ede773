// message_client - KMessageServerConnection, the player's client of the local message server.
//
// One blocking connect to 127.0.0.1 when a project is loaded, non-blocking from then on, no
// reconnection: a frame never waits on the network, and a player without a server simply
// receives nothing. With a reconnect interval (druxplay --reconnect) a missing or lost server is
// tried again every interval, first thing in the receive pass: a connect is started without
// waiting and looked at in the following passes, so a frame still never waits. A new connection
// starts like the first one (the handwriting request goes out again, so the server learns who
// the player is); each connection, each loss and the first failed try after either are logged
// once. Outgoing messages go through a bounded queue so that a send the socket
// cannot take at once is finished later instead of being cut in the middle of a message; when
// the queue is full, whole messages are dropped and logged. Received messages reach the
// scripts' add_msg as a string argument (never as chunk text), in arrival order.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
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
  using Clock = std::chrono::steady_clock;

  explicit KMessageServerConnection(int port = kDefaultMessageServerPort) : port_(port) {}
  virtual ~KMessageServerConnection() = default;  // the socket closes itself

  void setPort(int port) { port_ = port; }
  int port() const { return port_; }
  // Opens the connection (closing any open socket first). Without a reconnect interval: no
  // retry, no later reconnection.
  void connect();
  void close();
  bool connected() const { return connected_; }

  // Seconds between tries while there is no connection; 0 (the default) turns reconnection off.
  void setReconnectInterval(double seconds) { reconnectSeconds_ = seconds; }
  double reconnectInterval() const { return reconnectSeconds_; }
  // Where the reconnection takes the time from (tests step it by hand); the steady clock unless
  // set.
  void setClock(std::function<Clock::time_point()> clock) { clock_ = std::move(clock); }
  // The reconnection step: finishes a connect in progress, or starts one when the interval has
  // passed since the last try. Never waits. Does nothing without a reconnect interval.
  void maintain();
  // Connections made, the first one included.
  int64_t connections() const { return connections_; }

  // Queues one message (a "*" is appended unless the text ends with one) and flushes.
  void send(std::string_view text);
  // Sends as much of the queue as the socket takes now, never splitting a message's bytes
  // between a dropped and a sent part.
  void flush();
  size_t queuedBytes() const { return queuedBytes_; }
  size_t droppedMessages() const { return dropped_; }

  // Bytes received, 0 when the server has closed, -1 when nothing is pending or on error. With
  // a reconnect interval, a closed or failed connection is given up here and tried again later.
  long receive(char* buffer, size_t size);

  void requestHandwriting(int mode);
  void requestPhone(int state);

  // Receive pass: the reconnection step, one receive, every complete message to add_msg, then
  // the point list refresh. Returns what the receive gave (bytes, 0 closed, -1 nothing).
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

  // Reconnection.
  Clock::time_point now() const { return clock_ ? clock_() : Clock::now(); }
  void connectionMade();
  void connectionLost(const char* why);
  void tryFailed(const std::string& why);
  std::string address() const;
  double reconnectSeconds_ = 0;
  std::function<Clock::time_point()> clock_;
  bool connecting_ = false;     // a connect has been started and not yet finished
  bool failureLogged_ = false;  // the current time without a connection has been logged
  Clock::time_point nextTry_{};
  int64_t connections_ = 0;
};

// The process-wide client (port 4050 until SetMessageServerPort).
KMessageServerConnection& MessageClient();
// The port druxplay's -p option gives; used by the next ConnectMessageServer.
void SetMessageServerPort(int port);
// Loader start-up step: clear the point list, take the port, connect.
void ConnectMessageServer();
// The same without the connect: what a fresh connection resets (the point list, the
// remembered requests), for a reload that keeps its connection and a run that has none.
void ResetMessageServerState();

}  // namespace drux
