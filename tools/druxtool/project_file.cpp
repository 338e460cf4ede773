// project_file - see project_file.h.
#include "project_file.h"

#include <cstdio>
#include <filesystem>

#include "engine/files.h"

namespace drux::tool {

bool ReadProjectFile(const std::string& path, ProjectParseResult& result, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    error = "cannot open '" + path + "': no such file";
    return false;
  }
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
  if (!bytes) {
    error = "cannot read '" + path + "' (unreadable, a directory or empty)";
    return false;
  }
  result = ParseProject(*bytes);
  return true;
}

std::string DescribeProblem(const ProjectProblem& problem) {
  char at[64];
  std::snprintf(at, sizeof at, "offset %zu (0x%zx): ", problem.offset, problem.offset);
  return (problem.severity == ProjectProblem::kError ? "error at " : "warning at ") +
         std::string(at) + problem.message;
}

}  // namespace drux::tool
