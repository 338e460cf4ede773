// run_tool - runs one of our command-line programs for an end-to-end test and keeps what it said.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace drux::test {

struct ToolResult {
  int status = -1;     // exit status; -1 when the program did not exit normally
  std::string output;  // standard output and error together
};

inline ToolResult RunTool(const std::string& program, const std::string& arguments) {
  ToolResult r;
  const std::string command = program + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace drux::test
