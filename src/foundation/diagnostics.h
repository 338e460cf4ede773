// diagnostics - PrintMessage, the diagnostic routine, and its sink.
//
// PrintMessage formats printf-style and hands the finished text to the message sink. The
// player installs no sink unless asked (--log or DRUX_LOG=1), so diagnostics are formatted and
// dropped. Foreign text (shader logs, script errors) must go through "%s", never as the format.
#pragma once

#include <functional>
#include <string_view>

namespace drux {

using KMessageSink = std::function<void(std::string_view text)>;

// Installs (or, with an empty function, removes) the process-wide sink.
void SetMessageSink(KMessageSink sink);

// A format of 4096 characters or more is ignored; longer results are cut to the buffer.
void PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace drux
