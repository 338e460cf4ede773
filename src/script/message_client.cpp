// message_client - KMessageServerConnection: connection, bounded send queue, receive pass and the
// fixed requests.
#include "script/message_client.h"

#include <cstdio>

#include "foundation/diagnostics.h"
#include "script/log.h"
#include "script/point_list.h"
#include "script/script_host.h"

namespace drux {

namespace {
// Port the next ConnectMessageServer hands to the process-wide client. SetMessageServerPort
// changes it without touching a connection that is already open.
int g_port = kDefaultMessageServerPort;
}

void KMessageServerConnection::connect() {
  // Closing first empties the send queue and the splitter, so a second connect never sends or
  // joins the tail of a message begun on the old socket.
  close();
  std::string why;
  connected_ = socket_.ConnectLoopback(port_, &why);
  // Without a reconnect interval the blocking result is final. A failure is neither logged nor
  // retried, and a success is only counted.
  if (reconnectSeconds_ <= 0) {
    if (connected_) ++connections_;
    return;
  }
  // A failed blocking connect is tried again by maintain no sooner than one interval later. With a
  // 2.5 s interval, the next try is at now + 2.5 s.
  nextTry_ = now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(reconnectSeconds_));
  // Cleared so this attempt's failure is logged by tryFailed, which stays silent while the flag is
  // set.
  failureLogged_ = false;
  if (connected_) {
    connectionMade();
  } else {
    socket_.Close();
    tryFailed(why);
  }
}

void KMessageServerConnection::close() {
  socket_.Close();
  connected_ = false;
  connecting_ = false;
  queue_.clear();
  queuedBytes_ = 0;
  sentOfFront_ = 0;
  splitter_.Reset();
}

void KMessageServerConnection::send(std::string_view text) {
  if (!connected_) return;  // no server: the message goes nowhere, as a failed send would
  std::string framed = FrameForServer(text);
  // Counts framed bytes against the 256 KiB limit. With 250 KiB queued, a 10 KiB message is
  // dropped whole while a 4 KiB one still fits.
  if (queuedBytes_ + framed.size() > kSendQueueLimit) {
    ++dropped_;
    ScriptLog("MESSAGE DROPPED (send queue full):", text);
    return;
  }
  queuedBytes_ += framed.size();
  queue_.push_back(std::move(framed));
  // Flushing at once lets a socket that takes everything leave the queue empty.
  flush();
}

void KMessageServerConnection::flush() {
  while (!queue_.empty()) {
    const std::string& front = queue_.front();
    // Resumes the front message at sentOfFront_, so a short send carries on from the byte where it
    // stopped.
    KIoResult r = socket_.Send(std::span<const char>(front).subspan(sentOfFront_));
    // Socket full: the rest waits for the next flush, which sendScriptRequests makes every pass.
    if (r.status == KIoStatus::kWouldBlock) return;
    if (r.status != KIoStatus::kDone) {
      // The connection is gone: nothing queued can be delivered any more.
      queue_.clear();
      queuedBytes_ = 0;
      sentOfFront_ = 0;
      // With an interval, connectionLost closes the socket and sets the next try to the coming
      // pass.
      if (reconnectSeconds_ > 0) connectionLost("a send failed");
      return;
    }
    sentOfFront_ += r.count;
    if (sentOfFront_ < front.size()) continue;
    // Keeps queuedBytes_ equal to the total size of the messages still queued, which the
    // queue-limit check in send relies on.
    queuedBytes_ -= front.size();
    sentOfFront_ = 0;
    queue_.pop_front();
  }
}

long KMessageServerConnection::receive(char* buffer, size_t size) {
  if (!buffer) return 0;
  // The default case below takes the remaining statuses, would-block included, and returns -1 like
  // an error.
  if (!connected_) return -1;
  KIoResult r = socket_.Receive(std::span<char>(buffer, size));
  switch (r.status) {
    case KIoStatus::kDone:
      return static_cast<long>(r.count);
    case KIoStatus::kClosed:
      if (reconnectSeconds_ > 0) connectionLost("closed by the server");
      return 0;
    case KIoStatus::kError:
      if (reconnectSeconds_ > 0) connectionLost("a receive failed");
      return -1;
    default:
      return -1;
  }
}

// [SECTION] Reconnection

void KMessageServerConnection::maintain() {
  if (reconnectSeconds_ <= 0 || connected_) return;
  std::string why;
  KConnectStatus status;
  if (connecting_) {
    // A connect started in an earlier pass is checked here without waiting.
    status = socket_.CheckConnect(&why);
  } else {
    const Clock::time_point t = now();
    if (t < nextTry_) return;
    // The next try is timed from when this one starts, so passes spent in progress do not push it
    // back.
    nextTry_ = t + std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>(reconnectSeconds_));
    status = socket_.StartConnectLoopback(port_, &why);
  }
  // A connected or failed result clears connecting_, so later passes either do nothing or wait for
  // nextTry_.
  connecting_ = status == KConnectStatus::kInProgress;
  if (status == KConnectStatus::kConnected) {
    connected_ = true;
    connectionMade();
  } else if (status == KConnectStatus::kFailed) {
    tryFailed(why);
  }
}

