// channels - see channels.h.
#include "channels.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace drux::tool {

namespace {

using Json = nlohmann::ordered_json;

// A target no run reaches: the channel runs for as long as the player does.
constexpr char kEndless[] = "1e30";

// These defaults apply to each field the JSON leaves out. A bare {} runs from 0 at speed 1 with no
// end.
struct KChannelRun {
  double from = 0;
  double speed = 1;
  double to = -1;   // < 0: without end
  double loop = 0;  // > 0: from .. from + loop, over and over
};

// %.9g gives the shortest form up to nine significant digits: 4 becomes "4", 0.5 becomes "0.5",
// and 1e30 becomes "1e+30".
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// An absent field keeps the caller's default and counts as success. NaN and infinities fail along
// with non-numbers.
bool ReadNumber(const Json& run, const char* field, const std::string& where, double& value,
                std::string& error) {
  if (!run.contains(field)) return true;
  const Json& j = run[field];
  if (!j.is_number() || !std::isfinite(j.get<double>())) {
    error = where + "." + field + ": must be a number";
    return false;
  }
  value = j.get<double>();
  return true;
}

// Unknown keys are reported before any value is read. The checks then run in a fixed order, and
// the first failure is the one reported.
bool ReadRun(const Json& run, const std::string& where, KChannelRun& out, std::string& error) {
  if (!run.is_object()) {
    error = where + ": must be an object such as {\"speed\": 1}";
    return false;
  }
  for (const auto& [key, value] : run.items()) {
    if (key != "from" && key != "to" && key != "speed" && key != "loop") {
      error = where + ": unknown field \"" + key + "\" (from, to, speed, loop)";
      return false;
    }
  }
  if (!ReadNumber(run, "from", where, out.from, error) ||
      !ReadNumber(run, "speed", where, out.speed, error) ||
      !ReadNumber(run, "to", where, out.to, error) ||
      !ReadNumber(run, "loop", where, out.loop, error))
    return false;
  if (out.from < 0) {
    error = where + ".from: channel time starts at 0 or later";
    return false;
  }
  // The -1 default means "no end", so a negative "to" is only an error when the file writes it.
  if (run.contains("to") && out.to < 0) {
    error = where + ".to: channel time cannot run below 0";
    return false;
  }
  if (out.speed <= 0) {
    error = where + ".speed: must be above 0 (a channel runs toward its target at this speed)";
    return false;
  }
  if (run.contains("loop")) {
    if (out.loop <= 0) {
      error = where + ".loop: must be a length in seconds above 0";
      return false;
    }
    if (run.contains("to")) {
      error = where + ": \"loop\" and \"to\" exclude each other";
      return false;
    }
  }
  return true;
}

}  // namespace

// from_chars needs the whole key to be digits. "2" and "01" are accepted, while "+1", " 1" and
// "1.5" are rejected.
bool AddChannelScripts(const Json& channels, ProjectData& project, std::string& error) {
  if (!channels.is_object()) {
    error = "channels: must be an object of channel numbers, such as {\"1\": {\"speed\": 1}}";
    return false;
  }
  // std::map orders channels by number, so "10" comes after "2".
  std::map<int, KChannelRun> runs;  // in channel order, whatever the order in the file
  for (const auto& [key, run] : channels.items()) {
    const std::string where = "channels." + key;
    int channel = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), channel);
    if (ec != std::errc() || end != key.data() + key.size() || channel < 1 || channel > 1024) {
      error = where +
              ": channels are numbered 1..1024 (channel 0 is the fixed clock of "
              "unanimated operators)";
      return false;
    }
    // runs[channel] creates the entry. A second key for the same number, such as "01" after "1",
    // reads into that same run, and its present fields overwrite the earlier ones.
    if (!ReadRun(run, where, runs[channel], error)) return false;
  }
  // Without any runs, both scripts are left untouched.
  if (runs.empty()) return true;

  std::string startup = "-- \"channels\" of the JSON source, added by druxtool pack\n";
  std::string everyFrame;
  for (const auto& [channel, run] : runs) {
    const std::string j = std::to_string(channel);
    // Example: channel 2 with loop 4, speed 1, from 0. When druxtime is 5.5, t = 5.5 % 4 + 0 =
    // 1.5. Current and target both become 1.5.
    if (run.loop > 0) {
      // The player time decides where a looping channel is, so it is set in every frame; its
      // target is the same value, so it stands still between two frames.
      everyFrame += "do local t = (druxtime * " + Number(run.speed) + ") % " + Number(run.loop) +
                    " + " + Number(run.from) + " g_time_current[" + j + "], g_time_target[" + j +
                    "] = t, t g_time_update_current[" + j + "], g_time_update_target[" + j +
                    "] = 1, 1 end ";
      continue;
    }
    // Example: channel 3 {"from": 0, "to": 2, "speed": 0.5} yields "g_time_current[3],
    // g_time_target[3], g_time_speed[3] = 0, 2, 0.5".
    const std::string target = run.to < 0 ? kEndless : Number(run.to);
    startup += "g_time_current[" + j + "], g_time_target[" + j + "], g_time_speed[" + j +
               "] = " + Number(run.from) + ", " + target + ", " + Number(run.speed) + "\n";
    startup += "g_time_update_current[" + j + "], g_time_update_target[" + j +
               "], g_time_update_speed[" + j + "] = 1, 1, 1\n";
  }
  // Index 2 is project script 3. A missing final newline is added first so the header comment
  // starts its own line.
  std::string& script3 = project.scripts[2];
  if (!script3.empty() && script3.back() != '\n') script3 += '\n';
  script3 += startup;
  // On the first line of script 1, ahead of the project's own first line: no line moves.
  project.scripts[0] = everyFrame + project.scripts[0];
  return true;
}

}  // namespace drux::tool
