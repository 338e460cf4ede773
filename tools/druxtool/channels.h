// channels - the "channels" block of a JSON project: time channels that run without a script.
//
// A keyframe track moves only while its operator's time channel moves, and channels move only
// on requests from the project's scripts. The block states those requests as data:
//
//   "channels": {"1": {"speed": 1}, "2": {"loop": 4}, "3": {"from": 0, "to": 2, "speed": 0.5}}
//
// and pack turns it into script text: start-up requests appended to project script 3 (so they
// come after whatever tables scripts 2 and 3 define) and, for looping channels, a first line of
// project script 1 that sets the channel from the player time every frame. Neither moves a line
// of the project's own scripts, so their error lines stay right. The project file holds only
// the script text: `dump` shows it there.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "engine/project_reader.h"

namespace drux::tool {

// Adds the script text for `channels` to `project`'s scripts 1 and 3. False with a one-line
// reason naming the JSON path ("channels.2.speed: ...").
bool AddChannelScripts(const nlohmann::ordered_json& channels, ProjectData& project,
                       std::string& error);

}  // namespace drux::tool
