// describe - see describe.h.
#include "describe.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/output.h"

namespace drux::tool {

// Unknown codes give "?" rather than null, so the result can always be put into a message as it
// is.
const char* OutputKindName(int32_t kind) {
  switch (kind) {
    case kOutputLoad:
      return "load";
    case kOutputSave:
      return "save";
    case kOutputTexture:
      return "texture";
    case kOutputRender:
      return "render";
    case kOutputBitmap:
      return "bitmap";
    case kOutputScene:
      return "scene";
    case kOutputObjects:
      return "objects";
    case kOutputLight:
      return "light";
    default:
      return "?";
  }
}

// A label match wins over an index: if operator #0 is labelled "3", then "3" finds #0, not #3.
// Only when no label matches is the text read as a position.
KOperator* FindOperator(KProject& project, const std::string& nameOrIndex, size_t* index) {
  for (size_t i = 0; i < project.operators.size(); ++i) {
    if (project.operators[i]->name == nameOrIndex) {
      if (index) *index = i;
      return project.operators[i].get();
    }
  }
  // Digits only, and few enough that the number cannot overflow.
  if (nameOrIndex.empty() || nameOrIndex.size() > 9 ||
      nameOrIndex.find_first_not_of("0123456789") != std::string::npos)
    return nullptr;
  const size_t i = std::stoul(nameOrIndex);
  // A position past the end, like "7" with five operators, gives null, just as an unmatched name
  // does.
  if (i >= project.operators.size()) return nullptr;
  if (index) *index = i;
  return project.operators[i].get();
}

std::string DescribeOperator(const KOperator& op, size_t index) {
  // Class() can be null, and then "?" stands in the message.
  const std::string cls = op.Class() != nullptr ? op.Class()->name : "?";
  return "'" + op.name + "' (#" + std::to_string(index) + ", class \"" + cls + "\", outputs " +
         OutputKindName(op.outputKind) + ")";
}

// Only bitmap and objects kinds have a subcommand; every other kind gives "", so callers can test
// for an empty string.
const char* SubcommandFor(int32_t kind) {
  switch (kind) {
    case kOutputBitmap:
      return "render";
    case kOutputObjects:
      return "mesh";
    default:
      return "";
  }
}

// errno is read here, so this must be called right after the failing call, before anything else
// can change it.
std::string SystemReason() {
  return std::strerror(errno);
}

bool SameFile(const std::string& input, const std::string& output) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // equivalent() needs both paths to exist. Otherwise the weakly canonical forms are compared, so
  // "out/../a.png" and "a.png" count as the same file before either is written.
  if (fs::exists(output, ec) && fs::exists(input, ec)) return fs::equivalent(input, output, ec);
  return fs::weakly_canonical(input, ec) == fs::weakly_canonical(output, ec);
}

std::string OutputIsInput(const std::string& output, const std::string& hint) {
  return "the output '" + output + "' is the input itself; nothing was written (" + hint + ")";
}

}  // namespace drux::tool
