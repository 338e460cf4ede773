// describe - words that several subcommands use about operators and files: output kind names,
// an operator found by name or index, and the system's reason a file could not be used.
#pragma once

#include <cstdint>
#include <string>

#include "engine/project.h"

namespace drux::tool {

// "bitmap", "objects", "texture", ... for an output kind code; "?" for none of them.
const char* OutputKindName(int32_t kind);

// The operator named `nameOrIndex` (its label first, then a decimal index); null when none.
// `index` receives its position.
KOperator* FindOperator(KProject& project, const std::string& nameOrIndex, size_t* index);

// "'cube' (#3, class "Box", outputs objects)" for messages.
std::string DescribeOperator(const KOperator& op, size_t index);

// The subcommand that writes an operator of this output kind ("render", "mesh"), or "".
const char* SubcommandFor(int32_t kind);

// The reason of the last failed system call, as the system words it.
std::string SystemReason();

// Whether writing `output` would overwrite `input`: the same file (also through another name or
// a link), or the same path when neither exists yet.
bool SameFile(const std::string& input, const std::string& output);
// The one line that refuses such a command: "the output 'x.json' is the input itself; nothing
// was written (...)", with `hint` in the brackets.
std::string OutputIsInput(const std::string& output, const std::string& hint);

}  // namespace drux::tool
