// project_file - reading a ".drux" file for the subcommands that inspect one.
#pragma once

#include <string>

#include "engine/project_reader.h"

namespace drux::tool {

// Reads and parses `path`. False (with a one-line reason) when the file cannot be read.
bool ReadProjectFile(const std::string& path, ProjectParseResult& result, std::string& error);

// ReadProjectFile for a command that needs a project the player would load: false also when
// the file is rejected, with its first problem and a pointer to `druxtool validate`.
bool ReadLoadableProject(const std::string& path, ProjectParseResult& result, std::string& error);

// "offset N (0xN): message"
std::string DescribeProblem(const ProjectProblem& problem);

}  // namespace drux::tool
