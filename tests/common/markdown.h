// markdown - the fenced blocks of a documentation page, for tests that hold the docs to what the
// programs do.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace drux::test {

struct KBlock {
  std::string kind;  // the fence's info string: "sh", "text", "json"
  std::string text;
};

// Every fenced block in page order; a fence opens a block or closes the open one.
inline std::vector<KBlock> FencedBlocks(const std::string& markdown) {
  std::vector<KBlock> blocks;
  std::istringstream in(markdown);
  KBlock* open = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("```")) {
      open = open == nullptr ? &blocks.emplace_back(KBlock{line.substr(3), ""}) : nullptr;
    } else if (open != nullptr) {
      open->text += line + "\n";
    }
  }
  return blocks;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace drux::test
