// services - the handwriting and telephone simulators (see services.h).
#include "services.h"

namespace drux {

namespace {

// A missing key yields "", so comparisons and string building need no checks.
std::string Field(std::string_view message, std::string_view key) {
  return ExtractField(message, key).value_or("");
}

// SRC and DEST are swapped. For example, DEST[711]SRC[0201]MSG[REQ_PHONE_DIAL]P1[5] with the PARAM
// below gives "DEST[0201]SRC[711]MSG[PHONE_STATE]PARAM[STATE[CONNECTED]P1[5]]".
std::string Reply(std::string_view request, std::string_view msg, std::string_view param) {
  std::string out = "DEST[" + Field(request, "SRC") + "]SRC[" + Field(request, "DEST") + "]";
  out.append("MSG[").append(msg).append("]PARAM[").append(param).append("]");
  return out;
}

class KHandwritingService : public KService {
 public:
  // The server matches this address with SameAddress against each message's DEST.
  std::string_view Address() const override { return "0781"; }
  void Handle(std::string_view m, const std::function<void(std::string)>& reply) override {
    std::string msg = Field(m, "MSG");
    if (msg == "REQ_HWR_START") reply(Reply(m, "HWR_STARTED", "MODE[" + Field(m, "MODE") + "]"));
    if (msg == "REQ_HWR_STOP") reply(Reply(m, "HWR_STOPPED", ""));
  }
};

class KPhoneService : public KService {
 public:
  std::string_view Address() const override { return "711"; }
  // Any other MSG gets no reply.
  void Handle(std::string_view m, const std::function<void(std::string)>& reply) override {
    std::string msg = Field(m, "MSG");
    // A dial during a call, and a hang-up with no call, are both ignored.
    if (msg == "REQ_PHONE_DIAL" && !inCall_) {
      inCall_ = true;
      reply(Reply(m, "PHONE_STATE", "STATE[CONNECTED]P1[" + Field(m, "P1") + "]"));
    } else if (msg == "REQ_PHONE_HangUpCall" && inCall_) {
      inCall_ = false;
      reply(Reply(m, "PHONE_STATE", "STATE[IDLE]"));
    }
  }

 private:
  // This flag is kept per instance, so each MakePhoneService result has its own call state.
  bool inCall_ = false;
};

}  // namespace

// Each call builds a new service, which the caller then owns.
std::unique_ptr<KService> MakeHandwritingService() {
  return std::make_unique<KHandwritingService>();
}
std::unique_ptr<KService> MakePhoneService() {
  return std::make_unique<KPhoneService>();
}

}  // namespace drux
