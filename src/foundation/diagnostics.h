// diagnostics - PrintMessage, the diagnostic routine, and the one sink every diagnostic goes to.
//
// PrintMessage formats printf-style and hands the finished text to the message sink; the
// subsystems with texts of their own (the script log, the mesh checks) format them and hand
// them over with EmitMessage. The player installs no sink unless asked (--log or DRUX_LOG=1,
// --log-file), so diagnostics are dropped. Foreign text (shader logs, script errors) must go
// through "%s" or EmitMessage, never as a format.
//
// Reports are the other kind of line: what the person running the program must see whatever
// was asked for (start-up failures, reload outcomes, message boxes, GL errors). They always go to
// standard error, and also to the report copy when one is installed (the player's log file), so
// that a log file tells the whole story of an unattended run.
#pragma once

#include <functional>
#include <string_view>

namespace drux {

using KMessageSink = std::function<void(std::string_view text)>;

// Installs (or, with an empty function, removes) the process-wide sink.
void SetMessageSink(KMessageSink sink);
// Whether a sink is installed: texts that cost time to build are not built for nobody.
bool MessageSinkInstalled();
// Hands finished text to the sink as it is, if one is installed.
void EmitMessage(std::string_view text);

// A format of 4096 characters or more is ignored; longer results are cut to the buffer.
void PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs (or, with an empty function, removes) the process-wide copy of every report.
void SetReportCopy(KMessageSink copy);
// One report: formatted like PrintMessage, written to standard error (flushed) and handed to
// the report copy.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace drux
