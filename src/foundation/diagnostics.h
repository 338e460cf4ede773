// diagnostics - PrintMessage (the diagnostic routine), LoadTextFile and StringHash64.
//
// PrintMessage formats printf-style and hands the finished text to the message sink. The
// player installs no sink unless asked (--log or DRUX_LOG=1), so diagnostics are formatted and
// dropped. Foreign text (shader logs, script errors) must go through "%s", never as the format.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace drux {

using KMessageSink = std::function<void(std::string_view text)>;

// Installs (or, with an empty function, removes) the process-wide sink.
void SetMessageSink(KMessageSink sink);

// A format of 4096 characters or more is ignored; longer results are cut to the buffer.
void PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads a whole file in binary mode. On success `buffer` holds size + 1 bytes, the last one
// zero (the file is usable as text), and `size` its length. A file that cannot be opened gives
// a null buffer and size -1 ("%s failed to load.\n"), an empty one a null buffer and size 0
// ("%s is empty.\n").
void LoadTextFile(const char* path, std::unique_ptr<char[]>& buffer, int64_t& size);

// h = h * 31 + c over the bytes, each a sign-extended signed byte; null hashes to 0. The key of
// the outline-font cache, so it must not change.
uint64_t StringHash64(const char* text);

}  // namespace drux
