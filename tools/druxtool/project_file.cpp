// project_file - see project_file.h.
#include "project_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "describe.h"
#include "engine/files.h"

namespace drux::tool {

// Three checks run in turn (open, directory, read), so each failure gets its own one-line reason.
// A file that reads but does not parse still returns true; its problems stay in `result` for the
// caller.
bool ReadProjectFile(const std::string& path, ProjectParseResult& result, std::string& error) {
  // Opened here first so that a failure carries the system's own reason.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open '" + path + "': " + SystemReason();
    return false;
  }
  std::fclose(file);
  // The error_code overloads do not throw. If is_directory fails it returns false, and the read
  // below goes ahead.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "cannot read '" + path + "': it is a directory";
    return false;
  }
  // errno is cleared so that any value it holds after the read was set by the read itself.
  errno = 0;
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
  if (!bytes) {
    // When the read gives nothing, the message says "empty" only if file_size reports 0 without an
    // error. Any other case falls back to the system reason.
    const bool empty = std::filesystem::file_size(path, ec) == 0 && !ec;
    error = "cannot read '" + path + "': " + (empty ? "the file is empty" : SystemReason());
    return false;
  }
  result = ParseProject(*bytes);
  return true;
}

// Builds on ReadProjectFile. A readable file whose parse is not Ok becomes a failure, reported
// with only its first error.
bool ReadLoadableProject(const std::string& path, ProjectParseResult& result, std::string& error) {
  if (!ReadProjectFile(path, result, error)) return false;
  if (result.Ok()) return true;
  error = path + ": not a valid project: " + result.FirstError() +
          " (`druxtool validate` lists every problem)";
  return false;
}

std::string DescribeProblem(const ProjectProblem& problem) {
  char at[64];
  // The offset is printed in decimal and in hex; 26 gives "offset 26 (0x1a): ". Sixty-four bytes
  // hold both forms of any size_t.
  std::snprintf(at, sizeof at, "offset %zu (0x%zx): ", problem.offset, problem.offset);
  return (problem.severity == ProjectProblem::kError ? "error at " : "warning at ") +
         std::string(at) + problem.message;
}

}  // namespace drux::tool
