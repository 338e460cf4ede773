// project - KProject and LoadProject: a project file turned into a linked operator graph.
//
// LoadProject parses the file (project_reader.h), builds one KOperator per record, links them,
// marks the animated ones and then runs the start-up sequence through EngineHooks(): create the
// script state, connect the message server, start the music, run scripts 2 and 3, precompute
// the load operators, run scripts 2 and 3 again. Restarting the player clock afterwards, so
// that player time 0 is the end of loading, is the caller's step.
//
// A file that is not a project, or whose structure is broken, leaves the project empty and runs
// no script; the reason (with its byte offset) goes to `error`.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/operator.h"
#include "engine/project_reader.h"

namespace drux {

struct KProject {
  std::vector<std::unique_ptr<KOperator>> operators;  // file order
  KOperator* main = nullptr;                          // the MAIN operator, if the file names one
  std::string script[3];                              // project scripts, each cut at its first zero

  void Clear();
};

// Steps 1-16 of loading. Returns the number of operators, 0 on any failure.
int LoadProject(const std::string& path, KProject& project, std::string* error = nullptr);

// The same for a file already in memory (as stored on disk, bytes inverted); the extension
// test is the caller's.
int LoadProjectFromBytes(std::span<const uint8_t> fileBytes, KProject& project,
                         std::string* error = nullptr);

// Builds the graph of a parsed project (creating, filling, linking and marking the operators)
// without the start-up sequence. `data` must have parsed without errors.
void BuildProject(const ProjectData& data, KProject& project);

// Applies one record to a fresh operator of the record's class.
void ApplyRecord(const ProjectRecord& record, KOperator& op);

}  // namespace drux
