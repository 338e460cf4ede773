// services - simulated handwriting (0781) and telephone (711) services for druxmsg.
//
// Handwriting: REQ_HWR_START is answered with HWR_STARTED and the requested MODE,
// REQ_HWR_STOP with HWR_STOPPED. Telephone: the first REQ_PHONE_DIAL of a call is answered
// with PHONE_STATE STATE[CONNECTED] and the dialled number (the player repeats the request
// every frame while a script asks for it; repeats are not answered), REQ_PHONE_HangUpCall
// during a call with PHONE_STATE STATE[IDLE]. Replies go to the request's SRC, from the
// service's address as the request wrote it.
#pragma once

#include <memory>

#include "server.h"

namespace drux {

std::unique_ptr<KService> MakeHandwritingService();
std::unique_ptr<KService> MakePhoneService();

}  // namespace drux
