// project_checks - what `pack` and `validate` check beyond the file's structure: scripts that do
// not compile, inputs that form a cycle, a main operator that is missing or draws nothing, time
// channels outside 0..1024 and keyframe tracks that cannot write their parameter.
//
// Each finding is one line naming the operator (`operator 3 "spin" (Set Transform)`) or the
// project script, and what to do. A script that does not compile is an error (the player would
// fail on it at every run); the rest are warnings, as the player loads such projects.
#pragma once

#include <string>
#include <vector>

#include "engine/project_reader.h"

namespace drux::tool {

struct KProjectFinding {
  bool error = false;
  std::string text;
};

// Which checks to run: the reader already reports channels, tracks and a missing main for a
// project file (validate), but a JSON source never went through it (pack).
struct KProjectCheckOptions {
  bool recordChecks = true;  // channels, tracks, a missing main
};

std::vector<KProjectFinding> CheckProject(const ProjectData& project,
                                          const KProjectCheckOptions& options = {});

// "operator 3 \"spin\" (Set Transform)"
std::string OperatorWords(const ProjectData& project, size_t index);

}  // namespace drux::tool