void KMessageServerConnection::connectionMade() {
  ++connections_;
  failureLogged_ = false;
  // What the first connection sent goes out again: the handwriting request of the next pass
  // names the player to the server.
  resetRemembered();
  // An empty splitter keeps bytes left from the old connection from being joined to the new
  // server's first message.
  splitter_.Reset();
  PrintMessage("message server: connected to %s\n", address().c_str());
}

void KMessageServerConnection::connectionLost(const char* why) {
  close();
  // The server may come back at once (a restart): the first try is the next pass.
  nextTry_ = now();
  // Set so that failed tries after a loss print nothing more; the loss line stands for them until
  // connectionMade clears it.
  failureLogged_ = true;
  PrintMessage("message server: connection to %s lost (%s); trying again every %g s\n",
               address().c_str(), why, reconnectSeconds_);
}

void KMessageServerConnection::tryFailed(const std::string& why) {
  // Only the first failure after connect or a connection is printed. A server down for 10 s with a
  // 1 s interval gives one line, not ten.
  if (failureLogged_) return;
  failureLogged_ = true;
  PrintMessage("message server: %s not reachable (%s); trying again every %g s\n",
               address().c_str(), why.c_str(), reconnectSeconds_);
}

std::string KMessageServerConnection::address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

void KMessageServerConnection::requestHandwriting(int mode) {
  // Modes 1 to 3 select the cursor, letter or number request. Any other value, 0 and negatives
  // included, sends the stop request.
  switch (mode) {
    case 1:
      send(kHwrCursorRequest);
      break;
    case 2:
      send(kHwrLetterRequest);
      break;
    case 3:
      send(kHwrNumberRequest);
      break;
    default:
      send(kHwrStopRequest);
      break;
  }
}

void KMessageServerConnection::requestPhone(int state) {
  // Called every pass by sendScriptRequests, so a request repeats for as long as the variable
  // holds 1 or 2. Other states send nothing.
  if (state == 1) send(kPhoneDialRequest);
  if (state == 2) send(kPhoneHangUpRequest);
}

long KMessageServerConnection::pollMessages() {
  // Reconnection comes first, so a connection finished in this pass is read in the same pass.
  maintain();
  // One byte more than is asked for, so the data can always be ended like a text.
  buffer_.resize(kReceiveSize + 1);
  long n = receive(buffer_.data(), kReceiveSize);
  if (n > 0) {
    std::vector<std::string> messages;
    // The splitter only counts what it discards, so comparing counts before and after the Feed
    // tells whether this receive lost bytes.
    size_t droppedBefore = splitter_.DroppedBytes();
    splitter_.Feed(std::string_view(buffer_.data(), static_cast<size_t>(n)), messages);
    if (splitter_.DroppedBytes() != droppedBefore)
      ScriptLog("MESSAGE DROPPED (no end within one receive)", "");
    for (const std::string& m : messages) CallScriptFunction("add_msg", m);
  }
  // Runs on every pass, even when nothing arrived or there is no connection.
  PointList().refresh();
  return n;
}

void KMessageServerConnection::sendScriptRequests() {
  // Bytes left from earlier passes go out before this pass's requests, keeping their order.
  flush();
  int mode = GetScriptInt("g_hwrmode");
  // lastHwrMode_ starts at -1, so the first pass after resetRemembered always sends. Even mode 0
  // sends, and it sends the stop request.
  if (mode != lastHwrMode_) {
    lastHwrMode_ = mode;
    requestHandwriting(mode);
  }
  requestPhone(GetScriptInt("g_phoneCallState"));
  std::string text = GetScriptString("msg_tosolid", kMessageTextLimit);
  // The variable is cleared right after it is read, so the same text is not sent again on the next
  // pass.
  RunChunk("msg_tosolid =\"\"");
  if (!text.empty()) send(text);
}

KMessageServerConnection& MessageClient() {
  static KMessageServerConnection connection;
  return connection;
}

void SetMessageServerPort(int port) {
  g_port = port;
}

void ConnectMessageServer() {
  // The point list is cleared and the remembered handwriting mode reset before the new connection
  // is made.
  ResetMessageServerState();
  KMessageServerConnection& connection = MessageClient();
  connection.setPort(g_port);
  connection.connect();
}

void ResetMessageServerState() {
  PointList().clear();
  MessageClient().resetRemembered();
}

}  // namespace drux
